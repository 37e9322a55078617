// The audit log made readable: one page of events, newest first, filtered by entity type and
// by civil days of the organization's time zone, with the count and the types present.
#pragma once
#include <sqlite3.h>

#include <string>

#include "base/error.h"
#include "domain/common.h"
#include "wire/records/audit.h"

namespace qm {

// The first instant of day `d` in `zone` (UTC when null), RFC 3339 in UTC with milliseconds:
// local 00:00, else 01:00 when the clock skips midnight, else 00:00 read as UTC.
std::string day_start_instant(const CivilDate& d, const date::time_zone* zone);

// Only reads: the count, the page and the entity types on the one locked connection.
// INVALID_DATE:from, then INVALID_DATE:to.
Result<AuditPage> list_audit_events(sqlite3* db, const AuditFilter& filter);

}  // namespace qm
