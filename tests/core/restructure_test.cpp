// The restructuring of a property between one unit and several, with the leases it keeps or ends.
#include "commands_fixture.h"

using namespace qm::testing;

namespace {

// Drives the restructure_property command against a database seeded afresh for each test, and
// compares its answer, the stored rows and the audit event with fixed values. SetUp lays down S1,
// with one unit under the active lease L1, and M1, with three units and no lease. to_multi and
// to_single build complete requests for these two, and the tests override fields or alter rows to
// reach a given outcome. A refused or failed command has to leave snapshot() equal to the one
// taken before it, which shows that its work is all or nothing.
class Restructure : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    save_org();
    // Only labels are passed in, but leases and requests refer to units by property id and label
    // joined, such as S1-A or M1-B.
    add_property("S1", "Villa Sud", self_owner_id(), "single", "apartment", {"A"});
    add_property("M1", "Cour Nord", self_owner_id(), "multi", "apartment_building", {"A", "B", "C"});
    // Reaches only the units that exist at this point; a property added later by a test needs its
    // own update. The rent of 50000 differs from the 100000 of the leases, so a mix-up between the
    // two would show.
    exec("UPDATE property_units SET unit_type = 'apartment', monthly_rent_minor = 50000");
    exec("INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES "
         "('T1', '" + org_id() + "', 'Koffi', 'Awa', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    lease("L1", "S1-A");
  }
  // Writes the row directly rather than through a command, so a test can set up states such as two
  // active leases on one property. The start of 2026-01-01 is the bound that end dates are checked
  // against.
  void lease(const std::string& id, const std::string& unit, const std::string& status = "active") {
    exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
         "created_at, updated_at) VALUES ('" + id + "', '" + unit + "', 'T1', '" + status + "', '2026-01-01', 100000, "
         "'2026-01-01', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    // Occupancy is a column of its own, so it is brought into line with an active lease here; any
    // other status leaves the unit as it was.
    if (status == "active") exec("UPDATE property_units SET occupancy_status = 'occupied' WHERE id = '" + unit + "'");
  }
  // S1 towards an apartment building: its unit A relabelled "A1" and one new unit.
  static Json to_multi(Json unit = Json::object(), Json over = Json::object()) {
    // The spaces around A1 are deliberate: the stored label is expected to be trimmed.
    Json existing = {{"unitId", "S1-A"}, {"label", " A1 "}, {"unitType", "apartment"}, {"leaseDecision", "keep"}};
    // A caller that writes {} for this argument passes a JSON null, not an empty object, and
    // update() throws on null. The same holds for the second argument below.
    if (unit.is_object()) existing.update(unit);
    Json in = {{"propertyId", "S1"}, {"targetPropertyType", "apartment_building"},
               {"existingUnits", Json::array({existing})},
               {"newUnits", Json::array({{{"label", "B1"}, {"monthlyRentMinor", 40000}}})}};
    // The merge is shallow: an override of existingUnits or newUnits replaces the whole list
    // instead of adding to it.
    if (over.is_object()) in.update(over);
    return {{"input", in}};
  }
  static Json end_lease(const std::string& lease = "L1", const std::string& on = "2026-03-31") {
    return {{"leaseId", lease}, {"endedOn", on}, {"cancellations", Json::array()}};
  }
  // M1 towards a single apartment, keeping A.
  static Json to_single(Json over = Json::object()) {
    // Between them the three unit fields must name each unit of M1 exactly once: A kept, B
    // deleted, C archived. A test that changes one usually has to change another to stay valid.
    Json in = {{"propertyId", "M1"}, {"targetPropertyType", "apartment"}, {"keepUnitId", "M1-A"},
               {"deleteUnitIds", Json::array({"M1-B"})}, {"archiveUnitIds", Json::array({"M1-C"})}};
    in.update(over);
    return {{"input", in}};
  }
  // Includes updated_at, so even a rewrite with equal values would show, and the fixed ordering
  // makes two snapshots comparable. Charges are not read here; a test that may alter them has to
  // check them itself.
  Json snapshot() {
    return {rows("SELECT id, category, property_type, updated_at FROM properties ORDER BY id"),
            rows("SELECT * FROM property_units ORDER BY id"),
            rows("SELECT id, status, ends_on, ended_at, updated_at FROM leases ORDER BY id"),
            count("SELECT count(*) FROM audit_events"), count("SELECT count(*) FROM journal_entries")};
  }
};

// Where a request breaks two rules, the expected code shows which check comes first. Turning S1
// into a villa keeps its category and also comes with an empty existingUnits, and the category
// error is the one answered.
TEST_F(Restructure, RefusalsInTheirOrderChangeNothing) {
  add_property("X1", "Ancien", self_owner_id(), "single", "apartment", {"A"});
  exec("UPDATE properties SET archived_at = '2026-02-01T00:00:00.000Z' WHERE id = 'X1'");
  // Places a lease on the unit that to_single deletes, while the charge CH gives that same unit
  // history for the last refusal of the test.
  lease("L2", "M1-B");
  exec("INSERT INTO charges (id, property_id, unit_id, category, description, currency, amount_minor, due_date, "
       "created_at, updated_at) VALUES ('CH', 'M1', 'M1-B', 'other', 'x', 'XOF', 10, '2026-01-01', 'c', 'c')");
  const Json before = snapshot();
  Json twice = to_multi();
  twice["input"]["existingUnits"].push_back(twice["input"]["existingUnits"][0]);
  // The list has the right length, one entry for one unit, but the id belongs to M1, so comparing
  // counts alone would let it through.
  Json foreign = to_multi({{"unitId", "M1-A"}});
  struct Case {
    Json in;
    std::string error;
  } cases[] = {
      {to_multi({}, {{"propertyId", "nope"}}), "NOT_FOUND:property"},
      {to_multi({}, {{"propertyId", "X1"}}), "INVARIANT:RESTRUCTURE_ARCHIVED"},
      {to_multi({}, {{"targetPropertyType", "castle"}}), "INVARIANT:PROPERTY_TYPE_UNKNOWN"},
      {to_multi({}, {{"targetPropertyType", "villa"}, {"existingUnits", Json::array()}}), "INVARIANT:RESTRUCTURE_SAME_CATEGORY"},
      {to_multi({}, {{"existingUnits", Json::array()}}), "INVARIANT:RESTRUCTURE_UNITS_MISMATCH"},
      {twice, "INVARIANT:RESTRUCTURE_UNITS_MISMATCH"},
      {foreign, "INVARIANT:RESTRUCTURE_UNITS_MISMATCH"},
      {to_multi({{"label", "  "}}), "INVARIANT:REQUIRED:label"},
      {to_multi({{"unitType", "villa"}}), "INVARIANT:UNIT_TYPE_NOT_ALLOWED"},
      {to_multi({{"leaseDecision", nullptr}}), "INVARIANT:RESTRUCTURE_LEASE_DECISION_REQUIRED"},
      {to_multi({{"leaseDecision", "Keep"}}), "INVARIANT:RESTRUCTURE_LEASE_DECISION_REQUIRED"},
      {to_multi({{"leaseDecision", "end"}}), "INVARIANT:RESTRUCTURE_LEASE_END_REQUIRED"},
      {to_multi({{"leaseDecision", "end"}, {"endLease", end_lease("L2")}}), "INVARIANT:LEASE_NOT_ON_UNIT"},
      {to_multi({{"leaseDecision", "end"}, {"endLease", end_lease("L1", "2025-12-31")}}),
       "INVARIANT:ENDS_BEFORE_START:endedOn"},  // the lease end's own refusal
      {to_multi({{"leaseDecision", "end"}, {"endLease", end_lease()}}, {{"newUnits", Json::array()}}),
       "INVARIANT:MULTI_UNIT_MIN_TWO"},  // the lease end is rolled back with the rest
      {to_multi({}, {{"newUnits", Json::array({{{"label", "B1"}, {"monthlyRentMinor", -1}}})}}),
       "INVARIANT:NEGATIVE:monthlyRentMinor"},
      {to_single({{"keepUnitId", nullptr}}), "INVARIANT:RESTRUCTURE_KEEP_UNIT_REQUIRED"},
      {to_single({{"keepUnitId", "S1-A"}}), "NOT_FOUND:unit"},
      {to_single(), "INVARIANT:RESTRUCTURE_LEASE_NOT_ON_KEPT_UNIT:B"},
  };
  // The cases share one database, so each relies on the earlier refusals having written nothing;
  // the comparison after the loop covers them all together.
  for (const auto& c : cases) EXPECT_EQ(err("restructure_property", c.in), c.error) << c.in.dump();
  EXPECT_EQ(snapshot(), before);
  // The error code names the unit that carries the lease, not one merely marked occupied.
  exec("UPDATE property_units SET occupancy_status = 'vacant' WHERE id = 'M1-B'");
  // Occupancy now points at C while the active lease is still on B, so an answer of B can only
  // come from the leases themselves.
  exec("UPDATE property_units SET occupancy_status = 'occupied' WHERE id = 'M1-C'");
  EXPECT_EQ(err("restructure_property", to_single()), "INVARIANT:RESTRUCTURE_LEASE_NOT_ON_KEPT_UNIT:B");
  // L2 on B and L3 on A make two active leases. The number is refused before their place is looked
  // at, although L3 sits on the kept unit.
  lease("L3", "M1-A");
  EXPECT_EQ(err("restructure_property", to_single()), "INVARIANT:RESTRUCTURE_TOO_MANY_ACTIVE_LEASES:2");
  // Leaves L3 on the kept unit as the only active lease, so the requests below get past the lease
  // checks and reach the unit lists.
  exec("UPDATE leases SET status = 'ended' WHERE id = 'L2'");
  struct Lists {
    Json del, arc;
  } lists[] = {
      {Json::array({"M1-B", "M1-A"}), Json::array({"M1-C"})},  // the kept unit in a list
      {Json::array({"M1-B", "M1-C"}), Json::array({"M1-C"})},  // in both lists
      {Json::array({"M1-B"}), Json::array()},                  // one in neither
  };
  for (const auto& l : lists)
    EXPECT_EQ(err("restructure_property", to_single({{"deleteUnitIds", l.del}, {"archiveUnitIds", l.arc}})),
              "INVARIANT:RESTRUCTURE_UNITS_MISMATCH");
  // The lists are valid this time, so the command gets as far as deleting M1-B, which is refused
  // because of what is recorded against it.
  EXPECT_EQ(err("restructure_property", to_single()), "INVARIANT:UNIT_HAS_HISTORY");
}

// The request also sends a rent of 1 and a deposit of 2. With the lease kept, both are ignored and
// the unit stays at 50000 and 0, while its new label is still applied.
TEST_F(Restructure, KeepLeavesTheLeaseAndItsTermsOnTheUnit) {
  auto out = ok("restructure_property", to_multi({{"monthlyRentMinor", 1}, {"securityDepositMinor", 2}}));
  EXPECT_EQ(out["endedLeases"], Out::array());
  EXPECT_EQ(out["property"]["category"], "multi");
  EXPECT_EQ(out["property"]["units"].size(), 2u);
  EXPECT_EQ(rows("SELECT label, unit_type, monthly_rent_minor, security_deposit_minor, occupancy_status "
                 "FROM property_units WHERE property_id = 'S1' ORDER BY label"),
            Json::parse(R"([["A1","apartment",50000,0,"occupied"],["B1","apartment",40000,0,"vacant"]])"));
  EXPECT_EQ(rows("SELECT status FROM leases WHERE id = 'L1'"), Json::parse(R"([["active"]])"));
  // The new unit's id is generated by the command, so it is read back to build the expected audit
  // text. No other unit has the label B1.
  const std::string b1 = rows("SELECT id FROM property_units WHERE label = 'B1'")[0][0];
  const std::string unit_a = R"({"activeLeaseId":"L1","label":"A","monthlyRentMinor":50000,"status":"occupied","unitId":"S1-A","unitType":"apartment"})";
  const std::string unit_a1 = R"({"activeLeaseId":"L1","label":"A1","monthlyRentMinor":50000,"status":"occupied","unitId":"S1-A","unitType":"apartment"})";
  const std::string unit_b1 = R"({"activeLeaseId":null,"label":"B1","monthlyRentMinor":40000,"status":"vacant","unitId":")" + b1 + R"(","unitType":"apartment"})";
  // The details are compared as text, so key order counts as well as values. The unit appears as A
  // before and A1 after, under the same id and lease.
  EXPECT_EQ(audit("action = 'restructured'"),
            Json::array({Json::array({"property", "S1", "restructured",
                                      R"({"after":{"category":"multi","propertyType":"apartment_building","units":[)" + unit_a1 + "," +
                                          unit_b1 + R"(]},"archivedUnits":0,"before":{"category":"single","propertyType":"apartment","units":[)" +
                                          unit_a + R"(]},"currency":"XOF","deletedUnits":0,"leaseDecisions":[{"decision":"keep","leaseId":"L1"}],"name":"Villa Sud"})"})}));
}

TEST_F(Restructure, EndEndsTheLeaseWithItsCancellationsThenAppliesTheTerms) {
  // A rent charge for April falls wholly after the lease's end on 2026-03-31, which is why ending
  // the lease comes with its cancellation.
  exec("INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, due_date, "
       "period_start, period_end, created_at, updated_at) VALUES ('R4', 'S1', 'S1-A', 'L1', 'rent', 'Loyer', 'XOF', "
       "100000, '2026-04-05', '2026-04-01', '2026-04-30', 'c', 'c')");
  Json cancellation = {{"chargeId", "R4"},
                       {"entry", {{"entryDate", "2026-03-31"}, {"currency", "XOF"}, {"description", "Annulation"},
                                  {"sourceType", ""}, {"sourceId", ""}, {"propertyId", "S1"},
                                  {"lines", Json::array({{{"role", "rent_revenue"}, {"accountCode", "7073"}, {"debitMinor", 100000}},
                                                         {{"role", "tenant_receivable"}, {"accountCode", "411"}, {"creditMinor", 100000},
                                                          {"leaseId", "L1"}}})}}}};
  Json end = end_lease();
  end["cancellations"] = Json::array({cancellation});
  Json in = to_multi({{"leaseDecision", "end"}, {"endLease", end}, {"monthlyRentMinor", 70000},
                      {"securityDepositMinor", 5}, {"surfaceM2", 30.5}});

  // A forced failure of the lease end's audit event, then of the restructuring's own: nothing stays.
  const Json before = snapshot();
  // The first trigger fails inside the lease end; the second fails later, once the lease end has
  // done its writes, and so proves that these are undone too. Temporary triggers belong to one
  // connection, so exec must share the command's.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events WHEN NEW.action = 'ended' BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  EXPECT_NE(err("restructure_property", in), "");
  exec("DROP TRIGGER audit_down");
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events WHEN NEW.action = 'restructured' BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  EXPECT_NE(err("restructure_property", in), "");
  exec("DROP TRIGGER audit_down");
  EXPECT_EQ(snapshot(), before);
  // Checked apart from the snapshot, which does not cover charges: the cancellation must have been
  // undone as well.
  EXPECT_EQ(rows("SELECT status FROM charges"), Json::parse(R"([["due"]])"));

  // The very request that failed twice now succeeds, so the failures left nothing behind that
  // blocks it.
  auto out = ok("restructure_property", in);
  ASSERT_EQ(out["endedLeases"].size(), 1u);
  EXPECT_EQ(out["endedLeases"][0]["id"], "L1");
  EXPECT_EQ(out["endedLeases"][0]["status"], "ended");
  EXPECT_EQ(out["endedLeases"][0]["endsOn"], "2026-03-31");
  // With the lease ended the unit is free, so the rent, deposit and surface sent with the request
  // are stored, unlike under a kept lease.
  EXPECT_EQ(rows("SELECT label, monthly_rent_minor, security_deposit_minor, surface_m2, occupancy_status FROM property_units "
                 "WHERE id = 'S1-A'"),
            Json::parse(R"([["A1",70000,5,30.5,"vacant"]])"));
  EXPECT_EQ(rows("SELECT status, cancellation_reason FROM charges"), Json::parse(R"([["cancelled","Bail clos"]])"));
  EXPECT_EQ(rows("SELECT source_type, source_id FROM journal_entries"), Json::parse(R"([["charge_cancellation","R4"]])"));
  // Ending the lease records its own event, and it must come before that of the restructuring.
  EXPECT_EQ(rows("SELECT action FROM audit_events WHERE action IN ('ended', 'restructured') ORDER BY id"),
            Json::parse(R"([["ended"],["restructured"]])"));
  EXPECT_NE(audit("action = 'restructured'")[0][3].get<std::string>().find(R"("leaseDecisions":[{"decision":"end","leaseId":"L1"}])"),
            std::string::npos);
}

TEST_F(Restructure, TowardsSingleKeepsOneUnitDeletesAndArchivesTheOthers) {
  add_property("M2", "Cour Est", self_owner_id(), "multi", "apartment_building", {"A", "B"});
  // The update in SetUp ran before M2 existed, so its units get their type here.
  exec("UPDATE property_units SET unit_type = 'apartment' WHERE property_id = 'M2'");
  // A blank keptUnitLabel leaves the unit's own label, so M1 keeps A, while " Maison " is trimmed
  // and replaces B. The unit type follows the target: villa gives villa, other_single gives other.
  struct Case {
    Json in;
    std::string property, type, label;
  } cases[] = {
      {to_single({{"targetPropertyType", "villa"}, {"keptUnitLabel", "   "}}), "M1", "villa", "A"},
      {to_single({{"propertyId", "M2"}, {"targetPropertyType", "other_single"}, {"keepUnitId", "M2-B"},
                  {"deleteUnitIds", Json::array({"M2-A"})}, {"archiveUnitIds", Json::array()}, {"keptUnitLabel", " Maison "}}),
       "M2", "other", "Maison"},
  };
  for (const auto& c : cases) {
    auto out = ok("restructure_property", c.in);
    EXPECT_EQ(out["property"]["category"], "single");
    // Stops the test unless there is exactly one unit, since the next lines read the first
    // element.
    ASSERT_EQ(out["property"]["units"].size(), 1u) << c.property;
    EXPECT_EQ(out["property"]["units"][0]["unitType"], c.type);
    EXPECT_EQ(out["property"]["units"][0]["label"], c.label);
  }
  // Deleted units, M1-B and M2-A, have no row left; the archived M1-C keeps its row with
  // archived_at set.
  EXPECT_EQ(rows("SELECT id, archived_at IS NOT NULL FROM property_units WHERE property_id IN ('M1', 'M2') ORDER BY id"),
            Json::parse(R"([["M1-A",0],["M1-C",1],["M2-B",0]])"));
  auto details = Json::parse(audit("entity_id = 'M1' AND action = 'restructured'")[0][3].get<std::string>());
  EXPECT_EQ(details["deletedUnits"], 1);
  EXPECT_EQ(details["archivedUnits"], 1);
  EXPECT_EQ(details["leaseDecisions"], Json::array());
  // The archived unit is left out of the state after: three units before, less one deleted and one
  // archived, gives one.
  EXPECT_EQ(details["after"]["units"].size(), 1u);
  EXPECT_EQ(details["before"]["units"].size(), 3u);
}

}  // namespace
