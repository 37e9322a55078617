// The update commands driven through a scripted updater: settings, the check and its records,
// the installation and its failures.
#include <functional>

#include "base/config.h"
#include "commands_fixture.h"
#include "updates/settings.h"
#include "updates/updater.h"

namespace qm::testing {
namespace {

using updates::Offer;

// An updater whose every step answers what the test sets.
struct ScriptedUpdater : updates::Updater {
  std::function<std::expected<std::optional<Offer>, std::string>(const std::string&)> on_check;
  std::expected<void, std::string> refusal;
  std::expected<std::string, std::string> package = std::string("verified");
  std::expected<void, std::string> installed;
  std::vector<std::string> steps;

  std::expected<std::optional<Offer>, std::string> check(const std::string& endpoint) override {
    steps.push_back("check " + endpoint);
    return on_check ? on_check(endpoint) : std::optional<Offer>();
  }
  std::expected<void, std::string> can_install() override { return refusal; }
  std::expected<std::string, std::string> download_and_verify(const Offer& o) override {
    steps.push_back("download " + o.version);
    return package;
  }
  std::expected<void, std::string> install(const Offer& o, const std::string&) override {
    steps.push_back("install " + o.version);
    return installed;
  }
  void restart() override { steps.push_back("restart"); }
};

Offer offer(const std::string& version) {
  return Offer{version, "Notes", "2026-12-01T10:00:00Z", "https://u.test/q-" + version + ".tar.gz", "sig", "linux-x86_64"};
}

class UpdatesCommands : public CommandsTest {
 protected:
  ScriptedUpdater* port = nullptr;
  void SetUp() override {
    CommandsTest::SetUp();
    auto p = std::make_unique<ScriptedUpdater>();
    port = p.get();
    updates::set_updater(std::move(p));
  }
  void TearDown() override {
    updates::set_updater(nullptr);
    CommandsTest::TearDown();
  }
  void offering(const std::string& version) {
    port->on_check = [version](const std::string&) { return std::optional<Offer>(offer(version)); };
  }
  Json setting(const std::string& key) {
    auto r = rows("SELECT value FROM settings WHERE key = '" + key + "'");
    return r.empty() ? Json(nullptr) : r[0][0];
  }
  bool slot_filled() {
    std::lock_guard lock(state().update_lock);
    return state().pending_update.has_value();
  }
  Json actions() { return rows("SELECT action FROM audit_events WHERE entity_type = 'updates' ORDER BY id"); }
};

TEST(UpdateEndpoint, NormalizesOrRefusesTheAddress) {
  struct Case { const char* text; const char* result; };
  const Case cases[] = {
      {"  HTTPS://Updates.Example.COM/updates/latest.json  ", "https://updates.example.com/updates/latest.json"},
      {"https://example.com", "https://example.com/"},
      {"https://example.com:443/a?b=1", "https://example.com/a?b=1"},
      {"https://example.com:8443/a", "https://example.com:8443/a"},
      {"https:\\\\example.com\\a", "https://example.com/a"},
      {"https://[::1]:9/x", "https://[::1]:9/x"},
      {"http://example.com/latest.json", "INVARIANT:UPDATE_ENDPOINT_NOT_HTTPS"},
      {"ftp://example.com/", "INVARIANT:UPDATE_ENDPOINT_NOT_HTTPS"},
      {"file:///etc/passwd", "INVARIANT:UPDATE_ENDPOINT_NOT_HTTPS"},
      {"mailto:a@example.com", "INVARIANT:UPDATE_ENDPOINT_NOT_HTTPS"},
      {"not a url", "INVARIANT:UPDATE_ENDPOINT_INVALID"},
      {"example.com/latest.json", "INVARIANT:UPDATE_ENDPOINT_INVALID"},
      {"https://", "INVARIANT:UPDATE_ENDPOINT_INVALID"},
      {"https://user:secret@example.com/", "INVARIANT:UPDATE_ENDPOINT_INVALID"},
      {"https://user@example.com/", "INVARIANT:UPDATE_ENDPOINT_INVALID"},
      {"https://exa mple.com/", "INVARIANT:UPDATE_ENDPOINT_INVALID"},
      {"https://example.com:99999/", "INVARIANT:UPDATE_ENDPOINT_INVALID"},
      {"https://example.com/a b", "INVARIANT:UPDATE_ENDPOINT_INVALID"},
  };
  for (const auto& c : cases) {
    auto r = updates::validate_update_endpoint(c.text);
    EXPECT_EQ(r ? *r : app_error_to_wire(r.error()), c.result) << c.text;
  }
}

TEST_F(UpdatesCommands, SettingsStartAtTheDefaultAndReadTheFlagStrictly) {
  Out fresh = ok("update_settings");
  EXPECT_EQ(fresh.dump(), Out({{"autoCheck", false}, {"endpoint", std::string(config::kUpdateEndpoint)},
                               {"defaultEndpoint", std::string(config::kUpdateEndpoint)}, {"lastCheckedAt", nullptr},
                               {"lastResult", nullptr}}).dump());
  for (const char* stored : {"true", " 1", "yes"}) {
    exec(std::string("INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES ('updates.auto_check', '") + stored +
         "', 'x')");
    EXPECT_FALSE(ok("update_settings")["autoCheck"].get<bool>()) << stored;
  }
}

TEST_F(UpdatesCommands, SavingStoresTheNormalizedAddressWithOneEventPerSave) {
  Out saved = ok("set_update_settings", {{"autoCheck", true}, {"endpoint", "  HTTPS://Mirror.Example.ORG  "}});
  EXPECT_TRUE(saved["autoCheck"].get<bool>());
  EXPECT_EQ(saved["endpoint"], "https://mirror.example.org/");
  EXPECT_EQ(setting("updates.auto_check"), "1");
  ok("set_update_settings", {{"autoCheck", true}, {"endpoint", "https://mirror.example.org/"}});
  Out blank = ok("set_update_settings", {{"autoCheck", false}, {"endpoint", "   "}});
  EXPECT_EQ(blank["endpoint"], std::string(config::kUpdateEndpoint));
  EXPECT_EQ(setting("updates.endpoint"), std::string(config::kUpdateEndpoint));
  auto events = audit("action = 'settings_changed'");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0][3], R"({"autoCheck":true,"endpoint":"https://mirror.example.org/"})");
  EXPECT_EQ(events[0][1], nullptr);

  Json before = rows("SELECT key, value FROM settings ORDER BY key");
  for (const char* bad : {"http://mirror.example.org/", "no url", "https://me:pw@mirror.example.org/"}) {
    std::string e = err("set_update_settings", {{"autoCheck", true}, {"endpoint", bad}});
    EXPECT_TRUE(e == "INVARIANT:UPDATE_ENDPOINT_NOT_HTTPS" || e == "INVARIANT:UPDATE_ENDPOINT_INVALID") << bad << e;
  }
  EXPECT_NE(err("set_update_settings", {{"endpoint", "https://x.test/"}}).find("autoCheck"), std::string::npos);
  EXPECT_NE(err("set_update_settings", {{"autoCheck", "yes"}, {"endpoint", "https://x.test/"}}).find("autoCheck"),
            std::string::npos);
  // A failed audit event leaves both settings as they were.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  EXPECT_FALSE(err("set_update_settings", {{"autoCheck", true}, {"endpoint", "https://other.example/"}}).empty());
  EXPECT_EQ(rows("SELECT key, value FROM settings ORDER BY key"), before);
  EXPECT_EQ(audit("action = 'settings_changed'").size(), 3u);
}

TEST_F(UpdatesCommands, ACheckRecordsItsOutcomeAndKeepsTheOffer) {
  ok("set_update_settings", {{"autoCheck", false}, {"endpoint", "https://U.test/latest.json"}});
  offering("2.2.0");
  Out info = call("check_for_updates", Json::object()).value();
  EXPECT_EQ(info.dump(), R"({"version":"2.2.0","currentVersion":"2.1.0","notes":"Notes","pubDate":"2026-12-01T10:00:00Z",)"
                         R"("downloadUrl":"https://u.test/q-2.2.0.tar.gz","target":"linux-x86_64"})");
  EXPECT_EQ(port->steps, std::vector<std::string>{"check https://u.test/latest.json"});
  EXPECT_TRUE(slot_filled());
  EXPECT_EQ(setting("updates.last_result"), "available:2.2.0");
  EXPECT_EQ(audit("action = 'checked'")[0][3],
            R"({"endpoint":"https://u.test/latest.json","result":"available:2.2.0","trigger":"manual"})");

  // A failed check keeps the offer and records the error.
  port->on_check = [](const std::string&) -> std::expected<std::optional<Offer>, std::string> {
    return std::unexpected("Could not connect to server");
  };
  EXPECT_EQ(err("check_for_updates", {{"trigger", "startup"}}), "INVARIANT:UPDATE_CHECK_FAILED|Could not connect to server");
  EXPECT_TRUE(slot_filled());
  Out settings = ok("update_settings");
  EXPECT_EQ(settings["lastResult"], "error:Could not connect to server");
  EXPECT_EQ(settings["lastCheckedAt"].get<std::string>().size(), 24u);
  EXPECT_EQ(audit("action = 'checked'")[1][3],
            R"({"endpoint":"https://u.test/latest.json","result":"error:Could not connect to server","trigger":"startup"})");

  // Nothing newer: null, and the offer is dropped.
  port->on_check = nullptr;
  EXPECT_EQ(ok("check_for_updates", {{"trigger", nullptr}}), Out(nullptr));
  EXPECT_FALSE(slot_filled());
  EXPECT_EQ(setting("updates.last_result"), "up_to_date");
  EXPECT_EQ(audit("action = 'checked'").size(), 3u);
}

TEST_F(UpdatesCommands, ABadStoredEndpointStopsTheCheckBeforeTheNetwork) {
  exec("INSERT INTO settings (key, value, updated_at) VALUES ('updates.endpoint', 'http://plain.test/', 'x')");
  EXPECT_EQ(err("check_for_updates"), "INVARIANT:UPDATE_ENDPOINT_NOT_HTTPS");
  EXPECT_TRUE(port->steps.empty());
  EXPECT_EQ(setting("updates.last_result"), nullptr);
  EXPECT_TRUE(actions().empty());
}

TEST_F(UpdatesCommands, ADatabaseClosedDuringTheCheckAnswersLockedWithTheSlotUpdated) {
  port->on_check = [this](const std::string&) {
    EXPECT_TRUE(close_database(state()).has_value());
    return std::optional<Offer>(offer("2.3.0"));
  };
  EXPECT_EQ(err("check_for_updates"), "LOCKED");
  EXPECT_TRUE(slot_filled());
}

TEST_F(UpdatesCommands, InstallingNeedsAnOfferAndRecordsEachStep) {
  EXPECT_EQ(err("install_update"), "INVARIANT:UPDATE_NONE_PENDING");
  ok("check_for_updates");
  EXPECT_EQ(err("install_update"), "INVARIANT:UPDATE_NONE_PENDING");
  EXPECT_EQ(actions(), Json::parse(R"([["checked"]])"));

  offering("2.2.0");
  ok("check_for_updates");
  port->package = std::unexpected("the package signature does not match");
  EXPECT_EQ(err("install_update"), "INVARIANT:UPDATE_INSTALL_FAILED|the package signature does not match");
  EXPECT_EQ(setting("updates.pending_install"), nullptr);
  auto events = audit("action LIKE 'install%'");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0][3], R"({"url":"https://u.test/q-2.2.0.tar.gz","version":"2.2.0"})");
  EXPECT_EQ(events[1][3], R"({"error":"the package signature does not match","version":"2.2.0"})");

  // A failed installer removes the pending record; the offer stays for another try.
  port->package = std::string("verified");
  port->installed = std::unexpected("cannot move the new version into place");
  EXPECT_EQ(err("install_update"), "INVARIANT:UPDATE_INSTALL_FAILED|cannot move the new version into place");
  EXPECT_EQ(setting("updates.pending_install"), nullptr);
  EXPECT_TRUE(slot_filled());

  port->installed = {};
  port->steps.clear();
  EXPECT_TRUE(call("install_update").has_value());
  EXPECT_EQ(port->steps, (std::vector<std::string>{"download 2.2.0", "install 2.2.0", "restart"}));
  EXPECT_FALSE(state().db);  // closed before the restart
}

TEST_F(UpdatesCommands, AFailedAuditEventLeavesNoRecordOfACheckOrAnInstall) {
  offering("2.2.0");
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  EXPECT_FALSE(err("check_for_updates").empty());
  EXPECT_EQ(setting("updates.last_checked_at"), nullptr);
  EXPECT_EQ(setting("updates.last_result"), nullptr);
  EXPECT_TRUE(slot_filled());  // the check itself ran
  port->steps.clear();
  EXPECT_FALSE(err("install_update").empty());
  EXPECT_TRUE(port->steps.empty());  // nothing downloaded without its "install_started" event
  EXPECT_EQ(setting("updates.pending_install"), nullptr);
}

TEST_F(UpdatesCommands, ThePendingRecordNamesBothVersions) {
  offering("2.2.0");
  ok("check_for_updates");
  ASSERT_TRUE(updates::record_pending_install(state(), "2.2.0"));
  auto record = Json::parse(setting("updates.pending_install").get<std::string>());
  EXPECT_EQ(record["from"], "2.1.0");
  EXPECT_EQ(record["version"], "2.2.0");
  EXPECT_EQ(record.begin().key(), "at");
  ASSERT_TRUE(updates::record_failed_install(state(), "2.2.0", "stop here"));
  EXPECT_EQ(setting("updates.pending_install"), nullptr);
}

TEST_F(UpdatesCommands, APackageManagedCopyIsRefusedBeforeAnythingIsFetched) {
  offering("2.2.0");
  ok("check_for_updates");
  port->refusal = std::unexpected("installed by the system's package manager: update it through the package manager");
  EXPECT_EQ(err("install_update"),
            "INVARIANT:UPDATE_INSTALL_FAILED|installed by the system's package manager: update it through the package manager");
  EXPECT_EQ(port->steps.size(), 1u);  // the check only
  EXPECT_EQ(actions(), Json::parse(R"([["checked"]])"));
}

}  // namespace
}  // namespace qm::testing
