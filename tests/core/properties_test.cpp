// list_properties, create_property, create_unit, update_property, archive, restore and delete of
// properties, and update, archive, restore and delete of units, through the command interface on
// an in-memory database (countries: all; places: BJ, FR, TG, CI, SN).
#include "app/opening.h"
#include "commands_fixture.h"

#include <functional>

using namespace qm::testing;

namespace {

// The SQL quotes are part of the value, so it is joined straight into a statement. Rows placed by
// hand carry this fixed time, while rows made by the commands carry the time those write.
const std::string kStamp = "'2026-01-01T00:00:00.000Z'";

// Each test starts with a new in-memory database and a saved organization. `create` and its
// relatives go through the commands; the row helpers below write SQL directly, which can set up
// states that the commands refuse or do not reach in one step, such as a lease that is already
// cancelled. Refusal tests take a snapshot before and compare it afterwards.
class Properties : public CommandsTest {
 protected:
  // The organization is saved through the application state, so the database must be in place
  // first.
  void SetUp() override {
    start_in_memory();
    save_org();
  }
  // Drops the former state before installing the new one, so a test can call it again to get a
  // database without the organization that `SetUp` saved.
  void start_in_memory() {
    qm::reset_app_state_for_tests();
    auto db = qm::open_memory_database();
    ASSERT_TRUE(db.has_value());
    qm::manage_app_state(qm::new_app_state(tmp.path(), tmp / "quillmere.db", std::nullopt, std::move(*db)));
  }

  // A valid input of a single property, with `overrides` applied.
  static Json single(Json overrides = Json::object()) {
    Json in = {{"name", "Villa Azur"}, {"category", "single"}, {"propertyType", "apartment"},
               {"city", "Cotonou"},    {"countryCode", "BJ"},   {"currency", "XOF"}};
    // `update` works on top-level keys: a given key replaces the default whole, and a key not
    // listed above is added.
    in.update(overrides);
    return in;
  }
  // A valid input of a multi-unit property with units labelled as given.
  static Json multi(std::vector<std::string> labels = {"A", "B", "C"}, Json overrides = Json::object()) {
    Json units = Json::array();
    for (const auto& l : labels) units.push_back({{"label", l}});
    Json in = {{"name", "Cour Akpakpa"}, {"category", "multi"}, {"propertyType", "rental_house"},
               {"city", "Cotonou"},      {"countryCode", "BJ"},  {"currency", "XOF"},
               {"units", units}};
    // When `overrides` has `units`, that array replaces the one built from `labels`. This is why
    // several cases pass an empty label list together with their own units.
    in.update(overrides);
    return in;
  }
  Out create(const Json& in, const Json& owner = nullptr) { return ok("create_property", {{"input", in}, {"ownerId", owner}}); }
  std::string create_id(const Json& in) { return create(in)["id"]; }
  // The id of the unit labelled `label` of a property.
  std::string unit(const std::string& property, const std::string& label) {
    // Matches the stored, trimmed label exactly and does not filter on `archived_at`, so archived
    // units are found too. The unit must exist, as the first row is taken without a check.
    return rows("SELECT id FROM property_units WHERE property_id = '" + property + "' AND label = '" + label + "'")[0][0];
  }
  // The update input that keeps every stored value of a property.
  Json update_of(const std::string& property, Json overrides = Json::object()) {
    // These six columns make up the input. Notes, addresses, dates and the other optional fields
    // travel only when `overrides` adds them. The row is read at each call, so a later update
    // starts from what the earlier one stored.
    auto r = rows("SELECT name, category, property_type, city, country_code, currency FROM properties WHERE id = '" +
                  property + "'")[0];
    Json in = {{"name", r[0]}, {"category", r[1]}, {"propertyType", r[2]}, {"city", r[3]},
               {"countryCode", r[4]}, {"currency", r[5]}};
    in.update(overrides);
    return in;
  }

  std::string tenant() {
    // OR IGNORE lets each `lease` call ask for the tenant again: the row 't1' is made once and
    // shared by the leases of a test.
    exec("INSERT OR IGNORE INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) "
         "VALUES ('t1', '" + org_id() + "', 'Ade', 'Koffi', " + kStamp + ", " + kStamp + ")");
    return "t1";
  }
  // The status is written as given, and the statement does not touch the unit's
  // `occupancy_status`; a test that needs an occupied unit sets that column itself.
  void lease(const std::string& id, const std::string& unit_id, const std::string& status) {
    tenant();
    exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, "
         "charge_tracking_starts_on, created_at, updated_at) VALUES ('" + id + "', '" + unit_id + "', 't1', '" +
         status + "', '2026-01-01', 50000, '2026-01-01', " + kStamp + ", " + kStamp + ")");
  }
  // Without a unit the column is NULL and the charge belongs to the property alone. With one, it
  // counts as history of that unit too.
  void charge(const std::string& id, const std::string& property, const std::string& status,
              const std::string& unit_id = "") {
    exec("INSERT INTO charges (id, property_id, unit_id, category, description, currency, amount_minor, due_date, "
         "status, created_at, updated_at) VALUES ('" + id + "', '" + property + "', " +
         (unit_id.empty() ? "NULL" : "'" + unit_id + "'") + ", 'other', 'Frais', 'XOF', 1000, '2026-01-05', '" +
         status + "', " + kStamp + ", " + kStamp + ")");
  }
  void payment(const std::string& id, const std::string& property, const std::string& status,
               const std::string& unit_id = "") {
    // The idempotency key is derived from the id, so payments with different ids never share a
    // key.
    exec("INSERT INTO payments (id, organization_id, property_id, unit_id, method, currency, amount_minor, "
         "received_on, idempotency_key, status, created_at) VALUES ('" + id + "', '" + org_id() + "', '" + property +
         "', " + (unit_id.empty() ? "NULL" : "'" + unit_id + "'") + ", 'cash', 'XOF', 1000, '2026-01-05', 'k-" + id +
         "', '" + status + "', " + kStamp + ")");
  }
  // `voided_at` is filled, so an expense seeded here is voided from the start. Tests that see it
  // refuse a delete thereby show that voiding does not clear history.
  void expense(const std::string& id, const std::string& property, const std::string& unit_id = "") {
    exec("INSERT INTO expenses (id, organization_id, property_id, unit_id, category, description, currency, "
         "amount_minor, incurred_on, created_at, updated_at, voided_at) VALUES ('" + id + "', '" + org_id() + "', '" +
         property + "', " + (unit_id.empty() ? "NULL" : "'" + unit_id + "'") +
         ", 'maintenance', 'Peinture', 'XOF', 1000, '2026-01-05', " + kStamp + ", " + kStamp + ", " + kStamp + ")");
  }
  // A journal entry of the property; with a unit, its one line names it.
  void entry(const std::string& id, const std::string& property, const std::string& unit_id = "") {
    // Writes the entry first and then its line, which refers to it. With an empty property and a
    // given unit, the line is the sole link to the unit, a path the history check must follow as
    // well.
    exec("INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, "
         "source_id, currency, created_at) VALUES ('" + id + "', '" + org_id() + "', " +
         (property.empty() ? "NULL" : "'" + property + "'") + ", '2026-01-05', 'Ecriture', 'manual', 's-" + id +
         "', 'XOF', " + kStamp + ")");
    exec("INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, unit_id) VALUES ('" + id +
         "-1', '" + id + "', 'cash', '571', 1000, " + (unit_id.empty() ? "NULL" : "'" + unit_id + "'") + ")");
  }
  // Property and unit are independent and either may be NULL, so a document can hang on a unit
  // without naming its property. The path is stored as text; no such file is created here.
  void document(const std::string& id, const std::string& property, const std::string& unit_id = "") {
    exec("INSERT INTO documents (id, organization_id, property_id, unit_id, doc_type, label, file_path, created_at) "
         "VALUES ('" + id + "', '" + org_id() + "', " + (property.empty() ? "NULL" : "'" + property + "'") + ", " +
         (unit_id.empty() ? "NULL" : "'" + unit_id + "'") + ", 'other', 'Plan', '/tmp/plan.pdf', " + kStamp + ")");
  }

  // Every table these commands write or read, whole.
  Json snapshot() {
    // Rows are ordered by id so that equal content compares equal, and whole rows are read, so a
    // changed `updated_at` or an extra audit event is noticed. Leases, charges, payments, expenses
    // and journal rows are not part of it: tests may change those between two snapshots.
    return Json::array({rows("SELECT * FROM properties ORDER BY id"), rows("SELECT * FROM property_units ORDER BY id"),
                        rows("SELECT * FROM property_ownerships ORDER BY id"), rows("SELECT * FROM owners ORDER BY id"),
                        rows("SELECT * FROM documents ORDER BY id"), rows("SELECT * FROM audit_events ORDER BY id")});
  }
};

// Gives the keys in the order they are iterated, so comparing the result with a list checks the
// sequence of the fields as well as their presence.
std::vector<std::string> keys_of(const Out& o) {
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

// ---- create_property -----------------------------------------------------------------------

TEST_F(Properties, CreateASinglePropertyWithItsDefaultUnitOwnerAndEvent) {
  // The input mixes spaces and lower case to show what is normalised: the name is trimmed and the
  // country code put in capitals, while the address line keeps its spaces.
  auto p = create(single({{"name", "  Villa Azur "}, {"countryCode", "bj"}, {"addressLine1", " Rue 12 "}}), "ignored");
  EXPECT_EQ(keys_of(p), (std::vector<std::string>{
                            "id", "organizationId", "name", "category", "propertyType", "addressLine1", "addressLine2",
                            "city", "cityGeonameid", "admin1Name", "admin1NameFr", "countryCode", "countryNameFr",
                            "countryNameEn", "currency", "acquisitionDate", "acquisitionCostMinor",
                            "acquisitionFeesMinor", "worksMinor", "currentValueMinor", "valuationDate", "notes",
                            "createdAt", "updatedAt", "archivedAt", "hasHistory", "units", "archivedUnits",
                            "structureIssue", "ownerId", "ownerName"}));
  EXPECT_EQ(p["name"], "Villa Azur");
  EXPECT_EQ(p["countryCode"], "BJ");
  EXPECT_EQ(p["countryNameFr"], "Bénin");
  EXPECT_EQ(p["addressLine1"], " Rue 12 ");
  // Creation writes one and the same time to both fields; a later difference means that the row
  // was updated.
  EXPECT_EQ(p["createdAt"], p["updatedAt"]);
  EXPECT_TRUE(p["structureIssue"].is_null());
  EXPECT_EQ(p["hasHistory"], false);
  // Outside the manager profile an owner sent anyway is ignored: the self owner holds it.
  EXPECT_EQ(p["ownerId"], self_owner_id());
  EXPECT_EQ(p["ownerName"], "Agence Sud");
  ASSERT_EQ(p["units"].size(), 1u);
  const auto& u = p["units"][0];
  EXPECT_EQ(keys_of(u), (std::vector<std::string>{"id", "propertyId", "label", "unitType", "occupancyStatus",
                                                  "monthlyRentMinor", "securityDepositMinor", "surfaceM2",
                                                  "createdAt", "updatedAt", "archivedAt", "hasHistory"}));
  // With no units sent, a single property gets one of its own, labelled with the trimmed name and
  // typed after the property.
  EXPECT_EQ(u["label"], "Villa Azur");
  EXPECT_EQ(u["unitType"], "apartment");
  EXPECT_EQ(u["occupancyStatus"], "vacant");
  EXPECT_EQ(u["securityDepositMinor"], 0);
  EXPECT_TRUE(u["monthlyRentMinor"].is_null());
  EXPECT_TRUE(u["surfaceM2"].is_null());
  std::string id = p["id"];
  // The ownership row has neither start nor end date, so it is open on both sides.
  EXPECT_EQ(rows("SELECT owner_id, starts_on, ends_on FROM property_ownerships WHERE property_id = '" + id + "'"),
            Json::parse("[[\"" + self_owner_id() + "\", null, null]]"));
  // The event keeps the name as it was sent.
  EXPECT_EQ(audit("entity_type = 'property'"),
            Json::parse("[[\"property\",\"" + id + R"(","created","{\"name\":\"  Villa Azur \",\"ownerId\":\")" +
                        self_owner_id() + "\\\"}\"]]"));

  // A unit asking for another type takes the property's own; "other_single" gives "other".
  auto asked = create(single({{"name", "Appartement B"}, {"units", {{{"label", "B"}, {"unitType", "villa"}}}}}));
  EXPECT_EQ(asked["units"][0]["unitType"], "apartment");
  EXPECT_EQ(create(single({{"name", "Autre"}, {"propertyType", "other_single"}}))["units"][0]["unitType"], "other");
}

TEST_F(Properties, CreateMultiPropertiesAndLocations) {
  // Labels are compared with their case but after trimming: these two live side by side, whereas
  // "A" and " A " collide in the refusals below.
  auto p = create(multi({"Ch 1", "ch 1"}));  // labels differing in case only
  ASSERT_EQ(p["units"].size(), 2u);
  EXPECT_EQ(p["units"][0]["label"], "Ch 1");
  // No type was sent, so both units take "room", the default of a rental house.
  EXPECT_EQ(p["units"][0]["unitType"], "room");
  EXPECT_EQ(p["units"][1]["unitType"], "room");
  // "other_multi" admits "land" and "other"; rent, deposit and surface are stored as sent.
  auto o = create(multi({}, {{"propertyType", "other_multi"},
                             {"units", {{{"label", "T"}, {"unitType", "land"}, {"occupancyStatus", " unavailable "},
                                         {"monthlyRentMinor", 0}, {"securityDepositMinor", 5}, {"surfaceM2", 40}},
                                        {{"label", "U"}, {"unitType", "other"}, {"surfaceM2", 12.5}}}}}));
  EXPECT_EQ(o["units"][0]["unitType"], "land");
  EXPECT_EQ(o["units"][0]["occupancyStatus"], "unavailable");
  EXPECT_EQ(o["units"][0]["monthlyRentMinor"], 0);
  EXPECT_EQ(o["units"][0]["securityDepositMinor"], 5);
  // The number is compared as text because 40 and 40.0 would be equal as values: a surface sent as
  // an integer must come back as a real number.
  EXPECT_EQ(o["units"][0]["surfaceM2"].dump(), "40.0");
  EXPECT_EQ(o["units"][1]["surfaceM2"].dump(), "12.5");
  // A city reference of the country is stored with its region; without one the typed name is.
  int64_t cotonou = rows("SELECT geonameid FROM geo_cities WHERE country_code = 'BJ' AND admin1_name IS NOT NULL "
                         "ORDER BY population DESC LIMIT 1")[0][0];
  // With a city reference, the region comes from the reference table and the "X" sent by the
  // caller is dropped. The query above picks the most populous Beninese city that has a region,
  // and the name comes back trimmed.
  auto linked = create(single({{"name", "Lien"}, {"city", " Cotonou "}, {"cityGeonameid", cotonou}, {"admin1Name", "X"}}));
  EXPECT_EQ(linked["city"], "Cotonou");
  EXPECT_EQ(linked["cityGeonameid"], cotonou);
  EXPECT_NE(linked["admin1Name"], "X");
  // Without a reference the city is free text: a place that the table does not know is accepted.
  EXPECT_EQ(create(single({{"name", "Libre"}, {"city", "Hameau inconnu"}}))["city"], "Hameau inconnu");
  // Two ASCII letters, as for the organization: "ß" is no country code (it is not "SS").
  EXPECT_EQ(err("create_property", {{"input", single({{"name", "Juba"}, {"countryCode", "ß"}, {"currency", "SSP"}})}}),
            "INVARIANT:REQUIRED:countryCode");
  EXPECT_EQ(create(single({{"name", "Juba"}, {"countryCode", "ss"}, {"currency", "SSP"}}))["countryCode"], "SS");
}

// Many cases carry two faults, and the expected error tells which check runs first: currency,
// name, acquisition date, valuation date, country, city, property type, then the property row and
// its units. For example, currency "xof" with a blank name reports the currency. Swapping two
// checks changes what the user is told first.
TEST_F(Properties, CreateRefusalsInTheirOrderWriteNothing) {
  // A city that exists but lies outside Benin, so a known reference is refused like an unknown one
  // when the country does not match.
  int64_t togo = rows("SELECT geonameid FROM geo_cities WHERE country_code = 'TG' LIMIT 1")[0][0];
  std::string long_name(121, 'a');
  Json before = snapshot();
  // `args` is the whole argument object, as some cases leave out `input` itself or add an owner.
  // Name length is counted in characters: "É" takes two bytes in UTF-8 and is still too short for
  // a minimum of 2.
  struct Case {
    Json args;
    std::string error;  // a prefix for the database's errors
  } cases[] = {
      {Json::object(), "invalid args `input` for command `create_property`: command create_property missing required key input"},
      {{{"input", {{"name", "A"}}}}, "invalid args `input` for command `create_property`: missing field `category`"},
      {{{"input", single()}, {"ownerId", 5}}, "invalid args `ownerId` for command `create_property`: invalid type: integer `5`, expected a string"},
      {{{"input", single({{"currency", "xof"}, {"name", " "}})}}, "INVARIANT:invalid currency code 'xof'"},
      {{{"input", single({{"currency", "XXX"}})}}, "INVARIANT:CURRENCY_NOT_ISO:XXX"},
      {{{"input", single({{"name", "   "}, {"acquisitionDate", "2026-02-30"}})}}, "INVARIANT:REQUIRED:name"},
      {{{"input", single({{"name", " A "}})}}, "INVARIANT:TOO_SHORT:name|2"},
      {{{"input", single({{"name", "É"}})}}, "INVARIANT:TOO_SHORT:name|2"},
      {{{"input", single({{"acquisitionDate", "2026-02-30"}, {"valuationDate", "x"}})}}, "INVARIANT:INVALID_DATE:acquisitionDate"},
      {{{"input", single({{"valuationDate", "2026-13-01"}, {"countryCode", "ZZ"}})}}, "INVARIANT:INVALID_DATE:valuationDate"},
      {{{"input", single({{"countryCode", " bj"}})}}, "INVARIANT:REQUIRED:countryCode"},
      {{{"input", single({{"countryCode", "ZZ"}, {"city", " "}})}}, "INVARIANT:COUNTRY_UNKNOWN"},
      {{{"input", single({{"city", "  "}, {"propertyType", "Villa"}})}}, "INVARIANT:REQUIRED:city"},
      {{{"input", single({{"cityGeonameid", togo}})}}, "INVARIANT:CITY_COUNTRY_MISMATCH"},
      {{{"input", single({{"cityGeonameid", 1}})}}, "INVARIANT:CITY_COUNTRY_MISMATCH"},
      {{{"input", single({{"propertyType", "Villa"}})}}, "INVARIANT:PROPERTY_TYPE_UNKNOWN"},
      {{{"input", single({{"propertyType", "rental_house"}})}}, "INVARIANT:TYPE_CATEGORY_MISMATCH"},
      // A CHECK on the property row comes before any unit check.
      {{{"input", single({{"name", long_name}, {"units", {{{"label", " "}}}}})}}, "INVALID:CHECK"},
      {{{"input", single({{"acquisitionCostMinor", -1}})}}, "INVALID:CHECK"},
      {{{"input", multi({"A", " "})}}, "INVARIANT:REQUIRED:label"},
      {{{"input", multi({}, {{"units", {{{"label", "A"}, {"monthlyRentMinor", -1}, {"unitType", "land"}}}}})}}, "INVARIANT:NEGATIVE:monthlyRentMinor"},
      {{{"input", multi({"A", "B", "C"}, {{"units", {{{"label", "A"}}, {{"label", "B"}}, {{"label", "C"}, {"unitType", "land"}}}}})}}, "INVARIANT:UNIT_TYPE_NOT_ALLOWED"},
      {{{"input", multi({}, {{"units", {{{"label", "A"}, {"unitType", " studio"}}}}})}}, "INVARIANT:UNIT_TYPE_NOT_ALLOWED"},
      {{{"input", multi({}, {{"units", {{{"label", "A"}, {"occupancyStatus", "occupied"}}}}})}}, "INVARIANT:STATUS_OCCUPIED_DERIVED"},
      {{{"input", multi({}, {{"units", {{{"label", "A"}, {"occupancyStatus", "Vacant"}}}}})}}, "INVARIANT:UNIT_STATUS_UNKNOWN"},
      {{{"input", multi({"A", " A "})}}, "CONFLICT:UNIT_LABEL|"},
      {{{"input", multi({}, {{"units", {{{"label", "A"}, {"securityDepositMinor", -1}}, {{"label", "B"}}}}})}}, "INVALID:CHECK"},
      {{{"input", multi({}, {{"units", {{{"label", "A"}, {"surfaceM2", 0.0}}, {{"label", "B"}}}}})}}, "INVALID:CHECK"},
      {{{"input", multi({"A"})}}, "INVARIANT:MULTI_UNIT_MIN_TWO"},
      {{{"input", multi({}, {{"units", Json::array()}})}}, "INVARIANT:MULTI_UNIT_MIN_TWO"},
  };
  // Only the first part of the answer, as long as the expected text, is compared.
  // "CONFLICT:UNIT_LABEL|" thus matches whatever detail follows the bar.
  for (const auto& c : cases) {
    std::string got = err("create_property", c.args);
    EXPECT_EQ(got.substr(0, c.error.size()), c.error) << c.args.dump() << " gave " << got;
  }
  // The unit checks run after the property row has been written, so a case such as a single unit
  // in a multi property passes this line only when that row is taken back with the rest.
  EXPECT_EQ(snapshot(), before);
}

// Under this profile a property is held for somebody else, so the owner sent counts and there is
// no fallback to the self owner.
TEST_F(Properties, CreateUnderTheManagerProfileNeedsAKnownActiveOwner) {
  set_profile("manager");
  std::string ade = ok("create_owner", {{"input", {{"kind", "person"}, {"name", "Ade"}, {"firstName", "Koffi"}}}})["id"];
  std::string old = ok("create_owner", {{"input", {{"kind", "company"}, {"name", "Kora"}}}})["id"];
  // The owner was created normally and then archived, which separates "exists but archived" from
  // "unknown" in the cases below.
  ok("archive_owner", {{"id", old}});
  Json before = snapshot();
  std::pair<Json, std::string> cases[] = {
      {nullptr, "INVARIANT:REQUIRED:ownerId"},
      {"  ", "INVARIANT:REQUIRED:ownerId"},
      {"nobody", "NOT_FOUND:owner"},
      {old, "INVARIANT:OWNER_ARCHIVED"},
  };
  // Null and blank give the same error, so a field left empty in a form is treated like one that
  // was not sent.
  for (const auto& [owner, error] : cases) {
    EXPECT_EQ(err("create_property", {{"input", single()}, {"ownerId", owner}}), error) << owner;
    // The owner is asked for before the currency is looked at.
    if (owner.is_null())
      EXPECT_EQ(err("create_property", {{"input", single({{"currency", "xof"}})}}), error);
  }
  EXPECT_EQ(snapshot(), before);
  auto p = create(single(), ade);
  EXPECT_EQ(p["ownerId"], ade);
  // A person is shown with the first name before the family name, although `name` holds the family
  // name.
  EXPECT_EQ(p["ownerName"], "Koffi Ade");
}

TEST_F(Properties, CreateWithoutOrganizationOrDatabase) {
  // Starts over with an empty database, because `SetUp` has already saved an organization. The bad
  // currency in the next call shows that the organization is looked up before the input is
  // checked.
  start_in_memory();
  EXPECT_EQ(err("create_property", {{"input", single({{"currency", "xof"}})}}), "NOT_FOUND:organization");
  EXPECT_EQ(count("SELECT count(*) FROM properties"), 0);
  close_db();
  std::pair<const char*, Json> calls[] = {
      {"list_properties", Json::object()},
      {"create_property", {{"input", single({{"currency", "xof"}})}}},
      {"update_property", {{"propertyId", "p"}, {"input", single()}}},
      {"delete_property", {{"propertyId", "p"}}},
      {"archive_property", {{"propertyId", "p"}}},
      {"unarchive_property", {{"propertyId", "p"}}},
      {"create_unit", {{"propertyId", "p"}, {"input", {{"label", " "}}}}},
      {"update_unit", {{"unitId", "u"}, {"input", {{"label", " "}}}}},
      {"delete_unit", {{"unitId", "u"}}},
      {"archive_unit", {{"unitId", "u"}}},
      {"unarchive_unit", {{"unitId", "u"}}},
  };
  // With the database closed, each of the eleven commands answers LOCKED. The unknown ids, blank
  // labels and bad currency in the arguments would give other errors if the database were not
  // asked for first.
  for (const auto& [name, args] : calls) EXPECT_EQ(err(name, args), "LOCKED") << name;
}

// ---- list_properties ---------------------------------------------------------------------

TEST_F(Properties, ListActiveFirstNewestFirstWithHistoryAndLabelsInByteOrder) {
  // The labels are chosen for byte order, in which capitals precede small letters: "C" (0x43)
  // comes before "b" (0x62), while an alphabetical order ignoring case would put "b" first.
  std::string a = create_id(multi({"b", "C", "a2"}));
  // The creation times are set by hand, since properties created in quick succession could share a
  // time and leave the order open. February must then be listed before January.
  exec("UPDATE properties SET created_at = '2026-01-01T00:00:00.000Z' WHERE id = '" + a + "'");
  std::string b = create_id(single({{"name", "Second"}}));
  exec("UPDATE properties SET created_at = '2026-02-01T00:00:00.000Z' WHERE id = '" + b + "'");
  std::string c = create_id(single({{"name", "Archivé"}}));
  ok("archive_property", {{"propertyId", c}});
  exec("UPDATE property_units SET surface_m2 = 40 WHERE property_id = '" + b + "'");
  // A lease on an archived unit gives the property history; only the leased unit has its own.
  std::string leased = unit(a, "a2");
  // The lease is already ended: an active one would make `archive_unit` refuse the unit two steps
  // later.
  lease("l1", leased, "ended");
  ok("archive_unit", {{"unitId", leased}});

  auto list = ok("list_properties");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], b);
  EXPECT_EQ(list[1]["id"], a);
  EXPECT_EQ(list[0]["units"][0]["surfaceM2"].dump(), "40.0");
  EXPECT_EQ(list[0]["hasHistory"], false);
  // The flag of the property takes its archived units into account, while each unit's flag covers
  // that unit alone: "C" stays false and the archived "a2" is true.
  EXPECT_EQ(list[1]["hasHistory"], true);
  EXPECT_EQ(list[1]["units"][0]["label"], "C");
  EXPECT_EQ(list[1]["units"][1]["label"], "b");
  EXPECT_EQ(list[1]["units"][0]["hasHistory"], false);
  ASSERT_EQ(list[1]["archivedUnits"].size(), 1u);
  EXPECT_EQ(list[1]["archivedUnits"][0]["hasHistory"], true);
  auto all = ok("list_properties", {{"includeArchived", true}});
  ASSERT_EQ(all.size(), 3u);
  // Archived properties follow the active ones whatever their creation time; this one keeps the
  // time the command wrote.
  EXPECT_EQ(all[2]["id"], c);
  // A null flag reads as false, so the archived property is left out again.
  EXPECT_EQ(ok("list_properties", {{"includeArchived", nullptr}}).size(), 2u);
}

// ---- create_unit ---------------------------------------------------------------------------

TEST_F(Properties, CreateUnitRefusalsInTheirOrderThenTheUnit) {
  // One property for each ground of refusal: `m` has an archived unit whose label stays taken, `s`
  // is single and accepts no second unit, and `gone` is archived, which for this command is the
  // same as not existing.
  std::string m = create_id(multi({"A", "B", "C"}));
  ok("archive_unit", {{"unitId", unit(m, "C")}});
  std::string s = create_id(single({{"name", "Seul"}}));
  std::string gone = create_id(multi({"A", "B"}, {{"name", "Parti"}}));
  ok("archive_property", {{"propertyId", gone}});
  Json before = snapshot();
  // The property is looked up first, then come label, rent, type and status. A blank label on an
  // unknown property therefore reports the property, and a negative rent with a wrong type reports
  // the rent.
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {{{"input", {{"label", "D"}}}}, "invalid args `propertyId` for command `create_unit`: command create_unit missing required key propertyId"},
      {{{"propertyId", m}}, "invalid args `input` for command `create_unit`: command create_unit missing required key input"},
      {{{"propertyId", "nope"}, {"input", {{"label", " "}}}}, "NOT_FOUND:property"},
      {{{"propertyId", gone}, {"input", {{"label", "D"}}}}, "NOT_FOUND:property"},
      {{{"propertyId", m}, {"input", {{"label", " "}, {"monthlyRentMinor", -1}}}}, "INVARIANT:REQUIRED:label"},
      {{{"propertyId", m}, {"input", {{"label", "D"}, {"monthlyRentMinor", -1}, {"unitType", "land"}}}}, "INVARIANT:NEGATIVE:monthlyRentMinor"},
      {{{"propertyId", m}, {"input", {{"label", "D"}, {"unitType", "land"}, {"occupancyStatus", "x"}}}}, "INVARIANT:UNIT_TYPE_NOT_ALLOWED"},
      {{{"propertyId", m}, {"input", {{"label", "D"}, {"occupancyStatus", "occupied"}}}}, "INVARIANT:STATUS_OCCUPIED_DERIVED"},
      {{{"propertyId", m}, {"input", {{"label", " C "}}}}, "CONFLICT:UNIT_LABEL|"},  // the archived unit's label
      {{{"propertyId", s}, {"input", {{"label", "Deux"}}}}, "INVARIANT:SINGLE_UNIT_TYPE"},
      {{{"propertyId", m}, {"input", {{"label", "D"}, {"surfaceM2", -2.0}}}}, "INVALID:CHECK"},
  };
  for (const auto& c : cases) {
    std::string got = err("create_unit", c.args);
    EXPECT_EQ(got.substr(0, c.error.size()), c.error) << c.args.dump() << " gave " << got;
  }
  EXPECT_EQ(snapshot(), before);
  auto u = ok("create_unit", {{"propertyId", m}, {"input", {{"label", " D "}, {"unitType", "studio"}}}});
  EXPECT_EQ(u["label"], "D");
  EXPECT_EQ(u["unitType"], "studio");
  EXPECT_EQ(u["hasHistory"], false);
  // The event holds the trimmed label, unlike the creation event of a property, which keeps the
  // name as sent. The payload is JSON stored as text, hence the doubled escaping.
  EXPECT_EQ(audit("entity_type = 'unit' AND action = 'created'"),
            Json::parse("[[\"unit\",\"" + u["id"].get<std::string>() + R"(","created","{\"label\":\"D\",\"propertyId\":\")" +
                        m + "\\\"}\"]]"));
}

// ---- update_property -----------------------------------------------------------------------

TEST_F(Properties, UpdateRefusalsInTheirOrderWriteNothing) {
  // Checks run in a fixed order here too: the property must exist, then currency, name and country
  // are looked at. The currency lock comes before the change of category, and that before the
  // property type, as the cases with two faults show.
  int64_t togo = rows("SELECT geonameid FROM geo_cities WHERE country_code = 'TG' LIMIT 1")[0][0];
  std::string s = create_id(single());
  std::string m = create_id(multi({"A", "B"}));
  std::string a = unit(m, "A");
  // An archived unit of `m`, placed by SQL. A correction naming it is answered as not found, and
  // so is one naming a unit of another property.
  exec("INSERT INTO property_units (id, property_id, label, unit_type, archived_at, created_at, updated_at) VALUES "
       "('m-old', '" + m + "', 'Z', 'room', " + kStamp + ", " + kStamp + ", " + kStamp + ")");
  std::string h = create_id(single({{"name", "Histoire"}}));
  // Even a cancelled charge counts as history, which is enough to lock the currency of `h`.
  charge("c1", h, "cancelled");
  Json before = snapshot();
  struct Case {
    std::string id;
    Json input;
    std::string error;
  } cases[] = {
      {"nope", update_of(s, {{"currency", "xof"}}), "NOT_FOUND:property"},
      {s, update_of(s, {{"currency", "xof"}, {"name", " "}}), "INVARIANT:invalid currency code 'xof'"},
      {s, update_of(s, {{"currency", "XXX"}}), "INVARIANT:CURRENCY_NOT_ISO:XXX"},
      {s, update_of(s, {{"name", "  "}, {"countryCode", "ZZ"}}), "INVARIANT:REQUIRED:name"},
      {s, update_of(s, {{"name", " A "}, {"category", "multi"}}), "INVARIANT:TOO_SHORT:name|2"},
      {s, update_of(s, {{"name", "É"}}), "INVARIANT:TOO_SHORT:name|2"},
      {s, update_of(s, {{"countryCode", " bj"}}), "INVARIANT:REQUIRED:countryCode"},
      {s, update_of(s, {{"countryCode", "ZZ"}}), "INVARIANT:COUNTRY_UNKNOWN"},
      {s, update_of(s, {{"city", " "}}), "INVARIANT:REQUIRED:city"},
      {s, update_of(s, {{"cityGeonameid", togo}}), "INVARIANT:CITY_COUNTRY_MISMATCH"},
      {h, update_of(h, {{"currency", "EUR"}, {"category", "multi"}}), "INVARIANT:CURRENCY_LOCKED"},
      {s, update_of(s, {{"category", "multi"}, {"propertyType", "Villa"}}), "INVARIANT:PROPERTY_RESTRUCTURE_REQUIRED"},
      {s, update_of(s, {{"propertyType", "Villa"}}), "INVARIANT:PROPERTY_TYPE_UNKNOWN"},
      {s, update_of(s, {{"propertyType", "rental_house"}}), "INVARIANT:TYPE_CATEGORY_MISMATCH"},
      {m, update_of(m, {{"unitTypeCorrections", {{{"unitId", "m-old"}, {"unitType", "room"}}}}}), "NOT_FOUND:unit"},
      {m, update_of(m, {{"unitTypeCorrections", {{{"unitId", unit(s, "Villa Azur")}, {"unitType", "room"}}}}}), "NOT_FOUND:unit"},
      {m, update_of(m, {{"unitTypeCorrections", {{{"unitId", a}, {"unitType", "villa"}}}}}), "INVARIANT:UNIT_TYPE_NOT_ALLOWED"},
      // The new type no longer admits "room": the first unit by label is named.
      {m, update_of(m, {{"propertyType", "office_building"}}), "INVARIANT:UNIT_TYPE_NOT_ALLOWED:A"},
      {s, update_of(s, {{"name", std::string(121, 'n')}}), "INVALID:CHECK"},
  };
  for (const auto& c : cases) {
    std::string got = err("update_property", {{"propertyId", c.id}, {"input", c.input}});
    EXPECT_EQ(got.substr(0, c.error.size()), c.error) << c.input.dump() << " gave " << got;
  }
  // Leaving the key out means no corrections, but null is refused: this list is not an optional
  // value, unlike the nullable fields.
  EXPECT_EQ(err("update_property", {{"propertyId", s}, {"input", update_of(s, {{"unitTypeCorrections", nullptr}})}}),
            "invalid args `input` for command `update_property`: invalid type: null, expected a sequence");
  // Taken before the update below, which succeeds and therefore changes the tables.
  EXPECT_EQ(snapshot(), before);
  // The stored currency sent back unchanged works on a property with history.
  auto kept = ok("update_property", {{"propertyId", h}, {"input", update_of(h, {{"notes", "ok"}})}});
  EXPECT_EQ(kept["notes"], "ok");
}

TEST_F(Properties, UpdateASinglePropertyRetypesItsActiveUnitOnly) {
  std::string s = create_id(single({{"name", "Maison"}}));
  // A single property cannot get a second unit through `create_unit`, so the archived one is
  // inserted directly. It has the property's old type, which makes a wrongly wide update visible.
  exec("INSERT INTO property_units (id, property_id, label, unit_type, archived_at, created_at, updated_at) VALUES "
       "('s-old', '" + s + "', 'Ancienne', 'apartment', " + kStamp + ", " + kStamp + ", " + kStamp + ")");
  // Corrections are meant for multi properties: on a single one the unknown id "whatever" raises
  // no error and "land" is not applied.
  auto p = ok("update_property",
              {{"propertyId", s},
               {"input", update_of(s, {{"name", " Maison bleue "}, {"propertyType", "villa"}, {"countryCode", "fr"},
                                       {"city", " Paris "}, {"currency", "EUR"}, {"addressLine2", "B2"},
                                       {"unitTypeCorrections", {{{"unitId", "whatever"}, {"unitType", "land"}}}}})}});
  EXPECT_EQ(p["name"], "Maison bleue");
  EXPECT_EQ(p["propertyType"], "villa");
  EXPECT_EQ(p["countryCode"], "FR");
  EXPECT_EQ(p["city"], "Paris");
  EXPECT_EQ(p["currency"], "EUR");
  EXPECT_EQ(p["addressLine2"], "B2");
  EXPECT_EQ(p["units"][0]["unitType"], "villa");
  // The unit is retyped within the same update, and with the same time, as its property.
  EXPECT_EQ(p["units"][0]["updatedAt"], p["updatedAt"]);
  // Archived units keep the type they had, even though the property's new type differs.
  EXPECT_EQ(p["archivedUnits"][0]["unitType"], "apartment");
  // Column 3 of an audit row is the payload. It holds the trimmed name, and the type change as
  // from and to; the other changed fields, such as city and currency, are not listed.
  EXPECT_EQ(audit("action = 'updated'")[0][3],
            R"({"name":"Maison bleue","propertyType":{"from":"apartment","to":"villa"}})");
}

TEST_F(Properties, UpdateAMultiPropertyAppliesItsCorrections) {
  std::string m = create_id(multi({"A", "B", "C"}));
  std::string a = unit(m, "A"), b = unit(m, "B");
  // "apartment_building" does not admit "room": both corrected units change, C keeps a type it no
  // longer allows, so the first call fails whole; correcting C as well succeeds.
  Json fix = {{{"unitId", b}, {"unitType", "studio"}}, {{"unitId", a}, {"unitType", "apartment"}}};
  EXPECT_EQ(err("update_property", {{"propertyId", m},
                                    {"input", update_of(m, {{"propertyType", "apartment_building"}, {"unitTypeCorrections", fix}})}}),
            "INVARIANT:UNIT_TYPE_NOT_ALLOWED:C");
  // The corrections to A and B were valid on their own, but the failure on C undoes them too:
  // three units are still rooms.
  EXPECT_EQ(count("SELECT count(*) FROM property_units WHERE unit_type = 'room'"), 3);
  fix.push_back({{"unitId", unit(m, "C")}, {"unitType", ""}});  // blank: the type's default
  auto p = ok("update_property", {{"propertyId", m},
                                  {"input", update_of(m, {{"propertyType", "apartment_building"}, {"unitTypeCorrections", fix}})}});
  // The answer lists units by label, whatever the order of the corrections.
  EXPECT_EQ(p["units"][0]["unitType"], "apartment");
  EXPECT_EQ(p["units"][1]["unitType"], "studio");
  EXPECT_EQ(p["units"][2]["unitType"], "apartment");
  // The event lists the unit changes in the order they were sent, B, A, C, and gives the type that
  // was applied: the blank sent for C appears as "apartment".
  EXPECT_EQ(audit("action = 'updated'")[0][3],
            R"({"name":"Cour Akpakpa","propertyType":{"from":"rental_house","to":"apartment_building"},"unitTypes":[)"
            R"({"from":"room","label":"B","to":"studio","unitId":")" + b + R"("},)"
            R"({"from":"room","label":"A","to":"apartment","unitId":")" + a + R"("},)"
            R"({"from":"room","label":"C","to":"apartment","unitId":")" + unit(m, "C") + R"("}]})");
  // A correction to the current type writes nothing and records nothing.
  std::string stamp = rows("SELECT updated_at FROM property_units WHERE id = '" + b + "'")[0][0];
  ok("update_property", {{"propertyId", m}, {"input", update_of(m, {{"unitTypeCorrections", {{{"unitId", b}, {"unitType", "studio"}}}}})}});
  // An unchanged `updated_at` shows that a correction to the same type does not write the unit
  // row, although the property itself was updated.
  EXPECT_EQ(rows("SELECT updated_at FROM property_units WHERE id = '" + b + "'")[0][0], stamp);
  // Neither the property type nor a unit type changed, so the second event carries the name alone.
  EXPECT_EQ(audit("action = 'updated'")[1][3], R"({"name":"Cour Akpakpa"})");
}

TEST_F(Properties, AnArchivedPropertyCanBeUpdatedAndStaysArchived) {
  std::string s = create_id(single());
  ok("archive_property", {{"propertyId", s}});
  // Unlike `create_unit`, this command finds archived properties. The currency may change because
  // the property has no history.
  auto p = ok("update_property", {{"propertyId", s}, {"input", update_of(s, {{"name", "Nouveau nom"}, {"currency", "EUR"}})}});
  EXPECT_EQ(p["name"], "Nouveau nom");
  EXPECT_EQ(p["currency"], "EUR");
  EXPECT_FALSE(p["archivedAt"].is_null());
}

// ---- archive, restore and delete a property -------------------------------------------------

TEST_F(Properties, ArchiveAndRestoreAProperty) {
  std::string m = create_id(multi({"A", "B", "C"}));
  std::string c = unit(m, "C");
  // The lease is given to the unit before that unit is archived by SQL, since `archive_unit`
  // refuses a unit with an active lease.
  lease("l1", c, "active");
  exec("UPDATE property_units SET archived_at = " + kStamp + " WHERE id = '" + c + "'");  // leased, then archived
  Json before = snapshot();
  // The search for active leases covers archived units as well: C is the leased one, and the
  // property is still refused.
  EXPECT_EQ(err("archive_property", {{"propertyId", m}}), "INVARIANT:cannot archive a property with active leases");
  EXPECT_EQ(err("archive_property", {{"propertyId", "nope"}}), "NOT_FOUND:property");
  // Restoring wants an archived property; an active one is answered as not found, the mirror of
  // archiving twice below.
  EXPECT_EQ(err("unarchive_property", {{"propertyId", m}}), "NOT_FOUND:property");
  EXPECT_EQ(snapshot(), before);
  // Ends the lease, the one obstacle, so the same call now succeeds.
  exec("UPDATE leases SET status = 'ended'");
  EXPECT_TRUE(ok("archive_property", {{"propertyId", m}}).is_null());
  EXPECT_EQ(err("archive_property", {{"propertyId", m}}), "NOT_FOUND:property");
  // The refused attempts before and after left no event behind; the one that succeeded wrote a
  // single row.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'archived' AND entity_type = 'property'"), 1);
  EXPECT_EQ(ok("list_properties").size(), 0u);
  auto p = ok("unarchive_property", {{"propertyId", m}});
  EXPECT_TRUE(p["archivedAt"].is_null());
  EXPECT_EQ(p["units"].size(), 2u);  // the unit archived on its own stays archived
  EXPECT_EQ(p["archivedUnits"][0]["id"], c);
  EXPECT_EQ(audit("entity_type = 'property' AND action <> 'created'"),
            Json::parse("[[\"property\",\"" + m + "\",\"archived\",\"{}\"],[\"property\",\"" + m +
                        "\",\"unarchived\",\"{}\"]]"));
}

TEST_F(Properties, DeleteIsRefusedByAnyHistory) {
  // `seed` receives both ids and uses the one its kind of history hangs on: a lease names a unit,
  // the other four name the property. The records are cancelled, reversed or voided where they can
  // be, so no status clears the history.
  struct Case {
    const char* what;
    std::function<void(const std::string& property, const std::string& unit)> seed;
  } cases[] = {
      {"cancelled lease", [&](auto&, auto& u) { lease("l", u, "cancelled"); }},
      {"cancelled charge", [&](auto& p, auto&) { charge("c", p, "cancelled"); }},
      {"reversed payment", [&](auto& p, auto&) { payment("y", p, "reversed"); }},
      {"voided expense", [&](auto& p, auto&) { expense("e", p); }},
      {"journal entry", [&](auto& p, auto&) { entry("j", p); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new property for each case, so the seeded records cannot add up. Its default unit bears
    // the property's name, which is how the next line finds the unit.
    std::string p = create_id(single({{"name", "Bien " + std::to_string(++n)}}));
    c.seed(p, unit(p, "Bien " + std::to_string(n)));
    Json before = snapshot();
    // History seeded on the unit, as with the lease, protects the whole property.
    EXPECT_EQ(err("delete_property", {{"propertyId", p}}), "INVARIANT:PROPERTY_HAS_HISTORY") << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
    // The currency is locked by the same history.
    EXPECT_EQ(err("update_property", {{"propertyId", p}, {"input", update_of(p, {{"currency", "EUR"}})}}),
              "INVARIANT:CURRENCY_LOCKED") << c.what;
  }
  EXPECT_EQ(err("delete_property", {{"propertyId", "nope"}}), "NOT_FOUND:property");
}

TEST_F(Properties, DeleteRemovesUnitsOwnershipsAndRegisterRows) {
  std::string m = create_id(multi({"A", "B", "C"}));
  ok("archive_unit", {{"unitId", unit(m, "C")}});
  // The three documents cover the ways a register row can be tied: to the property, to one of its
  // units alone, and to another property. The first two must go with the property and the third
  // must stay.
  document("d1", m);
  document("d2", "", unit(m, "C"));  // a row naming only an archived unit of the property
  std::string other = create_id(single({{"name", "Autre"}}));
  document("d3", other);
  // An archived property can be deleted without restoring it first.
  ok("archive_property", {{"propertyId", m}});
  EXPECT_EQ(ok("delete_property", {{"propertyId", m}}), Out::parse(R"({"deleted":true,"archived":false})"));
  EXPECT_EQ(count("SELECT count(*) FROM properties WHERE id = '" + m + "'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM property_units WHERE property_id = '" + m + "'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM property_ownerships WHERE property_id = '" + m + "'"), 0);
  EXPECT_EQ(rows("SELECT id FROM documents"), Json::parse(R"([["d3"]])"));
  auto events = audit("entity_type = 'property' AND entity_id = '" + m + "'");
  // The events outlive the property they describe: created, archived, deleted. The archiving of
  // unit C is recorded under the unit and is not counted here.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0][2], "created");
  EXPECT_EQ(events[2][2], "deleted");
  EXPECT_EQ(events[2][3], "{}");
}

// ---- update_unit ---------------------------------------------------------------------------

TEST_F(Properties, UpdateUnitRefusalsInTheirOrderWriteNothing) {
  std::string m = create_id(multi({"A", "B", "C"}, {{"propertyType", "office_building"},
                                                   {"units", {{{"label", "A"}}, {{"label", "B"}}, {{"label", "C"}}}}}));
  std::string a = unit(m, "A"), b = unit(m, "B"), c = unit(m, "C");
  ok("archive_unit", {{"unitId", c}});
  // B has an active lease, so a type error and a status error can be told apart on it: with both
  // wrong, the type is reported.
  lease("l1", b, "active");
  Json before = snapshot();
  // Label and rent are checked before the unit is looked up, so an unknown id with a negative rent
  // reports the rent, while an unknown id with a wrong type is not found. `create_unit` differs:
  // it looks up the property before it checks the label.
  struct Case {
    std::string id;
    Json input;
    std::string error;
  } cases[] = {
      {a, {{"label", "  "}, {"monthlyRentMinor", -1}}, "INVARIANT:REQUIRED:label"},
      {"nope", {{"label", "A"}, {"monthlyRentMinor", -1}}, "INVARIANT:NEGATIVE:monthlyRentMinor"},
      {"nope", {{"label", "A"}, {"unitType", "villa"}}, "NOT_FOUND:unit"},
      {c, {{"label", "C"}}, "NOT_FOUND:unit"},
      {b, {{"label", "B"}, {"unitType", "villa"}, {"occupancyStatus", "vacant"}}, "INVARIANT:UNIT_TYPE_NOT_ALLOWED"},
      {b, {{"label", "B"}, {"occupancyStatus", "vacant"}}, "INVARIANT:UNIT_OCCUPIED"},
      {a, {{"label", "A"}, {"occupancyStatus", "occupied"}}, "INVARIANT:STATUS_OCCUPIED_DERIVED"},
      {a, {{"label", "A"}, {"occupancyStatus", "Vacant"}}, "INVARIANT:UNIT_STATUS_UNKNOWN"},
      {a, {{"label", " C "}}, "CONFLICT:UNIT_LABEL|"},  // the archived unit's label
      {a, {{"label", "A"}, {"securityDepositMinor", -5}}, "INVALID:CHECK"},
      {a, {{"label", "A"}, {"surfaceM2", 0.0}}, "INVALID:CHECK"},
  };
  for (const auto& cs : cases) {
    std::string got = err("update_unit", {{"unitId", cs.id}, {"input", cs.input}});
    EXPECT_EQ(got.substr(0, cs.error.size()), cs.error) << cs.input.dump() << " gave " << got;
  }
  EXPECT_EQ(snapshot(), before);
  // Under an active lease "occupied" is confirmed, and an omitted status keeps the stored one.
  exec("UPDATE property_units SET occupancy_status = 'occupied' WHERE id = '" + b + "'");
  // "occupied" is refused on A, which has no lease, but accepted here, where an active lease
  // supports it; the spaces around it are trimmed.
  EXPECT_EQ(ok("update_unit", {{"unitId", b}, {"input", {{"label", "B"}, {"occupancyStatus", " occupied "}}}})["occupancyStatus"], "occupied");
  // A blank status counts as one that was not sent.
  EXPECT_EQ(ok("update_unit", {{"unitId", b}, {"input", {{"label", "B"}, {"occupancyStatus", " "}}}})["occupancyStatus"], "occupied");
}

TEST_F(Properties, UpdateUnitStoresWhatItIsGiven) {
  std::string m = create_id(multi({"A", "B"}));
  std::string a = unit(m, "A");
  // Fills rent, deposit and surface so that the next call can show what happens to a value that is
  // left out.
  ok("update_unit", {{"unitId", a}, {"input", {{"label", "A"}, {"monthlyRentMinor", 5}, {"securityDepositMinor", 9}, {"surfaceM2", 20}}}});
  auto u = ok("update_unit", {{"unitId", a}, {"input", {{"label", " A1 "}, {"monthlyRentMinor", 0}, {"unitType", "studio"},
                                                         {"occupancyStatus", "unavailable"}}}});
  EXPECT_EQ(u["label"], "A1");
  EXPECT_EQ(u["unitType"], "studio");
  EXPECT_EQ(u["occupancyStatus"], "unavailable");
  EXPECT_EQ(u["monthlyRentMinor"], 0);
  // An omitted deposit falls back to 0 and an omitted surface to null: these fields are replaced
  // rather than merged. A caller must send them back to keep them.
  EXPECT_EQ(u["securityDepositMinor"], 0);
  EXPECT_TRUE(u["surfaceM2"].is_null());
  EXPECT_EQ(u["hasHistory"], false);
  // With the label alone, the rent is cleared as well, but type and status keep their stored
  // values. These two fields are the ones that survive omission.
  u = ok("update_unit", {{"unitId", a}, {"input", {{"label", "A1"}}}});
  EXPECT_TRUE(u["monthlyRentMinor"].is_null());
  EXPECT_EQ(u["unitType"], "studio");      // absent: the current type
  EXPECT_EQ(u["occupancyStatus"], "unavailable");
  EXPECT_EQ(audit("entity_type = 'unit' AND action = 'updated'")[1][3], R"({"label":"A1"})");
  // On a single "villa" another type is ignored; a unit of an archived property stays editable.
  std::string v = create_id(single({{"name", "Villa"}, {"propertyType", "villa"}}));
  ok("archive_property", {{"propertyId", v}});
  // The unit of a single property follows the property's type, so "studio" is passed over without
  // an error.
  EXPECT_EQ(ok("update_unit", {{"unitId", unit(v, "Villa")}, {"input", {{"label", "Villa"}, {"unitType", "studio"}}}})["unitType"], "villa");
}

// ---- delete, archive and restore a unit ------------------------------------------------------

TEST_F(Properties, DeleteUnitRefusalsThenRemoval) {
  std::string s = create_id(single({{"name", "Seul"}}));
  std::string two = create_id(multi({"A", "B"}, {{"name", "Deux"}}));
  std::string three = create_id(multi({"A", "B", "C"}, {{"name", "Trois"}}));
  lease("l1", unit(two, "A"), "cancelled");
  // Archiving C leaves two active units in `three`, the minimum for a multi property, so removing
  // one more must be refused.
  ok("archive_unit", {{"unitId", unit(three, "C")}});
  Json before = snapshot();
  // History is checked before the number of units left: A of `two` fails both tests and reports
  // its history, while B, without history, reports the removal rule.
  struct Case {
    std::string id, error;
  } cases[] = {
      {"nope", "NOT_FOUND:unit"},
      {unit(three, "C"), "NOT_FOUND:unit"},
      {unit(two, "A"), "INVARIANT:UNIT_HAS_HISTORY"},  // before the removal rule
      {unit(two, "B"), "INVARIANT:UNIT_REMOVAL_BREAKS_MULTI"},
      {unit(s, "Seul"), "INVARIANT:LAST_UNIT"},
      {unit(three, "A"), "INVARIANT:UNIT_REMOVAL_BREAKS_MULTI"},  // archived units do not count
  };
  for (const auto& c : cases) EXPECT_EQ(err("delete_unit", {{"unitId", c.id}}), c.error) << c.id;
  EXPECT_EQ(snapshot(), before);
  // Each kind of unit history refuses the delete.
  std::string four = create_id(multi({"A", "B", "C", "D", "E", "F"}, {{"name", "Six"}}));
  // Six units keep the removal rule out of the way: deleting any one would leave five, so the
  // refusals can come only from the history. Each of A to D carries one kind.
  charge("c1", four, "cancelled", unit(four, "A"));
  payment("y1", four, "reversed", unit(four, "B"));
  expense("e1", four, unit(four, "C"));
  // The entry names no property, so the unit's history is found through the journal line alone.
  entry("j1", "", unit(four, "D"));
  for (const char* label : {"A", "B", "C", "D"})
    EXPECT_EQ(err("delete_unit", {{"unitId", unit(four, label)}}), "INVARIANT:UNIT_HAS_HISTORY") << label;

  // Restoring C brings `three` back to three active units, which leaves room to delete B.
  ok("unarchive_unit", {{"unitId", unit(three, "C")}});
  std::string gone = unit(three, "B");
  document("d1", "", gone);
  document("d2", three);
  EXPECT_EQ(ok("delete_unit", {{"unitId", gone}}), Out::parse(R"({"deleted":true,"archived":false})"));
  EXPECT_EQ(count("SELECT count(*) FROM property_units WHERE property_id = '" + three + "'"), 2);
  // The document tied to the deleted unit is gone, while the one tied to the property stays
  // because the property does.
  EXPECT_EQ(rows("SELECT id FROM documents"), Json::parse(R"([["d2"]])"));
  // The event carries the label and the property's id, which can no longer be read from the
  // deleted row.
  EXPECT_EQ(audit("entity_type = 'unit' AND action = 'deleted'"),
            Json::parse("[[\"unit\",\"" + gone + R"(","deleted","{\"label\":\"B\",\"propertyId\":\")" + three + "\\\"}\"]]"));
}

TEST_F(Properties, ArchiveUnitRefusalsThenArchive) {
  std::string s = create_id(single({{"name", "Seul"}}));
  std::string two = create_id(multi({"A", "B"}, {{"name", "Deux"}}));
  std::string three = create_id(multi({"A", "B", "C"}, {{"name", "Trois"}}));
  // The lone unit of `s` breaks two rules, an active lease and being the last unit. Ending the
  // lease further down brings out the second, which proves the order of the checks.
  lease("l1", unit(s, "Seul"), "active");
  lease("l2", unit(three, "A"), "cancelled");
  Json before = snapshot();
  struct Case {
    std::string id, error;
  } cases[] = {
      {"nope", "NOT_FOUND:unit"},
      {unit(s, "Seul"), "INVARIANT:UNIT_HAS_ACTIVE_LEASE"},  // even though it is the last unit
      {unit(two, "A"), "INVARIANT:UNIT_REMOVAL_BREAKS_MULTI"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("archive_unit", {{"unitId", c.id}}), c.error) << c.id;
  exec("UPDATE leases SET status = 'ended' WHERE id = 'l1'");
  EXPECT_EQ(err("archive_unit", {{"unitId", unit(s, "Seul")}}), "INVARIANT:LAST_UNIT");
  // The change made to the lease in between does not disturb this comparison, since `leases` is
  // not in the snapshot.
  EXPECT_EQ(snapshot(), before);
  // A unit whose only history is a cancelled lease can be archived: one of three.
  std::string a = unit(three, "A");
  auto u = ok("archive_unit", {{"unitId", a}});
  EXPECT_FALSE(u["archivedAt"].is_null());
  // Archiving also counts as an update and writes the same time to both fields.
  EXPECT_EQ(u["archivedAt"], u["updatedAt"]);
  // The flag stays false with a cancelled lease, yet `delete_unit` refuses a unit for such a
  // lease. A false flag is therefore no promise that a delete will pass.
  EXPECT_EQ(u["hasHistory"], false);
  EXPECT_EQ(err("archive_unit", {{"unitId", a}}), "NOT_FOUND:unit");
  EXPECT_EQ(audit("entity_type = 'unit' AND action = 'archived'"),
            Json::parse("[[\"unit\",\"" + a + R"(","archived","{\"label\":\"A\",\"propertyId\":\")" + three + "\\\"}\"]]"));
}

TEST_F(Properties, UnarchiveUnitRefusalsThenRestore) {
  std::string s = create_id(single({{"name", "Seul"}}));
  // The second unit of a single property has to come from SQL. Restoring it would give the
  // property two active units, which its category forbids.
  exec("INSERT INTO property_units (id, property_id, label, unit_type, archived_at, created_at, updated_at) VALUES "
       "('s-2', '" + s + "', 'Deux', 'apartment', " + kStamp + ", " + kStamp + ", " + kStamp + ")");
  std::string three = create_id(multi({"A", "B", "C"}, {{"name", "Trois"}}));
  std::string gone = create_id(multi({"A", "B", "C"}, {{"name", "Parti"}}));
  ok("archive_unit", {{"unitId", unit(gone, "C")}});
  ok("archive_property", {{"propertyId", gone}});
  ok("archive_unit", {{"unitId", unit(three, "C")}});
  Json before = snapshot();
  // The third case names a unit that is archived, but so is its property, and the error speaks of
  // the property: that one has to be restored first.
  struct Case {
    std::string id, error;
  } cases[] = {
      {"nope", "NOT_FOUND:unit"},
      {unit(three, "A"), "NOT_FOUND:unit"},  // not archived
      {unit(gone, "C"), "NOT_FOUND:property"},
      {"s-2", "INVARIANT:SINGLE_UNIT_TYPE"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("unarchive_unit", {{"unitId", c.id}}), c.error) << c.id;
  EXPECT_EQ(snapshot(), before);
  auto u = ok("unarchive_unit", {{"unitId", unit(three, "C")}});
  EXPECT_TRUE(u["archivedAt"].is_null());
  // One event after four refusals and one success: a refused restore records nothing.
  EXPECT_EQ(audit("entity_type = 'unit' AND action = 'unarchived'").size(), 1u);
}

// ---- a failed audit write ------------------------------------------------------------------

TEST_F(Properties, AFailedAuditWriteLeavesEveryTableAsItWas) {
  // The properties are prepared so that each call below would succeed by itself: `m` keeps three
  // active units, so one may leave; `old` and unit D are archived, ready to be restored; `bare`
  // has no history and one document to lose.
  std::string s = create_id(single({{"name", "Seul"}}));
  std::string m = create_id(multi({"A", "B", "C", "D"}));
  std::string bare = create_id(single({{"name", "Vide"}}));
  std::string old = create_id(single({{"name", "Ancien"}}));
  ok("archive_property", {{"propertyId", old}});
  ok("archive_unit", {{"unitId", unit(m, "D")}});
  document("d1", bare);
  // From here on each insert of an audit event fails. It must come after the preparation, whose
  // commands write events themselves. ABORT undoes just the failing insert and leaves an open
  // transaction standing, so the command has to roll back its own earlier writes.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  Json before = snapshot();
  // The ten writing commands. Several use the same property or unit, such as A, which is updated
  // and then deleted; this works because no call leaves a change behind.
  std::pair<const char*, Json> calls[] = {
      {"create_property", {{"input", multi({"X", "Y"}, {{"name", "Neuf"}})}}},
      {"create_unit", {{"propertyId", m}, {"input", {{"label", "E"}}}}},
      {"update_property", {{"propertyId", s}, {"input", update_of(s, {{"name", "Autre"}, {"propertyType", "villa"}})}}},
      {"archive_property", {{"propertyId", s}}},
      {"unarchive_property", {{"propertyId", old}}},
      {"delete_property", {{"propertyId", bare}}},
      {"update_unit", {{"unitId", unit(m, "A")}, {"input", {{"label", "A2"}}}}},
      {"delete_unit", {{"unitId", unit(m, "A")}}},
      {"archive_unit", {{"unitId", unit(m, "B")}}},
      {"unarchive_unit", {{"unitId", unit(m, "D")}}},
  };
  for (const auto& [name, args] : calls) {
    EXPECT_EQ(err(name, args), "SQLITE|audit down") << name;
    // Compared after each call rather than once at the end, so the command that left something
    // behind is named.
    EXPECT_EQ(snapshot(), before) << name;
  }
}

}  // namespace
