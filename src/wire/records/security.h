// The protection state of the database as the security commands and start-up answer it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "wire/wire.h"

namespace qm {

struct SecurityStatus {
  bool encrypted = false;
  bool locked = true;
  int64_t auto_lock_minutes = 15;
  std::optional<std::string> plaintext_backup_path;
  int64_t min_password_chars = 10;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<SecurityStatus> {
  static constexpr std::string_view name = "SecurityStatus";
  static const std::vector<Field<SecurityStatus>>& fields() {
    using R = SecurityStatus;
    static const std::vector<Field<R>> f = {
        out("encrypted", &R::encrypted),
        out("locked", &R::locked),
        out("autoLockMinutes", &R::auto_lock_minutes),
        opt("plaintextBackupPath", &R::plaintext_backup_path),
        out("minPasswordChars", &R::min_password_chars),
    };
    return f;
  }
};

}  // namespace qm::wire
