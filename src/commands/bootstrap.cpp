// The start-up payload: everything the application frame needs to choose its first screen, and
// the one-time settlement of an update installation left pending.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/config.h"
#include "base/embedded.h"
#include "base/text.h"
#include "commands/bootstrap.h"
#include "domain/common.h"
#include "domain/properties.h"
#include "geography/reference.h"
#include "security/keyfile.h"
#include "storage/records.h"
#include "storage/sqlite.h"
#include "updates/settings.h"

namespace qm::commands {

namespace {

using nlohmann::json;
using Out = wire::Out;

constexpr int64_t kDefaultAutoLockMinutes = 15;
constexpr int64_t kMinPasswordChars = 10;



// ---- security status ------------------------------------------------------------------------

struct SecurityStatus {
  bool encrypted = false;
  bool locked = true;
  int64_t auto_lock_minutes = kDefaultAutoLockMinutes;
  std::optional<std::string> plaintext_backup_path;
  int64_t min_password_chars = kMinPasswordChars;
};

// An optional sign and decimal digits, nothing else, within 64 bits; else the default delay.
int64_t parse_minutes(const std::optional<std::string>& text) {
  if (!text) return kDefaultAutoLockMinutes;
  return parse_int64(*text).value_or(kDefaultAutoLockMinutes);
}

Result<SecurityStatus> load_security_status(AppState& st) {
  auto slot = read_db(st);
  if (!slot) return fail(slot.error());
  SecurityStatus s;
  s.encrypted = is_database_encrypted(st.db_path);
  if (!slot->db()) return s;
  s.locked = false;
  auto conn = lock_connection(*slot->db());
  if (!conn) return fail(conn.error());
  auto minutes = get_setting(conn->get(), "security.auto_lock_minutes");
  if (!minutes) return fail(minutes.error());
  auto backup = get_setting(conn->get(), "security.plaintext_backup_path");
  if (!backup) return fail(backup.error());
  s.auto_lock_minutes = parse_minutes(*minutes);
  if (*backup && path_exists(std::filesystem::u8path(**backup))) s.plaintext_backup_path = *backup;
  return s;
}

Out security_json(const SecurityStatus& s) {
  Out o = Out::object();
  o["encrypted"] = s.encrypted;
  o["locked"] = s.locked;
  o["autoLockMinutes"] = s.auto_lock_minutes;
  o["plaintextBackupPath"] = s.plaintext_backup_path ? Out(*s.plaintext_backup_path) : Out(nullptr);
  o["minPasswordChars"] = s.min_password_chars;
  return o;
}

// ---- the pending installation ---------------------------------------------------------------

Status settle_pending_install(sqlite3* db) {
  auto pending = get_setting(db, "updates.pending_install");
  if (!pending) return fail(pending.error());
  if (!*pending) return {};
  auto j = json::parse(**pending, nullptr, false);
  auto member = [&](const char* key) -> std::string {
    if (j.is_discarded() || !j.is_object()) return {};
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string version = member("version"), from = member("from");
  std::string running(config::kVersion);
  std::string action = version == running ? "installed" : "install_not_completed";
  json details = {{"previousVersion", from}, {"running", running}, {"version", version}};
  // The event and the removal of the record stand or fall together: a record left behind after
  // its event would be settled, and audited, a second time.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  if (auto r = insert_audit_event(db, "updates", std::nullopt, action, details); !r) return r;
  if (auto r = delete_setting(db, "updates.pending_install"); !r) return r;
  return tx->commit();
}

}  // namespace

Answer cmd_bootstrap(const Call& call) {
  QM_TRY(state, call.state());
  auto security = load_security_status(*state);
  if (!security) return std::unexpected(app_error_to_wire(security.error()));

  Out payload = Out::object();
  payload["organization"] = nullptr;
  payload["databasePath"] = path_text(state->db_path);
  payload["appVersion"] = std::string(config::kVersion);
  payload["today"] = today_in_time_zone(std::nullopt);
  payload["geoDatasetVersion"] = qm::geo_dataset_version();
  payload["startupNotice"] = to_json(state->startup_notice);
  payload["security"] = security_json(*security);
  payload["updates"] = nullptr;
  payload["structureIssues"] = Out::array();
  payload["platform"] = "linux";
  payload["geoNotice"] = nullptr;
  if (security->locked) return payload;

  auto filled = with_db(*state, [&](sqlite3* db) -> Status {
    if (auto r = settle_pending_install(db); !r) return r;
    auto org = load_organization(db);
    if (!org) return fail(org.error());
    if (*org) payload["organization"] = wire::encode(**org);
    auto updates = updates::load_update_settings(db);
    if (!updates) return fail(updates.error());
    payload["updates"] = std::move(*updates);
    payload["today"] = today_for_organization(db);
    auto issues = property_structure_issues(db);
    if (!issues) return fail(issues.error());
    payload["structureIssues"] = wire::encode(*issues);
    auto notice = qm::read_geo_notice(db);
    if (!notice) return fail(notice.error());
    payload["geoNotice"] = wire::encode(*notice);
    return {};
  });
  if (!filled) return std::unexpected(app_error_to_wire(filled.error()));
  return payload;
}

}  // namespace qm::commands
