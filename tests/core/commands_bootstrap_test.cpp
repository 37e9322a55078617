// bootstrap, current_date, list_time_zones and dismiss_geo_notice.
#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "commands_fixture.h"
#include "geography/reference.h"

using namespace qm::testing;

namespace {

// These tests send the start-up commands through the command interface and compare their answers
// with rows seeded straight into SQLite. Settings, properties and city rows go in through exec, ok
// or err runs the command, and count or audit then reads the tables back to show what the command
// wrote or left alone. Whole answers are often compared as dumped text, which pins member order
// and number form as well as values. Each test works on its own fixture object and folder. Closing
// the database midway stands for the locked state, and start_on opens the same folder again.
class BootstrapCommand : public CommandsTest {};

TEST_F(BootstrapCommand, WithoutOrganizationAnswersEveryMemberInOrder) {
  auto b = ok("bootstrap");
  // Out is an ordered JSON type, so walking it gives the members in the order the command wrote
  // them. The comparison therefore fails on a moved member as well as on a missing or extra one.
  std::vector<std::string> keys;
  for (auto it = b.begin(); it != b.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"organization", "databasePath", "appVersion", "today", "geoDatasetVersion",
                                            "startupNotice", "security", "updates", "structureIssues", "platform",
                                            "geoNotice"}));
  EXPECT_TRUE(b["organization"].is_null());
  EXPECT_EQ(b["databasePath"], (tmp / "quillmere.db").string());
  EXPECT_EQ(b["appVersion"], "2.1.0");
  EXPECT_EQ(b["today"], qm::today_in_time_zone(std::nullopt));
  EXPECT_EQ(b["geoDatasetVersion"], qm::geo_dataset_version());
  EXPECT_TRUE(b["startupNotice"].is_null());
  EXPECT_EQ(b["security"].dump(),
            R"({"encrypted":false,"locked":false,"autoLockMinutes":15,"plaintextBackupPath":null,"minPasswordChars":10})");
  EXPECT_EQ(b["updates"].dump(),
            R"({"autoCheck":false,"endpoint":"https://updates.quillmere.app/updates/latest.json","defaultEndpoint":"https://updates.quillmere.app/updates/latest.json","lastCheckedAt":null,"lastResult":null})");
  EXPECT_EQ(b["structureIssues"], Out::array());
  EXPECT_EQ(b["platform"], "linux");
  EXPECT_TRUE(b["geoNotice"].is_null());
}

TEST_F(BootstrapCommand, WithOrganizationSettingsAndIssues) {
  auto org = save_org({{"timeZone", "Pacific/Kiritimati"}});
  // The blank endpoint counts as unset and gives way to the default, while the negative lock delay
  // is answered as stored, without being clamped.
  exec("INSERT INTO settings (key, value) VALUES ('updates.auto_check', '1'), ('updates.endpoint', '  '), "
       "('security.auto_lock_minutes', '-5'), ('updates.last_result', 'up_to_date')");
  std::string self = self_owner_id();
  // Expected issues: p1 is "single" but has two active units. p2 is "multi" with R1 and R2, and
  // archiving R2 leaves one, below its minimum of two. p3 is well formed, and p4 has no units but
  // is archived, so neither is reported.
  add_property("p1", "Zeta", self, "single", "apartment", {"A", "B"});
  add_property("p2", "alpha", self, "multi", "rental_house", {"R1", "R2"});
  exec("UPDATE property_units SET archived_at = 'x' WHERE property_id = 'p2' AND label = 'R2'");
  add_property("p3", "Mid", self, "single", "apartment", {"A"});
  add_property("p4", "Old", self, "single", "apartment", {});
  exec("UPDATE properties SET archived_at = 'x' WHERE id = 'p4'");
  auto b = ok("bootstrap");
  EXPECT_EQ(b["organization"], org);
  // Kiritimati is 14 hours ahead of UTC: from 10:00 UTC its date is already the next day, so an
  // answer that ignored the organization's zone would usually show here.
  EXPECT_EQ(b["today"], qm::today_in_time_zone(std::string("Pacific/Kiritimati")));
  EXPECT_EQ(b["security"]["autoLockMinutes"], -5);
  EXPECT_EQ(b["updates"]["autoCheck"], true);
  EXPECT_EQ(b["updates"]["endpoint"], "https://updates.quillmere.app/updates/latest.json");
  EXPECT_EQ(b["updates"]["lastResult"], "up_to_date");
  // Zeta comes before alpha, so the list is not in case-insensitive name order.
  EXPECT_EQ(b["structureIssues"].dump(),
            R"([{"propertyId":"p1","name":"Zeta","category":"single","propertyType":"apartment","code":"SINGLE_UNIT_TYPE","activeUnits":2},)"
            R"({"propertyId":"p2","name":"alpha","category":"multi","propertyType":"rental_house","code":"MULTI_UNIT_MIN_TWO","activeUnits":1}])");
}

TEST_F(BootstrapCommand, AnEndpointOfUnicodeBlanksMeansTheDefault) {
  // These are a no-break space, an ideographic space and a thin space. A trim that knew just ASCII
  // blanks would take them for an endpoint.
  exec("INSERT INTO settings (key, value) VALUES ('updates.endpoint', '\u00A0\u3000\u2009')");
  EXPECT_EQ(ok("bootstrap")["updates"]["endpoint"], "https://updates.quillmere.app/updates/latest.json");
  // Blanks matter only when nothing else is there: a real endpoint is answered with its
  // surrounding spaces kept.
  exec("UPDATE settings SET value = ' https://mirror.example/latest.json ' WHERE key = 'updates.endpoint'");
  EXPECT_EQ(ok("bootstrap")["updates"]["endpoint"], " https://mirror.example/latest.json ");
}

TEST_F(BootstrapCommand, PendingInstallationIsSettledOnce) {
  // The version in the record is compared with the running 2.1.0: equal means installed, anything
  // else install_not_completed. The numeric version 2 is not a string and is logged as empty, and
  // text that is not JSON leaves both recorded versions empty but is still settled.
  struct Case {
    std::string value;
    std::string action;
    std::string details;
  } cases[] = {
      {R"({"version":"2.1.0","from":"2.0.3","at":"x"})", "installed",
       R"({"previousVersion":"2.0.3","running":"2.1.0","version":"2.1.0"})"},
      {R"({"version":"2.1.1","from":"2.1.0"})", "install_not_completed",
       R"({"previousVersion":"2.1.0","running":"2.1.0","version":"2.1.1"})"},
      {R"({"version":2,"from":"2.0.0"})", "install_not_completed",
       R"({"previousVersion":"2.0.0","running":"2.1.0","version":""})"},
      {"not json", "install_not_completed", R"({"previousVersion":"","running":"2.1.0","version":""})"},
  };
  for (const auto& c : cases) {
    // The cases share one database, so the log is emptied to let audit() return this case's events
    // alone.
    exec("DELETE FROM audit_events");
    auto v = Json(c.value).dump();
    exec("INSERT INTO settings (key, value) VALUES ('updates.pending_install', '" + c.value + "')");
    ok("bootstrap");
    // The second call must find nothing pending. If the record survived the first, a second event
    // would make the comparison below fail.
    ok("bootstrap");
    // audit() returns details_json as plain text, not as an object. Dumping the details as a JSON
    // string adds the quotes and escapes needed to embed that text in the expected array.
    EXPECT_EQ(audit(), Json::parse("[[\"updates\",null,\"" + c.action + "\"," + Json(c.details).dump() + "]]"))
        << c.value;
    EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'updates.pending_install'"), 0);
  }
}

TEST_F(BootstrapCommand, ASettlementThatCannotRemoveTheRecordLeavesNoEvent) {
  exec("INSERT INTO settings (key, value) VALUES ('updates.pending_install', '{\"version\":\"2.1.0\"}')");
  // A temporary trigger exists just for the connection that created it. It works here because exec
  // and bootstrap both go through the application's registered state.
  exec("CREATE TEMP TRIGGER keep_settings BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  EXPECT_EQ(err("bootstrap"), "SQLITE|disk full");
  // The event must vanish with the failed delete. If it stayed, the record still pending would log
  // the same installation again at the next start.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events"), 0);
  exec("DROP TRIGGER keep_settings");
  ok("bootstrap");
  // With the trigger gone the same record is settled normally, which shows that the failed attempt
  // had left it in place. A record without "from" still counts as installed.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE action = 'installed'"), 1);
}

TEST_F(BootstrapCommand, LockedDatabaseAnswersTheNoDatabaseValuesAndTouchesNothing) {
  save_org();
  exec("INSERT INTO settings (key, value) VALUES ('updates.pending_install', '{\"version\":\"2.1.0\"}')");
  close_db();
  auto b = ok("bootstrap");
  EXPECT_TRUE(b["organization"].is_null());
  // This differs from an open database without an organization, where updates is an object filled
  // with defaults.
  EXPECT_TRUE(b["updates"].is_null());
  EXPECT_EQ(b["structureIssues"], Out::array());
  EXPECT_TRUE(b["geoNotice"].is_null());
  EXPECT_EQ(b["today"], qm::today_in_time_zone(std::nullopt));
  EXPECT_EQ(b["security"]["locked"], true);
  EXPECT_EQ(b["security"]["autoLockMinutes"], 15);
  EXPECT_EQ(err("current_date"), "LOCKED");
  EXPECT_EQ(err("list_time_zones", {{"countryCode", "BJ"}}), "LOCKED");
  EXPECT_EQ(err("dismiss_geo_notice"), "LOCKED");
  // Reopening the same folder makes the table readable again. The record is still there, so the
  // locked bootstrap did not settle it.
  start_on(tmp.path());
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'updates.pending_install'"), 1);
}

// The page asks for the date on its timer: the answer never waits for a command that holds the
// database (its connection, or the slot while a database is swapped in), and still follows the
// organization's zone.
TEST_F(BootstrapCommand, TheDateIsAnsweredWhileTheDatabaseIsHeld) {
  save_org({{"timeZone", "Europe/Paris"}});
  qm::AppState& st = *qm::registered_state();
  for (const char* held : {"connection", "slot"}) {
    std::optional<qm::ConnectionGuard> conn;
    // Built unlocked, so that the first round holds just the connection and the second just the
    // slot.
    std::unique_lock<std::shared_mutex> slot(st.db_lock, std::defer_lock);
    if (std::string(held) == "connection") conn.emplace(std::move(*qm::lock_connection(*st.db)));
    else slot.lock();
    std::promise<std::optional<qm::commands::Answer>> answered;
    auto answer = answered.get_future();
    // The command runs on another thread because this one holds the lock. Asking from here could
    // block with no way to time out.
    std::thread asker([&] { answered.set_value(qm::commands::invoke_now("current_date", qm::commands::Payload{})); });
    // A generous bound on a hang: without it a date held behind the database would never come.
    const bool came = answer.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Both holds are released before the join, so an asker stuck on the database can finish and
    // the failure is reported instead of hanging the test. The join must also precede the first
    // ASSERT, which returns from the test: destroying a thread that is still joinable ends the
    // program.
    conn.reset();
    if (slot.owns_lock()) slot.unlock();
    asker.join();
    ASSERT_TRUE(came) << "the date waited for the " << held;
    auto a = answer.get();
    // The outer optional tells whether the command exists, the inner value whether it succeeded.
    ASSERT_TRUE(a && a->has_value()) << held;
    EXPECT_EQ((*a)->get<std::string>(), qm::today_in_time_zone(std::string("Europe/Paris"))) << held;
  }
}

TEST_F(BootstrapCommand, GeoNoticeIsAnsweredUntilDismissed) {
  // The stored notice starts with "dataset" and has blanks around it, while the answer puts the
  // members in its own order with "dataset" last.
  exec(R"(INSERT INTO settings (key, value) VALUES ('geo.realigned_notice', ' {"dataset":"d","count":1,"regions":1,"cities":0,"properties":["Villa"]} '))");
  EXPECT_EQ(ok("bootstrap")["geoNotice"].dump(),
            R"({"count":1,"regions":1,"cities":0,"properties":["Villa"],"dataset":"d"})");
  // A value that does not form a valid notice is answered as null, yet its row stays until it is
  // dismissed.
  exec(R"(UPDATE settings SET value = '{"count":-1}' WHERE key = 'geo.realigned_notice')");
  EXPECT_TRUE(ok("bootstrap")["geoNotice"].is_null());
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'geo.realigned_notice'"), 1);
  EXPECT_TRUE(ok("dismiss_geo_notice").is_null());
  // Dismissing again with no row left is a success too, so the caller need not check first.
  EXPECT_TRUE(ok("dismiss_geo_notice").is_null());
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'geo.realigned_notice'"), 0);
}

TEST_F(BootstrapCommand, TimeZonesOfACountryAndTheFullList) {
  // Porto-Novo's two cities add up to 1,000,000 people against 800,000 for Lagos, so its zone
  // comes first although Lagos side is larger than either. The unknown Mars zone is dropped
  // despite the largest population, as is the city without a zone, and the Lagos zone keeps its
  // stored blanks.
  exec("INSERT INTO geo_cities (geonameid, country_code, name, search_key, population, time_zone) VALUES "
       "(-901, 'QQ', 'Cotonou', 'cotonou', 700000, 'Africa/Porto-Novo'), "
       "(-902, 'QQ', 'Lagos side', 'lagos side', 800000, ' Africa/Lagos '), "
       "(-903, 'QQ', 'Nowhere', 'nowhere', 9000000, 'Mars/Olympus'), "
       "(-904, 'QQ', 'Parakou', 'parakou', 300000, 'Africa/Porto-Novo'), "
       "(-905, 'QQ', 'Empty', 'empty', 5, NULL)");
  auto upper = ok("list_time_zones", {{"countryCode", "QQ"}});
  EXPECT_EQ(upper["country"], Out::parse(R"(["Africa/Porto-Novo"," Africa/Lagos "])"));
  // The country code is matched without regard to case.
  EXPECT_EQ(ok("list_time_zones", {{"countryCode", "qq"}}), upper);
  auto none = ok("list_time_zones");
  EXPECT_EQ(none["country"], Out::array());
  // A null country code means the same as leaving it out: no country list, but still the full
  // list.
  EXPECT_EQ(ok("list_time_zones", {{"countryCode", nullptr}}), none);
  EXPECT_EQ(ok("list_time_zones", {{"countryCode", "BV"}})["country"], Out::array());
  std::vector<std::string> all = none["all"];
  EXPECT_GT(all.size(), 300u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // Every zone and alias the organization may be saved with, top-level names included, and only those.
  for (const char* z : {"Africa/Porto-Novo", "UTC", "GMT", "CET", "Etc/UTC", "US/Eastern"})
    EXPECT_NE(std::find(all.begin(), all.end(), z), all.end()) << z;
  EXPECT_EQ(std::find(all.begin(), all.end(), "localtime"), all.end());
  for (const auto& z : all) EXPECT_TRUE(qm::is_known_time_zone(z)) << z;
  auto saved = save_org({{"timeZone", "CET"}});
  // The full list and the check made on saving must agree: CET, a name without a region, is listed
  // above and accepted here.
  EXPECT_EQ(saved["timeZone"], "CET");
  // A country's list never offers a name that the full list leaves out.
  exec("INSERT INTO geo_cities (geonameid, country_code, name, search_key, population, time_zone) VALUES "
       "(-911, 'QR', 'A', 'a', 30, 'UTC'), (-912, 'QR', 'B', 'b', 20, 'Factory'), (-913, 'QR', 'C', 'c', 10, 'Etc/UTC')");
  // The populations are 30, 20 and 10. Factory in the middle is left out, and the other two keep
  // their order.
  EXPECT_EQ(ok("list_time_zones", {{"countryCode", "QR"}})["country"], Out::parse(R"(["UTC","Etc/UTC"])"));
  EXPECT_EQ(err("list_time_zones", {{"countryCode", 229}}),
            "invalid args `countryCode` for command `list_time_zones`: invalid type: integer `229`, expected a string");
}

}  // namespace
