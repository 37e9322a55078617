// list_audit_events: paging, the entity-type filter, civil-day bounds in the organization's
// zone, and the currency and label of the thing each event is about.
#include "commands_fixture.h"

using namespace qm::testing;

namespace {

// These tests run list_audit_events against rows inserted straight into audit_events and compare
// its answers with fixed expectations. SetUp empties the table and its id sequence, so events get
// the ids 1, 2, 3 in the order of the event calls, and the tests name rows by those ids. One table
// of filters checks paging, types and day bounds; another checks the exact error texts; a last
// test checks the currency and label found for each entity. Adding or moving an event call shifts
// the ids after it, and the expectations with them.
class AuditListing : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    save_org();
    exec("DELETE FROM audit_events");
    // Deleting the rows alone would leave SQLite's AUTOINCREMENT counter where it was, and the
    // first event of a test would not get id 1.
    exec("DELETE FROM sqlite_sequence WHERE name = 'audit_events'");
  }
  // An empty id is stored as NULL. The values are pasted into the statement, so none may contain a
  // single quote.
  void event(const std::string& type, const std::string& id, const std::string& at) {
    exec("INSERT INTO audit_events (entity_type, entity_id, action, occurred_at) VALUES ('" + type + "', " +
         (id.empty() ? "NULL" : "'" + id + "'") + ", 'updated', '" + at + "')");
  }
  // The ids of the page, newest first, then the total.
  std::pair<std::vector<int64_t>, int64_t> page(const Json& filter) {
    // The total counts the matches before paging: offset 2 with limit 3 gives the three ids 7, 6,
    // 5 and still a total of 9.
    auto p = ok("list_audit_events", {{"filter", filter}});
    std::vector<int64_t> ids;
    for (const auto& e : p["events"]) ids.push_back(e["id"]);
    return {ids, p["total"]};
  }
};

TEST_F(AuditListing, FiltersPagesAndDayBoundsInTheOrganizationsZone) {
  // Events 1 and 2 lie one millisecond apart, on either side of local midnight at UTC+1. A bound
  // taken in UTC would put both on 28 February.
  event("property", "p1", "2026-02-28T22:59:59.999Z");  // 1: 28 Feb 23:59:59.999 in Porto-Novo
  event("property", "p1", "2026-02-28T23:00:00.000Z");  // 2: 1 Mar 00:00 there
  event("unit", "p1-A", "2026-03-15T10:00:00.000Z");    // 3
  event("lease", "l1", "2026-03-31T22:59:59.999Z");     // 4: last instant of 31 Mar there
  event("lease", "l2", "2026-03-31T23:00:00.000Z");     // 5: 1 Apr there
  // The same split for a day that has no midnight: clocks go from UTC-4 to UTC-3, so 8 September
  // begins at 04:00Z, and only event 7 belongs to it.
  event("widget", "", "2024-09-08T03:59:59.999Z");      // 6: 7 Sep 23:59:59.999 in Santiago
  event("widget", "", "2024-09-08T04:00:00.000Z");      // 7: 8 Sep 01:00 there (midnight skipped)
  // At UTC+1 this instant already falls in the year 10000, yet a "to" of 9999-12-31 is expected to
  // list it.
  event("property", "p9", "9999-12-31T23:59:59.999Z");  // 8
  // The leading blank is part of the type. The filter is not trimmed: " widget" finds this row
  // alone, and " property" finds nothing.
  event(" widget", "", "1970-01-02T00:00:00.000Z");     // 9

  using Ids = std::vector<int64_t>;
  // Newest first goes by id, not by time: event 9 of 1970 comes before event 8 of 9999.
  const Ids all = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  struct Case {
    std::string zone;  // stored organization zone; "-" for no organization
    // Null, an empty object, null members, an empty entityType and unknown keys all leave the list
    // unfiltered. A limit of 0 or -5 acts as 1, and an offset of -3 as 0.
    Json filter;
    Ids ids;
    int64_t total;
  } cases[] = {
      {"Africa/Porto-Novo", nullptr, all, 9},
      {"Africa/Porto-Novo", Json::object(), all, 9},
      {"Africa/Porto-Novo", {{"from", "2026-03-01"}}, {5, 4, 3, 2}, 4},
      {"Africa/Porto-Novo", {{"from", "2026-03-01"}, {"to", "2026-03-31"}}, {4, 3, 2}, 3},
      {"Africa/Porto-Novo", {{"to", "2026-03-31"}}, {9, 7, 6, 4, 3, 2, 1}, 7},
      {"Africa/Porto-Novo", {{"from", "2026-04-01"}, {"to", "2026-03-31"}}, {}, 0},
      {"Africa/Porto-Novo", {{"to", "9999-12-31"}}, all, 9},
      {"Africa/Porto-Novo", {{"from", nullptr}, {"to", nullptr}, {"entityType", nullptr}}, all, 9},
      {"Africa/Porto-Novo", {{"entityType", "property"}}, {8, 2, 1}, 3},
      {"Africa/Porto-Novo", {{"entityType", "property"}, {"from", "2026-03-01"}, {"to", "2026-12-31"}}, {2}, 1},
      {"Africa/Porto-Novo", {{"entityType", ""}}, all, 9},
      {"Africa/Porto-Novo", {{"entityType", " property"}}, {}, 0},
      {"Africa/Porto-Novo", {{"entityType", " widget"}}, {9}, 1},
      {"Africa/Porto-Novo", {{"limit", 0}}, {9}, 9},
      {"Africa/Porto-Novo", {{"limit", -5}}, {9}, 9},
      {"Africa/Porto-Novo", {{"limit", 250000}}, all, 9},
      {"Africa/Porto-Novo", {{"offset", -3}, {"limit", 2}}, {9, 8}, 9},
      {"Africa/Porto-Novo", {{"offset", 2}, {"limit", 3}}, {7, 6, 5}, 9},
      {"Africa/Porto-Novo", {{"offset", 20}}, {}, 9},
      {"Africa/Porto-Novo", {{"unknownKey", 1}}, all, 9},
      {"America/Santiago", {{"from", "2024-09-08"}, {"to", "2024-09-08"}}, {7}, 1},
      {"America/Santiago", {{"to", "2024-09-07"}}, {9, 6}, 2},
      // An unknown zone, and no organization at all: the days are taken in UTC.
      {"Mars/Olympus", {{"from", "2026-03-01"}, {"to", "2026-03-31"}}, {5, 4, 3}, 3},
      {"-", {{"from", "2026-03-01"}, {"to", "2026-03-31"}}, {5, 4, 3}, 3},
  };
  for (const auto& c : cases) {
    // The row without an organization has to stay last, because the UPDATE for a later row would
    // find nothing to change. In UTC, March loses event 2 (23:00Z on 28 February) and gains event
    // 5 (23:00Z on 31 March).
    if (c.zone == "-") exec("DELETE FROM owners; DELETE FROM organizations");
    else exec("UPDATE organizations SET time_zone = '" + c.zone + "'");
    auto [ids, total] = page(c.filter);
    EXPECT_EQ(ids, c.ids) << c.zone << " " << c.filter.dump();
    EXPECT_EQ(total, c.total) << c.zone << " " << c.filter.dump();
  }
}

TEST_F(AuditListing, RefusesBadDatesFromFirstAndWrongTypesBeforeRunning) {
  event("property", "p1", "2026-03-01T10:00:00.000Z");
  struct Case {
    Json args;
    // With both dates bad, the answer names "from". The two type errors are the decoder's texts
    // behind a prefix that names the argument and the command.
    std::string error;
  } cases[] = {
      {{{"filter", {{"from", "2026-02-30"}}}}, "INVARIANT:INVALID_DATE:from"},
      {{{"filter", {{"to", "2026-13-01"}}}}, "INVARIANT:INVALID_DATE:to"},
      {{{"filter", {{"from", "31/03/2026"}, {"to", "nope"}}}}, "INVARIANT:INVALID_DATE:from"},
      {{{"filter", {{"limit", "5"}}}},
       "invalid args `filter` for command `list_audit_events`: invalid type: string \"5\", expected i64"},
      {{{"filter", {{"entityType", 3}}}},
       "invalid args `filter` for command `list_audit_events`: invalid type: integer `3`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("list_audit_events", c.args), c.error) << c.args.dump();
  // Closing comes last, since from here on even a valid null filter is answered with LOCKED.
  close_db();
  EXPECT_EQ(err("list_audit_events", {{"filter", nullptr}}), "LOCKED");
}

TEST_F(AuditListing, EventsCarryTheirThingsCurrencyAndLabelAndEveryTypeIsListed) {
  add_property("p1", "Villa Bénin", self_owner_id());
  add_property("gone", "Ancienne", self_owner_id());
  exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
       "('t1', '" + org_id() + "', 'Houngbo', 'Ama', 'c', 'c')");
  // The reference is a piece of SQL with its own quotes, so that l2 can pass a bare NULL. Its
  // label is then the tenant's name alone.
  for (auto [id, ref, status] : {std::tuple<std::string, std::string, std::string>{"l1", "'BAIL-7'", "active"},
                                  {"l2", "NULL", "ended"}})
    exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, "
         "charge_tracking_starts_on, contract_reference, created_at, updated_at) VALUES ('" + id + "', 'p1-A', 't1', '" +
         status + "', '2025-01-01', 1000, '2025-01-01', " + ref + ", 'c', 'c')");
  exec("INSERT INTO charges (id, property_id, category, description, currency, amount_minor, due_date, created_at, "
       "updated_at) VALUES ('c1', 'p1', 'fee', 'Frais de dossier', 'EUR', 500, '2026-01-05', 'c', 'c')");
  // The property is created and then removed, so its event points at an id with no row. The rows
  // that refer to it go first.
  exec("DELETE FROM property_ownerships WHERE property_id = 'gone'; DELETE FROM property_units WHERE property_id = "
       "'gone'; DELETE FROM properties WHERE id = 'gone'");
  // One instant for every event leaves the id as the only thing that can order them.
  const std::string at = "2026-03-01T10:00:00.000Z";
  event("property", "p1", at);
  event("unit", "p1-A", at);
  event("lease", "l1", at);
  event("lease", "l2", at);
  event("tenant", "t1", at);
  event("organization", org_id(), at);
  event("charge", "c1", at);
  event("property", "gone", at);
  event("updates", "", at);
  // The id is that of a real property, but the type is not one that gets a lookup, so currency and
  // label must stay null.
  event("widget", "p1", at);
  exec("INSERT INTO audit_events (entity_type, entity_id, action, actor, occurred_at, details_json) VALUES "
       "('draft', NULL, 'cleared', 'migration', '" + at + "', '{\"count\":2}')");

  // Comparing the text also pins the order of the keys. The entityTypes list ignores the filter:
  // it names all nine types in the table, once each and sorted, while the page holds one event.
  auto p = ok("list_audit_events", {{"filter", {{"entityType", "draft"}}}});
  EXPECT_EQ(p.dump(), R"({"events":[{"id":11,"entityType":"draft","entityId":null,"action":"cleared",)"
                      R"("actor":"migration","occurredAt":"2026-03-01T10:00:00.000Z","detailsJson":"{\"count\":2}",)"
                      R"("entityCurrency":null,"entityLabel":null}],"total":1,"entityTypes":["charge","draft",)"
                      R"("lease","organization","property","tenant","unit","updates","widget"]})");

  Json looked = Json::array();
  const auto listed = ok("list_audit_events");
  for (const auto& e : listed["events"])
    looked.push_back({e["entityType"], e["entityCurrency"], e["entityLabel"]});
  // The rows run from id 11 down to 1. The charge shows its own EUR although its property is in
  // XOF; lease and unit show XOF, and tenant and organization have no currency.
  EXPECT_EQ(looked, Json::parse(R"([
    ["draft", null, null],
    ["widget", null, null],
    ["updates", null, null],
    ["property", null, null],
    ["charge", "EUR", "Frais de dossier"],
    ["organization", null, "Agence Sud"],
    ["tenant", null, "Ama Houngbo"],
    ["lease", "XOF", "Ama Houngbo"],
    ["lease", "XOF", "BAIL-7 · Ama Houngbo"],
    ["unit", "XOF", "Villa Bénin · A"],
    ["property", "XOF", "Villa Bénin"]
  ])"));
}

}  // namespace
