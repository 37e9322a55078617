// Creating properties the way the import does (create_property_tx inside one transaction) against
// bare prepared inserts of the same rows, then listing them all. Prints its figures; never fails.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "app/opening.h"
#include "base/clock.h"
#include "domain/common.h"
#include "domain/properties.h"
#include "domain/owners.h"
#include "storage/migrations.h"
#include "storage/records.h"
#include "storage/sqlite.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::ms_since;

// The same two sizes drive both passes. The bare pass writes one property row, ten units, one
// ownership and one audit event per property, so 13 rows each and 26,000 in total.
constexpr int kProperties = 2000;
constexpr int kUnits = 10;

// Builds property `i` from its index alone, so repeated runs submit the same data. The texts and
// amounts repeat what the bare inserts in main write as SQL literals or bindings; a value changed
// here has to change there too, or the two passes no longer store the same rows.
qm::PropertyInput input_of(int i) {
  qm::PropertyInput in;
  in.name = "Immeuble " + std::to_string(i);
  in.category = "multi";
  in.property_type = "apartment_building";
  in.city = "Cotonou";
  in.country_code = "BJ";
  in.currency = "XOF";
  for (int u = 0; u < kUnits; ++u) {
    qm::UnitInput unit;
    unit.label = "Apt " + std::to_string(u + 1);
    // Rents step by one within a property, from 50000 for "Apt 1" to 50009 for "Apt 10"; the bare
    // loop binds the same `50000 + u`.
    unit.monthly_rent_minor = 50000 + u;
    unit.surface_m2 = 40.0;
    in.units.push_back(std::move(unit));
  }
  return in;
}

// A fresh in-memory database with its organization and self owner.
std::unique_ptr<qm::Db> fresh(std::string& org_id, std::string& owner_id) {
  // A null return covers a failure at each step below. The two output strings may already be
  // filled by then, so callers test the pointer before using them.
  auto db = qm::open_memory_database();
  if (!db) return nullptr;
  sqlite3* c = (*db)->conn.get();
  org_id = qm::new_id();
  auto st = qm::sql::Statement::prepare(
      c, "INSERT INTO organizations (id, name, country_code, reporting_currency, accounting_standard, created_at, "
         "updated_at) VALUES (?1, 'Agence Sud', 'BJ', 'XOF', 'SYSCOHADA', ?2, ?2)");
  if (!st) return nullptr;
  // `?2` appears twice in the statement, so one bound timestamp fills both created_at and
  // updated_at.
  st->bind(1, org_id).bind(2, qm::now_timestamp());
  if (!st->run()) return nullptr;
  // The organization row has to exist before this lookup, and the lookup's result is what
  // ensure_self_owner needs, so the three steps cannot be reordered.
  auto org = qm::require_organization(c);
  if (!org) return nullptr;
  auto self = qm::ensure_self_owner(c, *org);
  if (!self) return nullptr;
  owner_id = *self;
  // `*db` is an lvalue inside the result object, so the explicit move is what hands the unique
  // pointer to the caller.
  return std::move(*db);
}

}  // namespace

int main() {
  std::printf("schema %d, %d properties of %d units each, one transaction\n", qm::kSchemaVersion, kProperties, kUnits);

  // 1. Bare prepared inserts of the same rows: property, units, ownership period, audit event.
  double bare_ms = 0;
  {
    // The block confines the bare database: it is destroyed before the second pass opens its own.
    // The statements are declared after `db`, hence destroyed before it.
    std::string org, owner;
    auto db = fresh(org, owner);
    if (!db) {
      std::printf("cannot open the database\n");
      return 0;
    }
    sqlite3* c = db->conn.get();
    // The clock starts once the database is ready, but before BEGIN and the four prepares, so
    // their cost and that of COMMIT count in the bare figure.
    auto t0 = Clock::now();
    (void)qm::sql::exec(c, "BEGIN IMMEDIATE");
    auto prop = qm::sql::Statement::prepare(
        c, "INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
           "created_at, updated_at) VALUES (?1, ?2, ?3, 'multi', 'apartment_building', 'Cotonou', 'BJ', 'XOF', ?4, ?4)");
    auto unit = qm::sql::Statement::prepare(
        c, "INSERT INTO property_units (id, property_id, label, unit_type, occupancy_status, monthly_rent_minor, "
           "security_deposit_minor, surface_m2, created_at, updated_at) VALUES (?1, ?2, ?3, 'apartment', 'vacant', ?4, 0, "
           "40.0, ?5, ?5)");
    auto own = qm::sql::Statement::prepare(
        c, "INSERT INTO property_ownerships (id, property_id, owner_id, created_at) VALUES (?1, ?2, ?3, ?4)");
    auto audit = qm::sql::Statement::prepare(
        c, "INSERT INTO audit_events (entity_type, entity_id, action, occurred_at, details_json) "
           "VALUES ('property', ?1, 'created', ?2, ?3)");
    if (!prop || !unit || !own || !audit) {
      std::printf("cannot prepare the bare inserts\n");
      return 0;
    }
    for (int i = 0; i < kProperties; ++i) {
      // One id and one timestamp serve the whole property: the units, the ownership and the audit
      // event all carry this id, which is why the property row goes in first.
      std::string id = qm::new_id(), now = qm::now_timestamp();
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
      // reuse begins with a reset.
      prop->reset();
      prop->bind(1, id).bind(2, org).bind(3, "Immeuble " + std::to_string(i)).bind(4, now);
      (void)prop->run();
      for (int u = 0; u < kUnits; ++u) {
        unit->reset();
        unit->bind(1, qm::new_id()).bind(2, id).bind(3, "Apt " + std::to_string(u + 1)).bind(4, 50000 + u).bind(5, now);
        (void)unit->run();
      }
      own->reset();
      own->bind(1, qm::new_id()).bind(2, id).bind(3, owner).bind(4, now);
      (void)own->run();
      audit->reset();
      // The JSON is joined by hand, which works because a name such as "Immeuble 7" holds no
      // character that needs escaping.
      audit->bind(1, id).bind(2, now).bind(3, "{\"name\":\"Immeuble " + std::to_string(i) + "\",\"ownerId\":\"" + owner + "\"}");
      (void)audit->run();
    }
    (void)qm::sql::exec(c, "COMMIT");
    bare_ms = ms_since(t0);
  }

  // 2. create_property_tx, then the list.
  std::string org, owner;
  auto db = fresh(org, owner);
  if (!db) {
    std::printf("cannot open the database\n");
    return 0;
  }
  sqlite3* c = db->conn.get();
  auto t0 = Clock::now();
  // A failed creation is counted and the loop goes on; a nonzero count adds " FAILURES" to the
  // printed line.
  int failures = 0;
  (void)qm::sql::exec(c, "BEGIN IMMEDIATE");
  for (int i = 0; i < kProperties; ++i)
    if (!qm::create_property_tx(c, input_of(i), std::nullopt)) ++failures;
  (void)qm::sql::exec(c, "COMMIT");
  const double create_ms = ms_since(t0);

  // The start value is far above a plausible time, so the first run replaces it and the smallest
  // of the three remains.
  double list_ms = 1e9;
  size_t listed = 0;
  for (int run = 0; run < 3; ++run) {
    auto t = Clock::now();
    auto list = qm::load_properties(c, false);
    list_ms = std::min(list_ms, ms_since(t));
    // A failed load leaves 0 here, and the final print tests for that before dividing by the
    // count.
    listed = list ? list->size() : 0;
  }

  std::printf("bare prepared inserts:   %8.1f ms in total, %7.3f ms per property\n", bare_ms, bare_ms / kProperties);
  std::printf("create_property_tx:      %8.1f ms in total, %7.3f ms per property (%.2fx the bare inserts; target 3x)%s\n",
              create_ms, create_ms / kProperties, bare_ms > 0 ? create_ms / bare_ms : 0.0,
              failures ? " FAILURES" : "");
  std::printf("list_properties (%zu):  %8.1f ms in total, %7.4f ms per property (best of 3; target 100 ms)\n", listed,
              list_ms, listed ? list_ms / listed : 0.0);
  return 0;
}
