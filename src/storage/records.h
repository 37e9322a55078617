// Settings and audit events: the two small tables every domain writes to.
#pragma once
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qm {

Result<std::optional<std::string>> get_setting(sqlite3* db, std::string_view key);
Status set_setting(sqlite3* db, std::string_view key, std::string_view value);
Status delete_setting(sqlite3* db, std::string_view key);

// Appends one audit event by the actor "local_user"; `details` is written compactly with the
// keys of every object in ascending byte order (nlohmann::json keeps them so).
Status insert_audit_event(sqlite3* db, std::string_view entity_type, std::optional<std::string_view> entity_id,
                          std::string_view action, const nlohmann::json& details);

// An optional value as JSON: the value itself, or null when absent.
template <class T>
nlohmann::json json_or_null(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// Appends {"field", "from", "to"} to an audit change list when the two values differ (type or
// value; integers of either signedness compare by value).
void push_field_change(nlohmann::json& changes, std::string_view field, const nlohmann::json& from,
                       const nlohmann::json& to);

// Compact JSON text of a free value: no blanks, UTF-8 kept, keys in byte order.
std::string compact_json(const nlohmann::json& v);

}  // namespace qm
