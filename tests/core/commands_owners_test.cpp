// create_owner, update_owner, archive_owner, property_ownerships and end_mandate.
#include "commands_fixture.h"

using namespace qm::testing;

namespace {

// Drives the owner, ownership period and mandate commands and checks their answers, refusals and
// audit events. The set-up saves an organization and enters the manager profile, which
// create_owner and end_mandate require; tests of other profiles switch with set_profile() partway
// through. MandateCommands builds on this with an owner and an open mandate. Inputs with several
// faults at once are used to pin the order of the checks. The last test makes audit inserts fail,
// to show that a command's writes and its event stand or fall together.
class OwnerCommands : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // The organization comes first because the profile is stored in its row.
    save_org();
    set_profile("manager");
  }
  Out create(Json in) { return ok("create_owner", {{"input", in}}); }
  // Goes through the command and not SQL, so an owner made this way also leaves a 'created' event,
  // which the audit counts have to allow for.
  std::string create_id(Json in) { return create(std::move(in))["id"]; }
};

TEST_F(OwnerCommands, CreateStoresTrimmedValuesAndAnswersTheOwner) {
  auto o = create({{"kind", "person"},
                   {"name", "  Koffi "},
                   {"firstName", " Awa "},
                   {"legalForm", "SARL"},
                   {"email", "  "},
                   {"countryCode", " bj "},
                   {"notes", ""}});
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "name", "firstName", "legalForm", "registrationId", "email",
                                            "phone", "addressLine1", "addressLine2", "city", "countryCode", "notes",
                                            "isSelf", "createdAt", "updatedAt", "archivedAt", "displayName",
                                            "propertyCount"}));
  EXPECT_EQ(o["name"], "Koffi");
  EXPECT_EQ(o["firstName"], "Awa");
  // A person is shown as first name then name, and the legal form sent with it does not appear. A
  // company is shown with its legal form in brackets, see "Acme (SARL)" below.
  EXPECT_EQ(o["displayName"], "Awa Koffi");
  // " bj " is trimmed and raised to upper case here, whereas save_organization refuses a country
  // code with a space around it.
  EXPECT_EQ(o["countryCode"], "BJ");
  EXPECT_TRUE(o["email"].is_null());
  EXPECT_TRUE(o["notes"].is_null());
  EXPECT_EQ(o["isSelf"], false);
  EXPECT_EQ(o["createdAt"], o["updatedAt"]);
  EXPECT_TRUE(o["archivedAt"].is_null());
  EXPECT_EQ(o["propertyCount"], 0);
  // The event carries the display name, not the bare name. It is the sole owner event although the
  // self owner's row exists too, since save_organization records no event for that row.
  EXPECT_EQ(audit("entity_type = 'owner'"),
            Json::parse("[[\"owner\",\"" + o["id"].get<std::string>() +
                        R"(","created","{\"kind\":\"person\",\"name\":\"Awa Koffi\"}"]])"));
  EXPECT_EQ(create({{"kind", "company"}, {"name", "Acme"}, {"legalForm", " SARL "}})["displayName"], "Acme (SARL)");
}

TEST_F(OwnerCommands, CreateRefusalsInTheirOrder) {
  // "é" takes two bytes in UTF-8, so this name is 120 characters but 240 bytes. Its acceptance
  // below shows that the limit counts characters; adding one "e" makes 121, which is refused.
  std::string accented;
  for (int i = 0; i < 120; ++i) accented += "é";
  EXPECT_EQ(create({{"kind", "person"}, {"name", accented}})["name"], accented);
  // Taken after the accepted create, so it includes that owner and the self owner. The single
  // 'created' event checked at the end belongs to the same create.
  int64_t owners_before = count("SELECT count(*) FROM owners");
  // The first case has a bad kind and an empty name and expects the kind error, so kind is checked
  // first. Kind is matched exactly, without trimming or case folding. The last two cases fail
  // while the input is decoded, before any value is checked.
  struct Case {
    Json input;
    std::string error;
  } cases[] = {
      {{{"kind", "Person"}, {"name", ""}}, "INVARIANT:UNKNOWN_VALUE:kind"},
      {{{"kind", " person"}, {"name", "A"}}, "INVARIANT:UNKNOWN_VALUE:kind"},
      {{{"kind", "company"}, {"name", "  "}}, "INVARIANT:REQUIRED:name"},
      {{{"kind", "company"}, {"name", accented + "e"}}, "INVARIANT:OUT_OF_RANGE:name"},
      {{{"kind", "company"}, {"name", "Acme"}, {"countryCode", "BEN"}}, "INVARIANT:UNKNOWN_VALUE:countryCode"},
      {{{"kind", "company"}}, "invalid args `input` for command `create_owner`: missing field `name`"},
      {{{"kind", 1}, {"name", "x"}},
       "invalid args `input` for command `create_owner`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("create_owner", {{"input", c.input}}), c.error) << c.input.dump();
  EXPECT_EQ(count("SELECT count(*) FROM owners"), owners_before);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'owner'"), 1);
}

TEST_F(OwnerCommands, CreateOutsideTheManagerProfileOrWithoutOrganization) {
  set_profile("owner");
  // Kind and name are both bad in these calls, so the answers give the order of the earlier gates:
  // database open, organization present, manager profile, then the values.
  EXPECT_EQ(err("create_owner", {{"input", {{"kind", "bad"}, {"name", ""}}}}), "INVARIANT:PROFILE_MANAGER_REQUIRED");
  exec("DELETE FROM owners; DELETE FROM organizations;");
  EXPECT_EQ(err("create_owner", {{"input", {{"kind", "bad"}, {"name", ""}}}}), "NOT_FOUND:organization");
  close_db();
  EXPECT_EQ(err("create_owner", {{"input", {{"kind", "bad"}, {"name", ""}}}}), "LOCKED");
  // Still reported with the database closed, so a required argument that was not sent is noticed
  // even before LOCKED.
  EXPECT_EQ(err("create_owner"),
            "invalid args `input` for command `create_owner`: command create_owner missing required key input");
}

TEST_F(OwnerCommands, UpdateRecordsTheChangedFieldsOnly) {
  std::string id = create_id({{"kind", "person"}, {"name", "Koffi"}, {"firstName", "Awa"}});
  exec("UPDATE owners SET updated_at = 'before' WHERE id = '" + id + "'");
  // "Koffi  " trims to the stored name, so the comparison finds no change: updated_at is renewed
  // but no event is written.
  auto same = ok("update_owner", {{"id", id}, {"input", {{"kind", "person"}, {"name", "Koffi  "}, {"firstName", "Awa"}}}});
  EXPECT_NE(same["updatedAt"], "before");
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'updated' AND entity_type = 'owner'"), 0);

  // The first name is left out, and that clears it: an update replaces the whole set of fields
  // instead of merging into it.
  auto changed = ok("update_owner", {{"id", id},
                                     {"input", {{"kind", "person"}, {"name", "Koffi"}, {"email", "awa@x.bj"}}}});
  EXPECT_EQ(changed["displayName"], "Koffi");
  EXPECT_EQ(changed["email"], "awa@x.bj");
  // Unchanged fields such as kind are not listed. The name beside the changes is the display name
  // after the update, "Koffi" and no longer "Awa Koffi".
  EXPECT_EQ(audit("action = 'updated' AND entity_type = 'owner'")[0][3],
            R"({"changes":[{"field":"firstName","from":"Awa","to":null},{"field":"email","from":null,"to":"awa@x.bj"}],"name":"Koffi"})");
}

TEST_F(OwnerCommands, UpdateGuardsOnlyTheSelfOwner) {
  std::string id = create_id({{"kind", "person"}, {"name", "Koffi"}});
  exec("UPDATE owners SET archived_at = 'then' WHERE id = '" + id + "'");
  set_profile("owner");
  // An archived third party can be updated outside the manager profile, and the update neither
  // clears nor renews its archive mark.
  auto archived = ok("update_owner", {{"id", id}, {"input", {{"kind", "company"}, {"name", "Koffi"}}}});
  EXPECT_EQ(archived["archivedAt"], "then");
  // The kind is bad too, so the profile is checked before the values when the target is the self
  // owner.
  EXPECT_EQ(err("update_owner", {{"id", self_owner_id()}, {"input", {{"kind", "x"}, {"name", "Moi"}}}}),
            "INVARIANT:PROFILE_MANAGER_REQUIRED");
  EXPECT_EQ(err("update_owner", {{"id", "nobody"}, {"input", {{"kind", "person"}, {"name", "X"}}}}), "NOT_FOUND:owner");
  EXPECT_EQ(err("update_owner", {{"id", id}, {"input", {{"kind", "person"}, {"name", "X"}, {"countryCode", "BEN"}}}}),
            "INVARIANT:UNKNOWN_VALUE:countryCode");
  EXPECT_EQ(err("update_owner", {{"input", {{"kind", "person"}, {"name", "X"}}}}),
            "invalid args `id` for command `update_owner`: command update_owner missing required key id");
}

TEST_F(OwnerCommands, ArchiveRefusesTheSelfOwnerAndHolders) {
  EXPECT_EQ(err("archive_owner", {{"id", self_owner_id()}}), "INVARIANT:OWNER_IS_SELF");
  std::string id = create_id({{"kind", "person"}, {"name", "Koffi"}});
  add_property("p1", "Villa", id);
  add_property("p2", "Studio", id);
  // The archived property still counts below, giving 2. This differs from leaving the manager
  // profile, where holdings in archived properties are ignored.
  exec("UPDATE properties SET archived_at = 'x' WHERE id = 'p2'");
  EXPECT_EQ(err("archive_owner", {{"id", id}}), "INVARIANT:OWNER_HAS_PROPERTIES:2");
  EXPECT_EQ(err("archive_owner", {{"id", "nobody"}}), "NOT_FOUND:owner");
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'archived'"), 0);
}

TEST_F(OwnerCommands, ArchivingTwiceKeepsTheFirstMarkAndOneEvent) {
  std::string id = create_id({{"kind", "company"}, {"name", "Kora"}, {"legalForm", "SA"}});
  set_profile("owner");  // archiving works under every profile
  auto first = ok("archive_owner", {{"id", id}});
  EXPECT_FALSE(first["archivedAt"].is_null());
  EXPECT_EQ(first["archivedAt"], first["updatedAt"]);
  // The second call succeeds and answers the stored mark instead of refusing, so repeating the
  // command is harmless and adds no event.
  auto second = ok("archive_owner", {{"id", id}});
  EXPECT_EQ(second["archivedAt"], first["archivedAt"]);
  EXPECT_EQ(audit("action = 'archived'"),
            Json::parse("[[\"owner\",\"" + id + R"(","archived","{\"name\":\"Kora (SA)\"}"]])"));
}

// ---- ownership periods and mandates -----------------------------------------------------------

TEST_F(OwnerCommands, OwnershipPeriodsOriginFirstWithDisplayNames) {
  // An unknown property gives an empty list, not a NOT_FOUND refusal.
  EXPECT_EQ(ok("property_ownerships", {{"propertyId", "nothing"}}), Out::array());
  std::string a = create_id({{"kind", "company"}, {"name", "Kora"}, {"legalForm", "SARL"}});
  std::string b = create_id({{"kind", "person"}, {"name", "Ade"}, {"firstName", "Koffi"}});
  // The empty owner id seeds the property without an ownership period; the size of 3 checked below
  // is made up of the rows inserted next.
  add_property("p1", "Villa", "");
  // The rows go in as o3, o1, o2, so the expected order o1, o2, o3 cannot be insertion order. It
  // comes from the start date, with the open start (null) first.
  exec("INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at) VALUES "
       "('o3', 'p1', '" + self_owner_id() + "', '2026-07-01', NULL, 'x'), "
       "('o1', 'p1', '" + a + "', NULL, '2026-03-31', 'x'), "
       "('o2', 'p1', '" + b + "', '2026-04-01', '2026-06-30', 'x')");
  auto list = ok("property_ownerships", {{"propertyId", "p1"}});
  ASSERT_EQ(list.size(), 3u);
  // The delimiter J is needed because the text contains )" after SARL, which would end a plain raw
  // string too early.
  EXPECT_EQ(list[0].dump(), R"({"id":"o1","propertyId":"p1","ownerId":")" + a +
                                R"J(","ownerName":"Kora (SARL)","startsOn":null,"endsOn":"2026-03-31"})J");
  EXPECT_EQ(list[1]["ownerName"], "Koffi Ade");
  EXPECT_EQ(list[2]["ownerName"], "Agence Sud");
  EXPECT_TRUE(list[2]["endsOn"].is_null());
  set_profile("owner");
  EXPECT_EQ(ok("property_ownerships", {{"propertyId", "p1"}}).size(), 3u);
}

// Adds a third-party owner and mandate m1, which starts on 2026-01-10 and has no end. The mandate
// is inserted by SQL with the stamp 'c', so an untouched createdAt can be told from a renewed
// updatedAt.
class MandateCommands : public OwnerCommands {
 protected:
  // Id of the owner under mandate m1; the closings that limit its end date are inserted for this
  // owner.
  std::string owner;
  void SetUp() override {
    OwnerCommands::SetUp();
    owner = create_id({{"kind", "person"}, {"name", "Ade"}});
    exec("INSERT INTO management_mandates (id, owner_id, reference, starts_on, fee_basis_points, created_at, updated_at) "
         "VALUES ('m1', '" + owner + "', NULL, '2026-01-10', 800, 'c', 'c')");
  }
  // Folds both outcomes into one string, "ok" or the refusal's text, so that success and failure
  // are compared in the same way.
  std::string end(const std::string& date) {
    auto a = call("end_mandate", {{"id", "m1"}, {"endsOn", date}});
    return a ? std::string("ok") : a.error();
  }
};

TEST_F(MandateCommands, RefusalsInTheirOrder) {
  // Both the id and the date are bad, so the mandate is looked up before the date is parsed.
  EXPECT_EQ(err("end_mandate", {{"id", "nope"}, {"endsOn", "bad"}}), "NOT_FOUND:mandate");
  EXPECT_EQ(end("2026-02-30"), "INVARIANT:INVALID_DATE:endsOn");
  // One day before the mandate's start. Ending on the start day itself is accepted, as the next
  // test shows.
  EXPECT_EQ(end("2026-01-09"), "INVARIANT:ENDS_BEFORE_START:endsOn");
  exec("INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at) VALUES "
       "('c1', '" + owner + "', 'XOF', '2026-01-01', '2026-03-31', 'x'), "
       "('c2', '" + owner + "', 'EUR', '2026-04-01', '2026-06-30', 'x')");
  // A cancelled closing that runs to 2026-09-30. It must not count, or the end on 2026-06-30
  // accepted below would be refused.
  exec("INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at, cancelled_at) VALUES "
       "('c3', '" + owner + "', 'XOF', '2026-07-01', '2026-09-30', 'x', 'y')");
  // The limit is the latest period end among closings not cancelled, whatever their currency: the
  // EUR one on 2026-06-30, not the XOF one on 2026-03-31. The error carries that date, and ending
  // on exactly that day is accepted.
  EXPECT_EQ(end("2026-06-29"), "INVARIANT:MANDATE_IN_CLOSED_PERIOD:endsOn|2026-06-30");
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'mandate'"), 0);
  EXPECT_EQ(end("2026-6-30"), "ok");
  set_profile("owner");
  EXPECT_EQ(err("end_mandate", {{"id", "nope"}, {"endsOn", "bad"}}), "INVARIANT:PROFILE_MANAGER_REQUIRED");
  close_db();
  EXPECT_EQ(err("end_mandate", {{"id", "m1"}, {"endsOn", "bad"}}), "LOCKED");
  EXPECT_EQ(err("end_mandate", {{"id", "m1"}}),
            "invalid args `endsOn` for command `end_mandate`: command end_mandate missing required key endsOn");
}

TEST_F(MandateCommands, EndingStoresTheCanonicalDateAndAuditsEachTime) {
  auto m = ok("end_mandate", {{"id", "m1"}, {"endsOn", "2026-1-10"}});
  // feeBase and reportingFrequency were left out of the insert and still come back filled.
  // updatedAt is copied from the answer into the expected text, so its value is not checked here.
  EXPECT_EQ(m.dump(), R"({"id":"m1","ownerId":")" + owner + R"(","reference":null,"signedOn":null,"startsOn":"2026-01-10","endsOn":"2026-01-10","feeBasisPoints":800,"feeBase":"collected_excluding_deposits","reportingFrequency":"monthly","notes":null,"createdAt":"c","updatedAt":")" +
                          m["updatedAt"].get<std::string>() + "\"}");
  // A mandate that already has an end can be given a later one, and this is recorded as a second
  // event.
  ok("end_mandate", {{"id", "m1"}, {"endsOn", "2027-01-01"}});
  auto events = audit("entity_type = 'mandate'");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0][3], R"({"endsOn":"2026-01-10","owner":"Ade","reference":null})");
  EXPECT_EQ(events[1][3], R"({"endsOn":"2027-01-01","owner":"Ade","reference":null})");
}

TEST_F(OwnerCommands, AFailedAuditWriteLeavesNothingOfTheCommand) {
  std::string id = create_id({{"kind", "person"}, {"name", "Ade"}});
  add_property("p1", "Villa", self_owner_id());
  exec("INSERT INTO management_mandates (id, owner_id, starts_on, fee_basis_points, created_at, updated_at) "
       "VALUES ('m1', '" + id + "', '2026-01-01', 800, 'c', 'c')");
  // Covers the tables these calls would write plus the number of events. Owners are sorted by id
  // so that two snapshots can be compared as they stand.
  auto snapshot = [&] {
    return Json::array({rows("SELECT * FROM organizations"), rows("SELECT * FROM owners ORDER BY id"),
                        rows("SELECT * FROM management_mandates"), rows("SELECT * FROM properties"),
                        rows("SELECT count(*) FROM audit_events")});
  };
  // RAISE(ABORT) undoes just the failing insert and leaves earlier statements of the transaction
  // in place. An unchanged snapshot therefore shows that the command itself rolled back the rest.
  // A temp trigger belongs to one connection, so the commands have to run on the one exec() uses.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  Json before = snapshot();
  // Each input has to be valid and bring a real change. An update_owner with the stored values,
  // for example, writes no event, so it would succeed and the check below would fail.
  std::pair<const char*, Json> calls[] = {
      {"save_organization", {{"input", {{"name", "Autre nom"}, {"countryCode", "BJ"}, {"reportingCurrency", "XOF"},
                                        {"accountingStandard", "SYSCOHADA"}}}}},
      {"set_usage_profile", {{"input", {{"usageProfile", "manager"}, {"managementVatBasisPoints", 100}}}}},
      {"create_owner", {{"input", {{"kind", "person"}, {"name", "Neuf"}}}}},
      {"update_owner", {{"id", id}, {"input", {{"kind", "company"}, {"name", "Ade"}}}}},
      {"archive_owner", {{"id", id}}},
      {"end_mandate", {{"id", "m1"}, {"endsOn", "2026-05-01"}}},
      {"update_property_patrimony", {{"propertyId", "p1"}, {"input", {{"worksMinor", 10}}}}},
  };
  for (const auto& [name, args] : calls) {
    EXPECT_EQ(err(name, args), "SQLITE|audit down") << name;
    EXPECT_EQ(snapshot(), before) << name;
  }
}

}  // namespace
