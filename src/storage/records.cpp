#include "storage/records.h"

#include "base/clock.h"
#include "storage/sqlite.h"

namespace qm {

Result<std::optional<std::string>> get_setting(sqlite3* db, std::string_view key) {
  auto st = sql::Statement::prepare(db, "SELECT value FROM settings WHERE key = ?1");
  if (!st) return fail(st.error());
  st->bind(1, key);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>{};
  return st->opt_text(0);
}

Status set_setting(sqlite3* db, std::string_view key, std::string_view value) {
  auto st = sql::Statement::prepare(db,
                                    "INSERT INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
                                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at");
  if (!st) return fail(st.error());
  st->bind(1, key).bind(2, value).bind(3, now_timestamp());
  return st->run();
}

Status delete_setting(sqlite3* db, std::string_view key) {
  auto st = sql::Statement::prepare(db, "DELETE FROM settings WHERE key = ?1");
  if (!st) return fail(st.error());
  st->bind(1, key);
  return st->run();
}

void push_field_change(nlohmann::json& changes, std::string_view field, const nlohmann::json& from,
                       const nlohmann::json& to) {
  const bool same_kind = from.type() == to.type() || (from.is_number_integer() && to.is_number_integer());
  if (same_kind && from == to) return;
  changes.push_back(nlohmann::json{{"field", field}, {"from", from}, {"to", to}});
}

std::string compact_json(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Status insert_audit_event(sqlite3* db, std::string_view entity_type, std::optional<std::string_view> entity_id,
                          std::string_view action, const nlohmann::json& details) {
  auto st = sql::Statement::prepare(db,
                                    "INSERT INTO audit_events (entity_type, entity_id, action, actor, occurred_at, details_json) "
                                    "VALUES (?1, ?2, ?3, 'local_user', ?4, ?5)");
  if (!st) return fail(st.error());
  st->bind(1, entity_type);
  if (entity_id) st->bind(2, *entity_id); else st->bind(2, nullptr);
  st->bind(3, action).bind(4, now_timestamp()).bind(5, compact_json(details));
  return st->run();
}

}  // namespace qm
