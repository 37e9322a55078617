#include "app/startup.h"

#include <cstdlib>

#include "base/config.h"
#include "domain/common.h"
#include "security/database_key.h"
#include "restore/backup.h"
#include "restore/encryption_switch.h"
#include "security/password_change.h"
#include "security/repair.h"
#include "storage/carry_over.h"
#include "app/opening.h"
#include "storage/records.h"

namespace qm {

namespace {
std::unique_ptr<AppState>& registry() {
  static std::unique_ptr<AppState> state;
  return state;
}

nlohmann::json report_details(const MigrationReport& r) {
  // Audit details keep their keys in byte order; nlohmann::json sorts them.
  return nlohmann::json(to_json(r));
}
}  // namespace

StartupEnv StartupEnv::from_process() {
  StartupEnv env;
  env.check_in_background = true;
  if (const char* v = std::getenv("QUILLMERE_DATA_DIR")) env.data_dir_override = std::string(v);
  env.user_data_dir = []() -> Result<std::filesystem::path> {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
      base = xdg;
    } else {
      const char* home = std::getenv("HOME");
      if (!home || !*home) return fail(AppError::io("unknown path: no home directory"));
      base = std::filesystem::path(home) / ".local" / "share";
    }
    return base / std::string(config::kIdentifier);
  };
  return env;
}

bool settle_database_files(const std::filesystem::path& db_path) {
  auto reconciled = reconcile_encryption_swap(db_path);
  // No restore runs yet: a staged copy still here was never moved in and is not needed.
  if (reconciled && !path_exists(incoming_key_file_path(db_path))) remove_database_files(staged_restore_path(db_path));
  // No encryption change runs yet either: once the repair has settled the files, their
  // temporary files are of no use.
  if (reconciled) remove_encryption_leftovers(db_path);
  // A plain database has no recovery code to confirm.
  if (reconciled && !*reconciled) forget_unconfirmed_code(db_path);
  if (reconciled) {
    std::error_code ignored;
    std::filesystem::path record_temp = unconfirmed_code_record(db_path);
    record_temp += ".tmp";
    std::filesystem::remove(record_temp, ignored);
  }
  return reconciled ? *reconciled : is_database_encrypted(db_path);
}

namespace {
Result<std::unique_ptr<AppState>> build_state(const StartupEnv& env) {
  // 1. Data directory.
  std::filesystem::path data_dir;
  if (env.data_dir_override) {
    data_dir = *env.data_dir_override;
  } else {
    auto dir = env.user_data_dir();
    if (!dir) return fail(dir.error());
    data_dir = *dir;
  }
  // 2. Database path.
  std::filesystem::path db_path = data_dir / "quillmere.db";

  // A start that does not open the file runs on an in-memory database and tells why.
  auto on_memory = [&](StartupNotice notice) -> Result<std::unique_ptr<AppState>> {
    auto mem = open_memory_database();
    if (!mem) return fail(mem.error());
    return new_app_state(data_dir, db_path, std::move(notice), std::move(*mem));
  };

  // 3. Carry-over of a former installation.
  std::optional<MigrationReport> report;
  if (!env.data_dir_override && data_dir.has_parent_path()) {
    std::filesystem::path legacy_dir = data_dir.parent_path() / "com.wrenfold.vodedud";
    std::filesystem::path legacy = legacy_dir / "wrenfold-vodedud.db";
    if (!path_exists(db_path) && path_exists(legacy)) {
      auto carried = carry_over_legacy_database(data_dir, db_path, legacy_dir, legacy);
      if (!carried) {
        // 4. Failed: in-memory database, the file is not opened at this start.
        return on_memory({.kind = StartupNotice::Kind::MigrationFailed,
                          .legacy_path = path_text(legacy),
                          .error = app_error_to_wire(carried.error())});
      }
      report = std::move(*carried);
    }
  }

  // 5. Interrupted encryption change.
  bool encrypted = settle_database_files(db_path);

  // 6. Encrypted: nothing open, no notice.
  if (encrypted) return new_app_state(data_dir, db_path, std::nullopt, nullptr);

  // 7. Plain database. Without a carry-over to record, a file that needs its damage check is
  // checked while the window shows.
  if (env.check_in_background && !report) {
    auto opening = open_plain_database_deferring_check(db_path);
    if (!opening) {
      return on_memory({.kind = StartupNotice::Kind::OpenFailed,
                        .path = path_text(db_path),
                        .error = app_error_to_wire(opening.error())});
    }
    if (auto* ready = std::get_if<std::unique_ptr<Db>>(&*opening))
      return new_app_state(data_dir, db_path, std::nullopt, std::move(*ready));
    auto st = new_app_state(data_dir, db_path, std::nullopt, nullptr);
    start_database_check(*st, std::move(std::get<PendingCheck>(*opening)));
    return st;
  }
  auto db = open_plain_database(db_path);
  if (!db) {
    return on_memory(
        {.kind = StartupNotice::Kind::OpenFailed, .path = path_text(db_path), .error = app_error_to_wire(db.error())});
  }
  std::optional<StartupNotice> notice;
  if (report) {
    auto conn = lock_connection(**db);
    if (!conn) return fail(conn.error());
    if (auto r = insert_audit_event(conn->get(), "database", std::nullopt, "migrated_from_wrenfold_vodedud",
                                    report_details(*report));
        !r)
      return fail(r.error());
    if (auto r = set_setting(conn->get(), "migrated_from", report->from); !r) return fail(r.error());
    StartupNotice n;
    n.kind = StartupNotice::Kind::Migrated;
    n.report = *report;
    notice = n;
  }
  // 8. The state.
  return new_app_state(data_dir, db_path, notice, std::move(*db));
}
}  // namespace

Result<std::unique_ptr<AppState>> build_app_state(const StartupEnv& env) {
  auto st = build_state(env);
  if (st && *st) (*st)->check_in_background = env.check_in_background;
  return st;
}

Status setup_app(const StartupEnv& env) {
  // The page's first command needs today's date in the organization's zone: the zone database
  // is read meanwhile, beside the opening of the file.
  start_loading_time_zones();
  auto st = build_app_state(env);
  if (!st) return fail(st.error());
  manage_app_state(std::move(*st));
  return {};
}

void manage_app_state(std::unique_ptr<AppState> state) {
  if (!registry()) registry() = std::move(state);
}

AppState* registered_state() { return registry().get(); }

void reset_app_state_for_tests() { registry().reset(); }

}  // namespace qm
