// create_tenant, update_tenant, delete_tenant, list_tenants and update_tenant_details.
#include "commands_fixture.h"
#include "tenants/tenants.h"

using namespace qm::testing;

namespace {

// Drives the tenant commands from creation to deletion and compares answers, rows and events.
// Identity and contacts go through create_tenant and update_tenant, while the profession,
// guarantor and document details have their own command with its own rules, so the two groups are
// tested apart. Deletion depends on a tenant's history, for which leases and payments are seeded
// by SQL. Refusals are checked against row snapshots to show that nothing was written, and the
// last test makes audit inserts fail to show that a command leaves nothing behind.
class TenantCommands : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // Tenants belong to an organization, and create_tenant answers NOT_FOUND:organization without
    // one.
    save_org();
  }
  Out create(Json in) { return ok("create_tenant", {{"input", in}}); }
  // Merges the extra fields into the two names. Like create(), it goes through the command, so
  // each tenant made here also adds a 'created' event.
  std::string create_id(const std::string& last, const std::string& first, Json more = Json::object()) {
    Json in = {{"lastName", last}, {"firstName", first}};
    in.update(more);
    return create(in)["id"];
  }
  // A lease of the tenant on a unit of a property seeded for it.
  void add_lease(const std::string& id, const std::string& tenant, const std::string& status) {
    // The property is seeded on the first call and reused later, so one test can add several
    // leases. The lease is placed on unit 'pl-A', which this helper expects add_property() to have
    // made.
    if (count("SELECT count(*) FROM properties WHERE id = 'pl'") == 0) add_property("pl", "Villa", self_owner_id());
    exec("INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, "
         "charge_tracking_starts_on, created_at, updated_at) VALUES ('" + id + "', 'pl-A', '" + tenant + "', '" +
         status + "', '2026-01-01', 100000, '2026-01-01', 'c', 'c')");
  }
  // Reads the detail columns directly, so a test can check what was stored and not just what was
  // answered. It takes the first row, so the tenant must exist.
  Json details_of(const std::string& id) {
    return rows("SELECT profession, employer, emergency_contact_name, emergency_contact_phone, "
                "emergency_contact_relation, guarantor_name, guarantor_phone, guarantor_address, id_document_type, "
                "id_document_number FROM tenants WHERE id = '" + id + "'")[0];
  }
};

TEST_F(TenantCommands, CreateNormalisesContactsAndAnswersTheTwentyKeys) {
  // The first name starts with a no-break space, which a trim limited to ASCII blanks would leave
  // in place. "+2299700" has seven digits, the shortest number accepted; "+229970" with six is
  // among the refusals below.
  auto t = create({{"lastName", "  Koffi "},
                   {"firstName", "\u00a0Awa"},
                   {"email", "  Awa.KOFFI@Exemple.BJ "},
                   {"phoneE164", "+2299700"},
                   {"notes", "  garder  "}});
  std::vector<std::string> keys;
  for (auto it = t.begin(); it != t.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "organizationId", "lastName", "firstName", "email", "phoneE164", "notes", "createdAt",
                      "updatedAt", "archivedAt", "profession", "employer", "emergencyContactName",
                      "emergencyContactPhone", "emergencyContactRelation", "guarantorName", "guarantorPhone",
                      "guarantorAddress", "idDocumentType", "idDocumentNumber"}));
  EXPECT_EQ(t["organizationId"], org_id());
  EXPECT_EQ(t["lastName"], "Koffi");
  EXPECT_EQ(t["firstName"], "Awa");
  EXPECT_EQ(t["email"], "awa.koffi@exemple.bj");
  EXPECT_EQ(t["phoneE164"], "+2299700");
  // Unlike the names and the email, the notes are stored as typed, outer spaces included.
  EXPECT_EQ(t["notes"], "  garder  ");
  EXPECT_EQ(t["createdAt"], t["updatedAt"]);
  EXPECT_TRUE(t["archivedAt"].is_null());
  EXPECT_TRUE(t["profession"].is_null());
  // The event says that a tenant was created but carries no details, so neither the names nor the
  // contacts are copied into the audit table.
  EXPECT_EQ(audit("entity_type = 'tenant'"),
            Json::parse(R"([["tenant",")" + t["id"].get<std::string>() + R"(","created","{}"]])"));

  // Full Unicode lower case; blank contacts are none; empty notes stay an empty text.
  auto u = create({{"lastName", "B"}, {"firstName", "C"}, {"email", "ÉLODIE.İ@ÇA.FR"}, {"phoneE164", ""}, {"notes", ""}});
  // "İ" becomes two code points, "i" and the combining dot U+0307. Lowering just the ASCII letters
  // would have left "É", "İ" and "Ç" as they were.
  EXPECT_EQ(u["email"], "élodie.i\u0307@ça.fr");
  EXPECT_TRUE(u["phoneE164"].is_null());
  EXPECT_EQ(u["notes"], "");
  auto v = create({{"lastName", "D"}, {"firstName", "E"}, {"email", "   "}, {"notes", nullptr}});
  EXPECT_TRUE(v["email"].is_null());
  EXPECT_TRUE(v["notes"].is_null());
  create({{"lastName", "F"}, {"firstName", "G"}});
  // The two are the tenants D and F. Several tenants can be without contacts at once, so the
  // uniqueness of emails and phones does not apply to nulls.
  EXPECT_EQ(count("SELECT count(*) FROM tenants WHERE email IS NULL AND phone_e164 IS NULL"), 2);
}

TEST_F(TenantCommands, CreateAndUpdateRefusalsInTheirOrderWriteNothing) {
  std::string id = create_id("Koffi", "Awa");
  std::string long_name(81, 'x');
  // The first case breaks three fields and expects the last name's error, which fixes the order. A
  // phone of spaces is refused, though an empty one is taken as none. "+02299700" and the name of
  // 81 letters pass the command's own checks and are stopped by a CHECK in the table, hence the
  // different error.
  struct Case {
    Json input;
    std::string error;  // a prefix for the database refusals
  } cases[] = {
      {{{"lastName", "  "}, {"firstName", ""}, {"phoneE164", "bad"}}, "INVARIANT:REQUIRED:lastName"},
      {{{"lastName", "A"}, {"firstName", "\t"}}, "INVARIANT:REQUIRED:firstName"},
      {{{"lastName", "A"}, {"firstName", "B"}, {"phoneE164", "+229970"}}, "INVARIANT:PHONE_FORMAT:phoneE164"},
      {{{"lastName", "A"}, {"firstName", "B"}, {"phoneE164", "+229 97000000"}}, "INVARIANT:PHONE_FORMAT:phoneE164"},
      {{{"lastName", "A"}, {"firstName", "B"}, {"phoneE164", "   "}}, "INVARIANT:PHONE_FORMAT:phoneE164"},
      {{{"lastName", "A"}, {"firstName", "B"}, {"phoneE164", "22997000000"}}, "INVARIANT:PHONE_FORMAT:phoneE164"},
      {{{"lastName", "A"}, {"firstName", "B"}, {"phoneE164", "+02299700"}}, "INVALID:CHECK"},
      {{{"lastName", long_name}, {"firstName", "B"}}, "INVALID:CHECK"},
  };
  Json before = rows("SELECT * FROM tenants");
  for (const auto& c : cases) {
    // Both commands get the same input and have to refuse it in the same way, so the identity
    // rules cannot drift apart between create and update.
    EXPECT_TRUE(err("create_tenant", {{"input", c.input}}).starts_with(c.error)) << c.input.dump();
    EXPECT_TRUE(err("update_tenant", {{"tenantId", id}, {"input", c.input}}).starts_with(c.error)) << c.input.dump();
  }
  // The identity checks come before the tenant is looked for.
  EXPECT_EQ(err("update_tenant", {{"tenantId", "nope"}, {"input", cases[2].input}}),
            "INVARIANT:PHONE_FORMAT:phoneE164");
  EXPECT_EQ(err("update_tenant", {{"tenantId", "nope"}, {"input", {{"lastName", "A"}, {"firstName", "B"}}}}),
            "NOT_FOUND:tenant");
  EXPECT_EQ(rows("SELECT * FROM tenants"), before);
  // The one event is the creation of the tenant at the top of the test.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'tenant'"), 1);

  exec("PRAGMA foreign_keys = OFF; DELETE FROM organizations; PRAGMA foreign_keys = ON;");
  // Both names are blank, so the organization is looked for before the names are checked.
  EXPECT_EQ(err("create_tenant", {{"input", {{"lastName", ""}, {"firstName", ""}}}}), "NOT_FOUND:organization");
}

TEST_F(TenantCommands, ContactsAreUniqueAmongCurrentTenantsOnly) {
  std::string first = create_id("Koffi", "Awa", {{"email", "awa@exemple.bj"}, {"phoneE164", "+22997000000"}});
  std::string other = create_id("Ballo", "Ine");
  EXPECT_TRUE(err("create_tenant", {{"input", {{"lastName", "X"}, {"firstName", "Y"}, {"email", " AWA@Exemple.bj"}}}})
                  .starts_with("CONFLICT:TENANT_EMAIL|"));
  EXPECT_TRUE(err("create_tenant", {{"input", {{"lastName", "X"}, {"firstName", "Y"}, {"phoneE164", "+22997000000"}}}})
                  .starts_with("CONFLICT:TENANT_PHONE|"));
  // The rule holds for updates as well: a tenant created without an email cannot take one that
  // another current tenant has.
  EXPECT_TRUE(err("update_tenant", {{"tenantId", other},
                                    {"input", {{"lastName", "Ballo"}, {"firstName", "Ine"}, {"email", "Awa@exemple.BJ"}}}})
                  .starts_with("CONFLICT:TENANT_EMAIL|"));
  EXPECT_EQ(count("SELECT count(*) FROM tenants"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'tenant'"), 2);

  // Archived (its only lease was cancelled), the first tenant no longer holds its contacts.
  add_lease("l1", first, "cancelled");
  EXPECT_EQ(ok("delete_tenant", {{"tenantId", first}}), Out::parse(R"({"deleted":false,"archived":true})"));
  auto again = create({{"lastName", "X"}, {"firstName", "Y"}, {"email", "AWA@exemple.bj"}, {"phoneE164", "+22997000000"}});
  EXPECT_EQ(again["email"], "awa@exemple.bj");
}

TEST_F(TenantCommands, UpdateChangesIdentityKeepsDetailsAndAlwaysAudits) {
  std::string id = create_id("Koffi", "Awa", {{"email", "a@b.bj"}, {"notes", "n"}});
  // Set before the update, so the check on the profession below shows that update_tenant does not
  // touch the details.
  ok("update_tenant_details", {{"tenantId", id}, {"input", {{"profession", "Juriste"}}}});
  auto before = ok("list_tenants")[0];
  auto t = ok("update_tenant", {{"tenantId", id},
                                {"input", {{"lastName", " Koffi-Mensah "}, {"firstName", "Awa"}, {"email", " B@C.BJ"},
                                           {"phoneE164", "+22990000000"}}}});
  EXPECT_EQ(t["lastName"], "Koffi-Mensah");
  EXPECT_EQ(t["email"], "b@c.bj");
  EXPECT_EQ(t["phoneE164"], "+22990000000");
  // The notes were left out of the update and are now null: the identity fields are replaced as a
  // whole, not merged.
  EXPECT_TRUE(t["notes"].is_null());
  EXPECT_EQ(t["profession"], "Juriste");
  EXPECT_EQ(t["createdAt"], before["createdAt"]);
  // Nothing changed: updated_at still moves and one more event is written, without details.
  auto same = ok("update_tenant", {{"tenantId", id},
                                   {"input", {{"lastName", "Koffi-Mensah"}, {"firstName", "Awa"}, {"email", "b@c.bj"},
                                              {"phoneE164", "+22990000000"}}}});
  // Greater or equal, because both updates can fall in the same instant. Comparing the texts works
  // because the stamps run from year down to fraction in fixed-width parts, so text order is time
  // order.
  EXPECT_GE(same["updatedAt"].get<std::string>(), t["updatedAt"].get<std::string>());
  EXPECT_EQ(audit("entity_type = 'tenant' AND action = 'updated'"),
            Json::parse(R"([["tenant",")" + id + R"(","updated","{}"],["tenant",")" + id + R"(","updated","{}"]])"));
  // An archived tenant is answered as if it did not exist, so it cannot be updated.
  exec("UPDATE tenants SET archived_at = 'x' WHERE id = '" + id + "'");
  EXPECT_EQ(err("update_tenant", {{"tenantId", id}, {"input", {{"lastName", "A"}, {"firstName", "B"}}}}),
            "NOT_FOUND:tenant");
}

// Four tenants cover the outcomes: an active lease refuses the deletion, a cancelled lease or a
// payment turns it into archiving, and no history at all removes the row.
TEST_F(TenantCommands, DeleteRemovesOrArchivesByHistory) {
  std::string active = create_id("A", "Actif");
  std::string cancelled = create_id("B", "Annule");
  std::string paid = create_id("C", "Paye");
  std::string bare = create_id("D", "Neuf");
  add_lease("la", active, "active");
  add_lease("lc", cancelled, "cancelled");
  // The payment needs property 'pl', which exists because add_lease() was called just above;
  // moving this insert before those calls would leave it without its property. The tenant has no
  // lease, so the payment alone is what keeps the row.
  exec("INSERT INTO payments (id, organization_id, property_id, tenant_id, method, currency, amount_minor, "
       "received_on, idempotency_key, created_at) VALUES ('p1', '" + org_id() + "', 'pl', '" + paid +
       "', 'cash', 'XOF', 5000, '2026-01-02', 'k1', 'c')");
  Json before = rows("SELECT * FROM tenants ORDER BY id");
  EXPECT_EQ(err("delete_tenant", {{"tenantId", active}}), "INVARIANT:TENANT_HAS_ACTIVE_LEASE");
  EXPECT_EQ(err("delete_tenant", {{"tenantId", "nope"}}), "NOT_FOUND:tenant");
  EXPECT_EQ(rows("SELECT * FROM tenants ORDER BY id"), before);

  EXPECT_EQ(ok("delete_tenant", {{"tenantId", cancelled}}), Out::parse(R"({"deleted":false,"archived":true})"));
  EXPECT_EQ(ok("delete_tenant", {{"tenantId", paid}}), Out::parse(R"({"deleted":false,"archived":true})"));
  EXPECT_EQ(ok("delete_tenant", {{"tenantId", bare}}), Out::parse(R"({"deleted":true,"archived":false})"));
  // A second deletion gets the same answer whether the row was archived or removed.
  EXPECT_EQ(err("delete_tenant", {{"tenantId", cancelled}}), "NOT_FOUND:tenant");
  EXPECT_EQ(err("delete_tenant", {{"tenantId", bare}}), "NOT_FOUND:tenant");
  EXPECT_EQ(count("SELECT count(*) FROM tenants WHERE id = '" + bare + "'"), 0);
  // SQLite gives comparisons as 1 or 0, so the row [1, 1] says that archived_at equals updated_at
  // and is set. The second test is needed to tell a real mark from two nulls, whose comparison
  // would give null.
  auto archived = rows("SELECT archived_at = updated_at, archived_at IS NOT NULL FROM tenants WHERE id = '" +
                       cancelled + "'");
  EXPECT_EQ(archived, Json::parse("[[1, 1]]"));
  // The events come in the order of the three successful calls. The refused deletions of the
  // active and the unknown tenant do not appear.
  EXPECT_EQ(audit("entity_type = 'tenant' AND action <> 'created'"),
            Json::parse(R"([["tenant",")" + cancelled + R"(","archived","{}"],["tenant",")" + paid +
                        R"(","archived","{}"],["tenant",")" + bare + R"(","deleted","{}"]])"));
  // Archived tenants leave the list.
  auto list = ok("list_tenants");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], active);
  // ...and come back when asked for, in the same name order; false is the default.
  EXPECT_EQ(ok("list_tenants", {{"includeArchived", false}}), list);
  std::vector<std::string> all;
  // The removed tenant D is absent even with archived tenants included, since its row is gone.
  for (const auto& t : ok("list_tenants", {{"includeArchived", true}})) all.push_back(t["id"]);
  // Last names A, B, C.
  EXPECT_EQ(all, (std::vector<std::string>{active, cancelled, paid}));
  // rfind with position 0 looks for a match at the very start, so this is a prefix check that
  // leaves the rest of the message open.
  EXPECT_EQ(err("list_tenants", {{"includeArchived", "yes"}}).rfind("invalid args `includeArchived`", 0), 0u);
}

TEST_F(TenantCommands, ListOrdersByLastThenFirstNameInByteOrder) {
  // Created out of order, so the expected list cannot be met by insertion order.
  create_id("apple", "Zoe");
  create_id("Zebra", "Yann");
  create_id("Éric", "Ama");
  create_id("Ballo", "b");
  create_id("Ballo", "A");
  std::vector<std::string> names;
  for (const auto& t : ok("list_tenants")) names.push_back(t["lastName"].get<std::string>() + " " + t["firstName"].get<std::string>());
  // "Z" (0x5A) sorts before "a" (0x61), and "É" starts with byte 0xC3, after the ASCII letters. A
  // sort that followed a language or ignored case would put apple first. The two Ballo tenants are
  // decided by first name, "A" before "b".
  EXPECT_EQ(names, (std::vector<std::string>{"Ballo A", "Ballo b", "Zebra Yann", "apple Zoe", "Éric Ama"}));
}

TEST_F(TenantCommands, DetailsAreNormalisedAndReplacedAsAWholeSet) {
  std::string id = create_id("Koffi", "Awa");
  // These values sit exactly at the limits: 120 characters for the profession and the employer,
  // 300 for the guarantor's address. The accented employer is 240 bytes long, so characters are
  // counted, not bytes.
  std::string profession(120, 'p');
  std::string accented;
  for (int i = 0; i < 120; ++i) accented += "é";
  std::string address(300, 'a');
  auto t = ok("update_tenant_details",
              {{"tenantId", id},
               {"input",
                {{"profession", profession},
                 {"employer", accented},
                 {"emergencyContactName", "   "},
                 {"emergencyContactPhone", " +229 97-00.00 00 "},
                 {"guarantorPhone", "+229\u00a097000001"},
                 {"guarantorAddress", address},
                 {"idDocumentType", " passport "}}}});
  EXPECT_EQ(t["profession"], profession);
  EXPECT_EQ(t["employer"], accented);
  EXPECT_TRUE(t["emergencyContactName"].is_null());
  // Spaces, dots and hyphens inside the number are removed, and so is the no-break space in the
  // guarantor's phone. This is more lenient than phoneE164, where "+229 97000000" is refused.
  EXPECT_EQ(t["emergencyContactPhone"], "+22997000000");
  EXPECT_EQ(t["guarantorPhone"], "+22997000001");
  EXPECT_EQ(t["guarantorAddress"], address);
  EXPECT_EQ(t["idDocumentType"], "passport");
  EXPECT_TRUE(t["idDocumentNumber"].is_null());
  // Names the changed fields without their values. The blank emergency contact name is not listed,
  // because it was null before and stays null.
  EXPECT_EQ(audit("action = 'details_updated'")[0][3],
            R"({"fields":["profession","employer","emergencyContactPhone","guarantorPhone","guarantorAddress","idDocumentType"]})");

  // The same details again: nothing written, no event, updatedAt kept, the tenant answered.
  auto again = ok("update_tenant_details",
                  {{"tenantId", id},
                   {"input",
                    {{"profession", profession},
                     {"employer", accented},
                     {"emergencyContactPhone", "+22997000000"},
                     {"guarantorPhone", "+22997000001"},
                     {"guarantorAddress", address},
                     {"idDocumentType", "passport"}}}});
  // Compares the whole answer, updatedAt included. The emergency contact name was sent blank the
  // first time and left out the second, and both count as null, so no difference is found.
  EXPECT_EQ(again, t);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'details_updated'"), 1);

  // Only the profession sent: every other detail is cleared, and listed.
  auto only = ok("update_tenant_details", {{"tenantId", id}, {"input", {{"profession", "Juriste"}}}});
  EXPECT_EQ(details_of(id), Json::parse(R"(["Juriste",null,null,null,null,null,null,null,null,null])"));
  // The profession is listed because its value changed, the other five because they went from a
  // value to null.
  EXPECT_EQ(audit("action = 'details_updated'")[1][3],
            R"({"fields":["profession","employer","emergencyContactPhone","guarantorPhone","guarantorAddress","idDocumentType"]})");
  EXPECT_GE(only["updatedAt"].get<std::string>(), t["updatedAt"].get<std::string>());
  // An empty input clears every detail; a type without a number is accepted.
  ok("update_tenant_details", {{"tenantId", id}, {"input", Json::object()}});
  // The profession was the one detail still set, so it is the one field this clearing changes.
  EXPECT_EQ(audit("action = 'details_updated'")[2][3], R"({"fields":["profession"]})");
  EXPECT_EQ(ok("update_tenant_details", {{"tenantId", id}, {"input", {{"idDocumentType", "other"}}}})["idDocumentType"],
            "other");
}

TEST_F(TenantCommands, DetailRefusalsInTheirOrderWriteNothing) {
  std::string id = create_id("Koffi", "Awa");
  // Gives the tenant a stored detail, so that a refused call which cleared the set would show in
  // the row comparison.
  ok("update_tenant_details", {{"tenantId", id}, {"input", {{"employer", "Banque"}}}});
  std::string accented;
  for (int i = 0; i < 121; ++i) accented += "é";
  // The first case shows the length check running before the phone check, and the fourth shows it
  // running before the document type check. A zero right after the plus is refused by the command
  // itself here, whereas for phoneE164 it gets as far as the table's CHECK. A document number
  // needs a type, although a type without a number is accepted.
  struct Case {
    Json input;
    std::string error;
  } cases[] = {
      {{{"profession", std::string(121, 'p')}, {"guarantorPhone", "+0"}}, "INVARIANT:TOO_LONG:profession|120"},
      {{{"employer", accented}}, "INVARIANT:TOO_LONG:employer|120"},
      {{{"guarantorAddress", std::string(301, 'a')}}, "INVARIANT:TOO_LONG:guarantorAddress|300"},
      {{{"idDocumentNumber", std::string(61, '1')}, {"idDocumentType", "x"}}, "INVARIANT:TOO_LONG:idDocumentNumber|60"},
      {{{"emergencyContactPhone", "+229970"}}, "INVARIANT:PHONE_FORMAT:emergencyContactPhone"},
      {{{"guarantorPhone", "+02299700000"}}, "INVARIANT:PHONE_FORMAT:guarantorPhone"},
      {{{"guarantorPhone", "229 97 00 00 00"}}, "INVARIANT:PHONE_FORMAT:guarantorPhone"},
      {{{"idDocumentType", "Passport"}, {"idDocumentNumber", "X1"}}, "INVARIANT:UNKNOWN_VALUE:idDocumentType"},
      {{{"idDocumentNumber", "X1"}}, "INVARIANT:REQUIRED:idDocumentType"},
  };
  Json before = rows("SELECT * FROM tenants");
  for (const auto& c : cases)
    EXPECT_EQ(err("update_tenant_details", {{"tenantId", id}, {"input", c.input}}), c.error) << c.input.dump();
  // The details are checked before the tenant is looked for.
  EXPECT_EQ(err("update_tenant_details", {{"tenantId", "nope"}, {"input", cases[0].input}}),
            "INVARIANT:TOO_LONG:profession|120");
  EXPECT_EQ(err("update_tenant_details", {{"tenantId", "nope"}, {"input", Json::object()}}), "NOT_FOUND:tenant");
  exec("UPDATE tenants SET archived_at = 'x' WHERE id = '" + id + "'");
  // A new snapshot, because the archive mark just set makes the row differ from the earlier one.
  Json archived = rows("SELECT * FROM tenants");
  // An empty input would clear the employer of a current tenant, so the unchanged row below shows
  // that the archived one was left alone.
  EXPECT_EQ(err("update_tenant_details", {{"tenantId", id}, {"input", Json::object()}}), "NOT_FOUND:tenant");
  EXPECT_EQ(rows("SELECT * FROM tenants"), archived);
  // Takes the mark off again so that the row can be compared in full with the snapshot from before
  // the refusals.
  exec("UPDATE tenants SET archived_at = NULL WHERE id = '" + id + "'");
  EXPECT_EQ(rows("SELECT * FROM tenants"), before);
  // The one event comes from storing the employer at the start.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'details_updated'"), 1);
}

TEST(TenantDetailsComparison, AbsentAndPresentDiffer) {
  qm::TenantDetails none, empty_profession, other;
  // An empty text is a value and an unset field is not, so the two must compare as different even
  // though both look blank.
  empty_profession.profession = "";
  other.guarantor_name = "Awa";
  qm::TenantDetails other_copy = other;
  qm::TenantDetails other_case;
  // Differs from the other guarantor name in the case of one letter, which shows that the
  // comparison is exact.
  other_case.guarantor_name = "awa";
  EXPECT_TRUE(qm::same_tenant_details(none, none));
  EXPECT_FALSE(qm::same_tenant_details(none, empty_profession));
  EXPECT_TRUE(qm::same_tenant_details(other, other_copy));
  EXPECT_FALSE(qm::same_tenant_details(other, other_case));
}

TEST_F(TenantCommands, AFailedAuditWriteLeavesNothingOfTheCommand) {
  std::string id = create_id("Koffi", "Awa");
  std::string archivable = create_id("Ballo", "Ine");
  // Together the two tenants cover both ways of deletion: the first has no history and would be
  // removed, this one has a cancelled lease and would be archived.
  add_lease("lc", archivable, "cancelled");
  auto snapshot = [&] {
    return Json::array({rows("SELECT * FROM tenants ORDER BY id"), rows("SELECT count(*) FROM audit_events")});
  };
  // Installed after the tenants are created, because create_tenant writes an event itself and
  // would already fail.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  Json before = snapshot();
  // The calls reuse the same tenant and so rely on the one before leaving nothing: the details
  // update comes after a failed delete_tenant and needs that row to be still there.
  std::pair<const char*, Json> calls[] = {
      {"create_tenant", {{"input", {{"lastName", "Neuf"}, {"firstName", "N"}}}}},
      {"update_tenant", {{"tenantId", id}, {"input", {{"lastName", "Autre"}, {"firstName", "A"}}}}},
      {"delete_tenant", {{"tenantId", id}}},
      {"delete_tenant", {{"tenantId", archivable}}},
      {"update_tenant_details", {{"tenantId", id}, {"input", {{"profession", "Juriste"}}}}},
  };
  for (const auto& [name, args] : calls) {
    // The trigger's own text has to come through in the error, which proves that the call got as
    // far as its audit insert and was not refused earlier by a check.
    EXPECT_EQ(err(name, args), "SQLITE|audit down") << name;
    EXPECT_EQ(snapshot(), before) << name;
  }
}

}  // namespace
