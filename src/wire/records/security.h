// The protection state of the database as the security commands and start-up answer it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/wire.h"

namespace qm {

struct SecurityStatus {
  bool encrypted = false;
  bool locked = true;
  int64_t auto_lock_minutes = 15;
  std::optional<std::string> plaintext_backup_path;
  int64_t min_password_chars = 10;
  // The recovery code last made was never confirmed as shown (a rotation or an enabling cut
  // short): the user is asked to make a new one. Written only when true.
  bool recovery_code_unconfirmed = false;
  // The book is encrypted and plain copies of it that the program wrote are still in its folders
  // (the plaintext safety copy, earlier backups): every one of them, the one of
  // `plaintext_backup_path` first. Written only when there are more than that one.
  std::vector<std::string> plaintext_copies;
  // A rotation of the recovery code is not confirmed yet: the code held before it still opens the
  // book until the new one is. Written only when true.
  bool previous_recovery_code_opens = false;
};

// The answer of turning encryption on: the new recovery code in display form, the plaintext
// safety copy and the status after the change.
struct EncryptionEnabled {
  std::string recovery_code;
  std::string backup_path;
  std::string backup_sha256;
  SecurityStatus status;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<SecurityStatus> {
  static constexpr std::string_view name = "SecurityStatus";
  static const std::vector<Field<SecurityStatus>>& fields();
};

// The status is written from its record, with members more only when they say something: the
// notice of a recovery code never confirmed, the plain copies of an encrypted book, the previous
// recovery code still opening; readers that do not know them never see them otherwise.
template <>
struct Codec<SecurityStatus> {
  static Decoded decode(const Json&, SecurityStatus&) { return std::string("SecurityStatus is an answer only"); }
  static Out encode(const SecurityStatus& r) {
    Out o = Out::object();
    for (const auto& f : Record<SecurityStatus>::fields()) o[std::string(f.key)] = f.encode(r);
    if (r.recovery_code_unconfirmed) o["recoveryCodeUnconfirmed"] = true;
    if (r.plaintext_copies.size() > 1) o["plaintextCopies"] = r.plaintext_copies;
    if (r.previous_recovery_code_opens) o["previousRecoveryCodeOpens"] = true;
    return o;
  }
  static void write(const SecurityStatus& r, std::string& out) { append_value(encode(r), out); }
};

template <>
struct Record<EncryptionEnabled> {
  static constexpr std::string_view name = "EncryptionEnabled";
  static const std::vector<Field<EncryptionEnabled>>& fields();
};

}  // namespace qm::wire
