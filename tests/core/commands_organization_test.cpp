// save_organization and set_usage_profile through the command interface.
#include "commands_fixture.h"

using namespace qm::testing;

namespace {

// Drives the organization and usage profile commands by name with JSON arguments, then compares
// the JSON answers, the table rows and the audit events. ok() is used where an answer is expected
// and err() where a refusal is. exec() plants marker values such as 'before' or 'x' directly in
// the tables, so that a later write, or the absence of one, can be seen. Both commands also reach
// the self owner's row in owners, which is why many checks read that table too. Profile tests call
// save_org() before they expect a success, because set_usage_profile refuses to work without an
// organization.
class OrganizationCommands : public CommandsTest {};

TEST_F(OrganizationCommands, FirstSaveStoresDefaultsAuditsAndCreatesThePersonSelfOwner) {
  auto org = save_org();
  // Keys are collected in iteration order, so the comparison pins the order of the fields as well
  // as their names. The expected order is not alphabetical, so the answer type has to keep
  // insertion order.
  std::vector<std::string> keys;
  for (auto it = org.begin(); it != org.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "legalForm", "countryCode", "reportingCurrency",
                                            "accountingStandard", "fiscalYearStartMonth", "locale", "timeZone",
                                            "addressLine1", "addressLine2", "phone", "email", "registrationId",
                                            "paperSize", "logoPath", "signaturePath", "stampPath", "createdAt",
                                            "updatedAt", "usageProfile", "profileConfirmedAt",
                                            "managementVatBasisPoints"}));
  EXPECT_EQ(org["fiscalYearStartMonth"], 1);
  EXPECT_EQ(org["locale"], "fr");
  EXPECT_EQ(org["timeZone"], "Africa/Porto-Novo");
  EXPECT_EQ(org["paperSize"], "a4");
  // The key is streamed into the message because a failure inside the loop would otherwise not say
  // which field was set.
  for (auto k : {"legalForm", "addressLine1", "addressLine2", "phone", "email", "registrationId", "profileConfirmedAt"})
    EXPECT_TRUE(org[k].is_null()) << k;
  EXPECT_EQ(org["createdAt"], org["updatedAt"]);
  EXPECT_EQ(org["usageProfile"], "owner");
  EXPECT_EQ(org["managementVatBasisPoints"], 0);
  // No filter is passed to audit(), so this also proves that the first save writes a single event:
  // the self owner created along with it gets none of its own. The details are JSON text inside
  // JSON, hence the escaped quotes.
  EXPECT_EQ(audit(), Json::parse(R"([["organization",")" + org["id"].get<std::string>() +
                                 R"(","created","{\"countryCode\":\"BJ\",\"name\":\"Agence Sud\",\"reportingCurrency\":\"XOF\"}"]])"));
  // With no legal form the self owner is a person, and it takes the organization's name and
  // country.
  EXPECT_EQ(rows("SELECT kind, name, is_self, country_code FROM owners"),
            Json::parse(R"([["person","Agence Sud",1,"BJ"]])"));
}

TEST_F(OrganizationCommands, LegalFormMakesACompanySelfOwnerAndBlankTextsAreNull) {
  // Outer spaces go from the legal form and the name, a blank phone becomes null, and a lower-case
  // country code is raised to "BJ". A country code with a space around it is not repaired, see "
  // BJ" among the refusals.
  auto org = save_org({{"legalForm", " SARL "}, {"phone", "   "}, {"countryCode", "bj"}, {"name", "  Kora  "}});
  EXPECT_EQ(org["legalForm"], "SARL");
  EXPECT_TRUE(org["phone"].is_null());
  EXPECT_EQ(org["countryCode"], "BJ");
  EXPECT_EQ(org["name"], "Kora");
  EXPECT_EQ(rows("SELECT kind, legal_form FROM owners WHERE is_self = 1"), Json::parse(R"([["company","SARL"]])"));
}

TEST_F(OrganizationCommands, RefusalsWriteNothing) {
  // The second case breaks two fields and expects the currency error, which puts the currency
  // check ahead of the name check. "BEN" and " BJ" do not have the two-letter shape and count as
  // not given, while "ZZ" has the shape but is unknown. 0 and 13 sit just outside the months 1 to
  // 12, and 3.0 is refused for its type although its value is whole.
  struct Case {
    Json overrides;
    std::string error;
  } cases[] = {
      {{{"reportingCurrency", "xof"}}, "INVARIANT:invalid currency code 'xof'"},
      {{{"reportingCurrency", "XAU"}, {"name", ""}}, "INVARIANT:CURRENCY_NOT_ISO:XAU"},
      {{{"accountingStandard", "ifrs"}}, "INVARIANT:unsupported accounting standard"},
      {{{"name", "   "}}, "INVARIANT:REQUIRED:name"},
      {{{"name", " A "}}, "INVARIANT:ORGANIZATION_NAME_TOO_SHORT:name"},
      {{{"countryCode", "BEN"}}, "INVARIANT:REQUIRED:countryCode"},
      {{{"countryCode", " BJ"}}, "INVARIANT:REQUIRED:countryCode"},
      {{{"countryCode", "ZZ"}}, "INVARIANT:COUNTRY_UNKNOWN"},
      {{{"fiscalYearStartMonth", 0}}, "INVARIANT:FISCAL_MONTH_INVALID"},
      {{{"fiscalYearStartMonth", 13}}, "INVARIANT:FISCAL_MONTH_INVALID"},
      {{{"locale", "FR"}}, "INVARIANT:LOCALE_UNKNOWN"},
      {{{"paperSize", "A4"}}, "INVARIANT:PAPER_SIZE_INVALID"},
      {{{"timeZone", "africa/porto-novo"}}, "INVARIANT:TIME_ZONE_UNKNOWN"},
      {{{"fiscalYearStartMonth", nullptr}},
       "invalid args `input` for command `save_organization`: invalid type: null, expected i64"},
      {{{"fiscalYearStartMonth", 3.0}},
       "invalid args `input` for command `save_organization`: invalid type: floating point `3.0`, expected i64"},
      {{{"locale", nullptr}},
       "invalid args `input` for command `save_organization`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    // Starts from a valid input and lays the case's overrides on it, so the refusal can come from
    // nothing but the overridden fields.
    Json in = {{"name", "Agence Sud"}, {"countryCode", "BJ"}, {"reportingCurrency", "XOF"}, {"accountingStandard", "IFRS"}};
    in.update(c.overrides);
    EXPECT_EQ(err("save_organization", {{"input", in}}), c.error) << c.overrides.dump();
  }
  // Two levels of absence get different texts: here `input` is present but lacks a field, in the
  // next check `input` itself is not sent.
  EXPECT_EQ(err("save_organization", {{"input", {{"reportingCurrency", "XOF"}}}}),
            "invalid args `input` for command `save_organization`: missing field `name`");
  EXPECT_EQ(err("save_organization"),
            "invalid args `input` for command `save_organization`: command save_organization missing required key input");
  // save_org() is not called in this test, so zero rows in the three tables means that none of the
  // refused calls left a trace.
  EXPECT_EQ(count("SELECT count(*) FROM organizations"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM owners"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), 0);
}

TEST_F(OrganizationCommands, NoDatabaseAnswersLockedBeforeAnyCheck) {
  // Both inputs below are complete and of the right types, and just their values are bad. LOCKED
  // therefore comes ahead of the value checks; nothing is shown here about arguments that cannot
  // be decoded.
  close_db();
  EXPECT_EQ(err("save_organization", {{"input", {{"name", ""}, {"countryCode", "X"}, {"reportingCurrency", "x"},
                                                 {"accountingStandard", "?"}}}}),
            "LOCKED");
  EXPECT_EQ(err("set_usage_profile", {{"input", {{"usageProfile", "nobody"}}}}), "LOCKED");
}

TEST_F(OrganizationCommands, SavingAgainRecordsOnlyRealChangesAndStoresTheZoneTrimmed) {
  save_org({{"phone", "+22990000000"}, {"locale", "en"}});
  // A stamp far in the past cannot be produced by a new save, so the inequality below proves that
  // updated_at moved without depending on the clock's resolution.
  exec("UPDATE organizations SET updated_at = '2000-01-01T00:00:00.000Z'");
  auto same = save_org({{"phone", "+22990000000"}, {"locale", "en"}});
  EXPECT_NE(same["updatedAt"], "2000-01-01T00:00:00.000Z");
  // The one event is the creation. Saving identical values renews updated_at but adds no 'updated'
  // event.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM owners"), 1);

  // Leaving out the locale sets it back to "fr": every save carries the whole record.
  auto changed = save_org({{"phone", " "}, {"timeZone", "  Europe/Paris  "}});
  EXPECT_EQ(changed["timeZone"], "Europe/Paris");
  EXPECT_EQ(changed["locale"], "fr");
  // The blank phone is recorded as null, and the fields keep the record's own order rather than
  // the input's, since phone was passed before timeZone. Column 3 of an audit row holds the
  // details.
  EXPECT_EQ(audit("action = 'updated'")[0][3],
            R"({"changes":[{"field":"locale","from":"en","to":"fr"},{"field":"timeZone","from":"Africa/Porto-Novo","to":"Europe/Paris"},{"field":"phone","from":"+22990000000","to":null}]})");
  // current_date depends on the stored zone, so it has to follow the change to Europe/Paris at
  // once.
  EXPECT_EQ(ok("current_date").get<std::string>(), qm::today_in_time_zone(std::string("Europe/Paris")));
}

// ---- usage profile ----------------------------------------------------------------------------

class ProfileCommands : public CommandsTest {
 protected:
  // Leaves the rate key out altogether when no rate is given, so that an omitted rate and an
  // explicit 0 remain two different inputs. profile("manager") gives
  // {"input":{"usageProfile":"manager"}}.
  Json profile(const std::string& p, std::optional<int64_t> rate = std::nullopt) {
    Json in = {{"usageProfile", p}};
    if (rate) in["managementVatBasisPoints"] = *rate;
    return {{"input", in}};
  }
};

TEST_F(ProfileCommands, RefusalsComeBeforeAnyWrite) {
  EXPECT_EQ(err("set_usage_profile", profile("owner")), "NOT_FOUND:organization");
  save_org();
  exec("UPDATE organizations SET updated_at = 'before'");
  EXPECT_EQ(err("set_usage_profile", profile("Manager")), "INVARIANT:UNKNOWN_VALUE:usageProfile");
  // The accepted range is 0 to 10000, and -1 and 10001 lie just outside it. The second call shows
  // that the range is checked even for the owner profile, where the rate is otherwise ignored.
  EXPECT_EQ(err("set_usage_profile", profile("manager", -1)), "INVARIANT:OUT_OF_RANGE:managementVatBasisPoints");
  EXPECT_EQ(err("set_usage_profile", profile("owner", 10001)), "INVARIANT:OUT_OF_RANGE:managementVatBasisPoints");
  EXPECT_EQ(err("set_usage_profile", {{"input", {{"managementVatBasisPoints", 1}}}}),
            "invalid args `input` for command `set_usage_profile`: missing field `usageProfile`");
  // The single event comes from save_org(), so the refusals added none. The 'before' marker and
  // the null confirmation below show that the row was not written either.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), 1);
  EXPECT_EQ(rows("SELECT updated_at, profile_confirmed_at FROM organizations"), Json::parse(R"([["before",null]])"));
}

TEST_F(ProfileCommands, ConfirmingTwiceAuditsOnceButRenewsTheConfirmation) {
  save_org();
  auto first = ok("set_usage_profile", profile("owner", 500));
  EXPECT_FALSE(first["profileConfirmedAt"].is_null());
  EXPECT_EQ(first["managementVatBasisPoints"], 0);  // ignored outside the manager profile
  // Replaces both stamps with a value no clock produces, so the renewal shows even if the two
  // calls fall in the same instant.
  exec("UPDATE organizations SET profile_confirmed_at = 'x', updated_at = 'x'");
  auto second = ok("set_usage_profile", profile("owner"));
  EXPECT_NE(second["profileConfirmedAt"], "x");
  EXPECT_EQ(second["profileConfirmedAt"], second["updatedAt"]);
  auto events = audit("entity_type = 'organization' AND action <> 'created'");
  // ASSERT stops the test here on a wrong size, since the lines below index into the list.
  ASSERT_EQ(events.size(), 1u);
  // The organization already had the owner profile after its first save, so the first call
  // confirms it instead of changing it. The second call finds a confirmation in place and writes
  // no event.
  EXPECT_EQ(events[0][2], "profile_confirmed");
  EXPECT_EQ(events[0][3], R"({"profile":"owner"})");
}

TEST_F(ProfileCommands, ManagerStoresItsRateAndAuditsBothChanges) {
  save_org();
  auto m = ok("set_usage_profile", profile("manager", 1800));
  EXPECT_EQ(m["usageProfile"], "manager");
  EXPECT_EQ(m["managementVatBasisPoints"], 1800);
  auto again = ok("set_usage_profile", profile("manager"));  // no rate: 0, over the stored one
  EXPECT_EQ(again["managementVatBasisPoints"], 0);
  auto events = audit("action <> 'created'");
  // The first call accounts for two events, the profile change and the rate going from 0 to 1800,
  // that is 18 %. The second call keeps the profile and adds just the rate change back to 0.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0][3], R"({"previousProfile":"owner","profile":"manager"})");
  EXPECT_EQ(events[1][3], R"({"changes":[{"field":"managementVatBasisPoints","from":0,"to":1800}]})");
  EXPECT_EQ(events[2][3], R"({"changes":[{"field":"managementVatBasisPoints","from":1800,"to":0}]})");
  ok("set_usage_profile", profile("manager", 10000));
  ok("set_usage_profile", profile("owner_company", 0));
  // 10000 is the accepted upper bound. It is still stored after the move to owner_company with
  // rate 0, because a rate sent outside the manager profile is not written.
  EXPECT_EQ(count("SELECT management_vat_basis_points FROM organizations"), 10000);
}

TEST_F(ProfileCommands, EnteringManagerGivesTheSelfOwnerTheOrganizationsIdentity) {
  save_org();
  // Puts the self owner out of step with the organization, so that the values expected below
  // cannot simply be left over from its creation. The first name has to be cleared as well.
  exec("UPDATE owners SET name = 'Old name', first_name = 'X' WHERE is_self = 1");
  save_org({{"legalForm", "SA"}, {"email", "a@b.c"}});
  set_profile("manager");
  EXPECT_EQ(rows("SELECT kind, name, first_name, legal_form, email FROM owners WHERE is_self = 1"),
            Json::parse(R"([["company","Agence Sud",null,"SA","a@b.c"]])"));
}

TEST_F(ProfileCommands, LeavingManagerWithSeveralHoldersIsRefused) {
  save_org();
  set_profile("manager");
  auto b = ok("create_owner", {{"input", {{"kind", "person"}, {"name", "Bello"}}}});
  add_property("p1", "Villa", self_owner_id());
  add_property("p2", "Studio", b["id"]);
  // The number at the end counts the holders: the self owner with p1 and Bello with p2.
  EXPECT_EQ(err("set_usage_profile", profile("owner")), "INVARIANT:PROFILE_SEVERAL_OWNERS:2");
  EXPECT_EQ(rows("SELECT usage_profile FROM organizations"), Json::parse(R"([["manager"]])"));
  // Open periods of archived properties do not count.
  exec("UPDATE properties SET archived_at = 'x' WHERE id = 'p2'");
  auto left = ok("set_usage_profile", profile("owner"));
  EXPECT_EQ(left["usageProfile"], "owner");
  // count() returns the first integer of the result, here the is_self flag itself. The 0 means
  // that Bello did not become the self owner.
  EXPECT_EQ(count("SELECT is_self FROM owners WHERE name = 'Bello'"), 0);
}

TEST_F(ProfileCommands, TheOneThirdPartyHolderBecomesSelfAndKeepsItsIdentityOnReturn) {
  save_org();
  set_profile("manager");
  // Kept before the switch, because the self flag moves to another row and self_owner_id() would
  // then no longer give this id.
  std::string former = self_owner_id();
  auto b = ok("create_owner", {{"input", {{"kind", "person"}, {"name", "Bello"}, {"email", "bello@x.bj"}}}});
  add_property("p1", "Villa", b["id"]);
  // Archived by SQL because archive_owner refuses an owner who holds a property. The switch has to
  // clear this mark, since both rows are expected with a null archived_at.
  exec("UPDATE owners SET archived_at = 'x' WHERE id = '" + b["id"].get<std::string>() + "'");
  ok("set_usage_profile", profile("owner"));
  EXPECT_EQ(rows("SELECT id, is_self, archived_at FROM owners ORDER BY is_self"),
            Json::parse("[[\"" + former + "\",0,null],[\"" + b["id"].get<std::string>() + "\",1,null]]"));
  // Choosing the manager profile again leaves the third party's name and contacts alone.
  ok("set_usage_profile", profile("manager"));
  EXPECT_EQ(rows("SELECT kind, name, email, is_self FROM owners WHERE id = '" + b["id"].get<std::string>() + "'"),
            Json::parse(R"([["person","Bello","bello@x.bj",1]])"));
  // The self flag moved between two existing rows; no third owner was created on the way out or
  // back.
  EXPECT_EQ(count("SELECT count(*) FROM owners"), 2);
}

TEST_F(ProfileCommands, LeavingManagerWhenOnlyTheSelfOwnerHoldsChangesNoOwner) {
  save_org();
  set_profile("manager");
  // Kora holds no property, so it is no candidate to become the self owner when the manager
  // profile is left.
  ok("create_owner", {{"input", {{"kind", "company"}, {"name", "Kora"}}}});
  add_property("p1", "Villa", self_owner_id());
  std::string self = self_owner_id();
  ok("set_usage_profile", profile("owner_company"));
  EXPECT_EQ(self_owner_id(), self);
  EXPECT_EQ(audit("action = 'profile_changed'").back()[3], R"({"previousProfile":"manager","profile":"owner_company"})");
}

}  // namespace
