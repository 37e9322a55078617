/*
 * Carries the shared application state: builds it, hands out its locks and turns its notices and
 * paths into JSON and text. A command passes through read_db, which takes the shared slot lock,
 * and then lock_connection, which takes the mutex of the open database; each refuses once its
 * poisoned flag is set. The clock is a copy of slot data under a mutex of its own, taken last, so
 * book_clock can answer while a long command holds the other locks.
 */
#include "storage/state.h"

#include <system_error>

#include "base/text.h"
#include "storage/user_files.h"

namespace qm {

std::string path_text(const std::filesystem::path& p) {
  const std::string& raw = p.native();
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  auto cont = [&](size_t k) { return k < raw.size() && (static_cast<unsigned char>(raw[k]) & 0xC0) == 0x80; };
  while (i < raw.size()) {
    if (size_t len = utf8_sequence_length(raw, i)) {
      out.append(raw, i, len);
      i += len;
      continue;
    }
    // One replacement for the bad sequence: its lead byte and the continuation bytes it announced.
    unsigned char c = raw[i];
    // The lead byte's top bits tell the announced length. For E2 82 41, E2 gives 3, the loop below
    // swallows 82 and stops at 41, so the result is one U+FFFD and then "A". A stray 80 gives 1
    // and is replaced alone.
    size_t len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    out += "\xEF\xBF\xBD";
    ++i;
    while (cont(i) && len > 1) ++i, --len;
  }
  return out;
}

bool path_exists(const std::filesystem::path& p) {
  std::error_code ec;
  auto s = std::filesystem::status(p, ec);
  return !ec && std::filesystem::exists(s);
}

nlohmann::ordered_json to_json(const MigrationReport& r) {
  nlohmann::ordered_json j;
  j["from"] = r.from;
  j["to"] = r.to;
  j["backupPath"] = r.backup_path;
  j["backupSha256"] = r.backup_sha256;
  j["sha256"] = r.sha256;
  j["bytes"] = r.bytes;
  j["legacyRenamedTo"] = r.legacy_renamed_to;
  return j;
}

nlohmann::ordered_json to_json(const std::optional<StartupNotice>& n) {
  if (!n) return nullptr;
  nlohmann::ordered_json j;
  switch (n->kind) {
    case StartupNotice::Kind::Migrated:
    {
      j["kind"] = "migrated";
      // Keep the report alive while its members are copied.
      const nlohmann::ordered_json report = to_json(n->report);
      for (auto it = report.begin(); it != report.end(); ++it) j[it.key()] = it.value();
      break;
    }
    case StartupNotice::Kind::MigrationFailed:
      j["kind"] = "migration_failed";
      j["legacyPath"] = n->legacy_path;
      j["error"] = n->error;
      break;
    case StartupNotice::Kind::OpenFailed:
      j["kind"] = "open_failed";
      j["path"] = n->path;
      j["error"] = n->error;
      break;
    case StartupNotice::Kind::Checking:
      j["kind"] = "checking";
      j["path"] = n->path;
      break;
  }
  return j;
}

AppState::~AppState() {
  {
    std::lock_guard lock(check.mutex);
    // The flag and the interrupt go out under one lock, and the block releases it before the join:
    // a check thread waiting for this mutex could otherwise never finish.
    check.stop = true;
    if (check.conn) sqlite3_interrupt(check.conn);
  }
  if (check.thread.joinable()) check.thread.join();
}

nlohmann::ordered_json startup_notice_json(AppState& st) {
  std::shared_lock lock(st.db_lock);
  return to_json(st.startup_notice);
}

AppError no_database_error(const AppState& st) {
  if (st.database_checking.load())
    return AppError::code(
        "DATABASE_CHECKING|the database is being checked (the last session did not end cleanly): nothing can be "
        "read or written until the check has passed; try again in a moment");
  return AppError::code("LOCKED");
}

Result<ConnectionGuard> lock_connection(Db& db) {
  std::unique_lock lock(db.mutex);
  if (db.poisoned) return fail(AppError::poisoned());
  return ConnectionGuard(db, std::move(lock));
}

std::unique_ptr<AppState> new_app_state(std::filesystem::path data_dir, std::filesystem::path db_path,
                                        std::optional<StartupNotice> notice, std::unique_ptr<Db> db) {
  auto st = std::make_unique<AppState>();
  st->data_dir = std::move(data_dir);
  st->db_path = std::move(db_path);
  st->startup_notice = std::move(notice);
  st->db = std::move(db);
  // Filled without clock_mutex because no other thread can hold this state yet.
  st->clock = {st->db != nullptr, st->db ? st->db->time_zone : std::nullopt};
  protect_database_files(st->db_path, st->data_dir);
  return st;
}

SlotWriter::~SlotWriter() {
  // The body runs before lock_ is destroyed, so the slot is still write-locked while it is read
  // here, and its readers get in only after the clock matches.
  BookClock now{st_.db != nullptr, st_.db ? st_.db->time_zone : std::nullopt};
  std::lock_guard lock(st_.clock_mutex);
  st_.clock = std::move(now);
}

BookClock book_clock(AppState& st) {
  std::lock_guard lock(st.clock_mutex);
  return st.clock;
}

void note_time_zone(AppState& st, std::optional<std::string> zone) {
  if (!st.db) return;
  // Copied here and moved below, so both places hold the same zone; an empty slot leaves the clock
  // alone.
  st.db->time_zone = zone;
  std::lock_guard lock(st.clock_mutex);
  st.clock.time_zone = std::move(zone);
}

Result<DbReadGuard> read_db(AppState& st) {
  std::shared_lock lock(st.db_lock);
  if (st.db_poisoned) return fail(AppError::poisoned());
  return DbReadGuard(st, std::move(lock));
}

}  // namespace qm
