/*
 * Reads and writes settings and appends audit rows, one statement per call on the caller's
 * connection. No transaction is opened here, so a change and its audit event stand or fall
 * together only inside the caller's own.
 */
#include "storage/records.h"

#include "base/clock.h"
#include "storage/query.h"

namespace qm {

Result<std::optional<std::string>> get_setting(sqlite3* db, std::string_view key) {
  auto value = sql::one<std::optional<std::string>>(db, "SELECT value FROM settings WHERE key = ?1", key);
  if (!value) return fail(value.error());
  // The outer optional is empty for a missing key, the inner one for a NULL value; both come back
  // as none.
  return value->value_or(std::nullopt);
}

Status set_setting(sqlite3* db, std::string_view key, std::string_view value) {
  return sql::exec(db,
                   "INSERT INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                   key, value, now_timestamp());
}

Status delete_setting(sqlite3* db, std::string_view key) {
  return sql::exec(db, "DELETE FROM settings WHERE key = ?1", key);
}

void push_field_change(nlohmann::json& changes, std::string_view field, const nlohmann::json& from,
                       const nlohmann::json& to) {
  // The library's == finds 1 and 1.0 equal, so the type test is what records that pair; a signed
  // and an unsigned 5 count as unchanged.
  const bool same_kind = from.type() == to.type() || (from.is_number_integer() && to.is_number_integer());
  if (same_kind && from == to) return;
  changes.push_back(nlohmann::json{{"field", field}, {"from", from}, {"to", to}});
}

std::string compact_json(const nlohmann::json& v) {
  // With `replace`, invalid UTF-8 becomes U+FFFD; the default handler would throw.
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Status insert_audit_event(sqlite3* db, std::string_view entity_type, std::optional<std::string_view> entity_id,
                          std::string_view action, const nlohmann::json& details) {
  return sql::exec(db,
                   "INSERT INTO audit_events (entity_type, entity_id, action, actor, occurred_at, details_json) "
                   "VALUES (?1, ?2, ?3, 'local_user', ?4, ?5)",
                   entity_type, entity_id, action, now_timestamp(), compact_json(details));
}

}  // namespace qm
