// The protection state of the one database as the interface reads it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "security/keyfile.h"
#include "storage/state.h"
#include "wire/records/security.h"

namespace qm {

inline constexpr int64_t kDefaultAutoLockMinutes = 15;
inline constexpr int64_t kMaxAutoLockMinutes = 1440;
inline constexpr std::string_view kAutoLockSetting = "security.auto_lock_minutes";
inline constexpr std::string_view kPlaintextBackupSetting = "security.plaintext_backup_path";


// The stored delay text read strictly (optional sign, digits, 64 bits); else the default.
int64_t parse_auto_lock_minutes(const std::optional<std::string>& text);
// Read lock, key file presence, and while a database is open its two settings.
Result<SecurityStatus> load_security_status(AppState& st);

}  // namespace qm
