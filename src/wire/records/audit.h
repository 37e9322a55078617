// Wire records of the audit-log listing: its filter, one listed event and one page.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/wire.h"

namespace qm {

// Every key optional; keys the filter does not declare are ignored.
struct AuditFilter {
  std::optional<std::string> entity_type;  // absent, null or empty: every type (not trimmed)
  std::optional<std::string> from;         // first civil day included, in the organization's zone
  std::optional<std::string> to;           // last civil day included
  std::optional<int64_t> offset;           // newest matching events skipped; not above 0 means 0
  std::optional<int64_t> limit;            // page size: 100 by default, kept within 1 to 100,000
};

struct AuditEvent {
  int64_t id = 0;
  std::string entity_type;
  std::optional<std::string> entity_id;
  std::string action;
  std::string actor;
  std::string occurred_at;
  std::string details_json;  // the stored text itself
  std::optional<std::string> entity_currency;  // of the thing the event is about, looked up now
  std::optional<std::string> entity_label;
};

struct AuditPage {
  std::vector<AuditEvent> events;
  int64_t total = 0;                     // matching events, whatever the page
  std::vector<std::string> entity_types;  // every type in the whole log, in byte order
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<AuditFilter> {
  static constexpr std::string_view name = "AuditFilter";
  static const std::vector<Field<AuditFilter>>& fields();
};

template <>
struct Record<AuditEvent> {
  static constexpr std::string_view name = "AuditEvent";
  static const std::vector<Field<AuditEvent>>& fields();
};

template <>
struct Record<AuditPage> {
  static constexpr std::string_view name = "AuditPage";
  static const std::vector<Field<AuditPage>>& fields();
};

}  // namespace qm::wire
