// Form drafts: save_form_draft, get_form_draft, list_form_drafts, delete_form_draft and
// clear_form_drafts, with their key and payload rules, pruning and the audit of a clear.
#include <chrono>

#include "base/clock.h"
#include "commands_fixture.h"
#include "drafts/drafts.h"

using namespace qm::testing;

namespace {

using std::chrono::system_clock;

// Goes back from the real clock, because saving and listing prune by the current time. The text is
// fixed-width UTC, so comparing two of these strings gives the same answer as comparing the two
// instants.
std::string ago(std::chrono::milliseconds d) { return qm::timestamp_text(system_clock::now() - d); }
constexpr auto kDay = std::chrono::hours(24);

class Drafts : public CommandsTest {
 protected:
  Out save(const std::string& key, const std::string& payload, Json label = nullptr) {
    return ok("save_form_draft", {{"key", key}, {"payload", payload}, {"label", label}});
  }
  std::string save_err(const std::string& key, const std::string& payload) {
    return err("save_form_draft", {{"key", key}, {"payload", payload}});
  }
  // Stores a draft row directly, with the given last-update time.
  void seed(const std::string& key, const std::string& updated_at, const std::string& payload = "{}") {
    // Splices the values into the SQL text, so none may hold a single quote. Bypassing the command
    // skips its key and payload checks and its pruning, which lets a test set up more or older
    // drafts than a save would leave.
    exec("INSERT INTO form_drafts (key, payload, label, created_at, updated_at) VALUES ('" + key + "', '" + payload +
         "', NULL, '" + updated_at + "', '" + updated_at + "')");
  }
  Json keys() { return rows("SELECT key FROM form_drafts ORDER BY key"); }
  Json stored() { return rows("SELECT key, payload, label, created_at, updated_at FROM form_drafts ORDER BY key"); }
};

TEST_F(Drafts, SaveStoresThePayloadAsSentAndAnswersTheRecord) {
  // The uneven spaces and the line break would be lost if the payload were parsed and written out
  // again, so equality with this text proves it is kept byte for byte.
  const std::string payload = "{ \"name\" : \"Villa\",\n  \"units\": [ {\"label\": \"A\"} ] }";
  auto d = save("property:new", payload, "  Nouveau bien ");
  std::vector<std::string> names;
  // Reads the member names in the order they are answered. Sorted names would begin with
  // createdAt, so the expected list also fixes the order.
  for (auto it = d.begin(); it != d.end(); ++it) names.push_back(it.key());
  EXPECT_EQ(names, (std::vector<std::string>{"key", "payload", "label", "createdAt", "updatedAt"}));
  EXPECT_EQ(d["key"], "property:new");
  EXPECT_EQ(d["payload"], payload);
  EXPECT_EQ(d["label"], "  Nouveau bien ");
  EXPECT_EQ(d["createdAt"], d["updatedAt"]);
  EXPECT_EQ(d["createdAt"].get<std::string>().size(), 24u);
  EXPECT_EQ(stored(), Json::array({Json::array({"property:new", payload, "  Nouveau bien ", d["createdAt"],
                                                d["updatedAt"]})}));
  EXPECT_EQ(ok("get_form_draft", {{"key", "property:new"}}), d);

  // No label, or a null one, is stored as none.
  EXPECT_TRUE(ok("save_form_draft", {{"key", "tenant:new"}, {"payload", "{}"}})["label"].is_null());
  EXPECT_TRUE(save("lease:new", "[]", nullptr)["label"].is_null());
  // Saving a draft leaves no audit event.
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'draft'"), 0);
}

TEST_F(Drafts, SavingAgainKeepsTheCreationTimeAndReplacesTheRest) {
  // The two seeded times differ by a day, so the checks can tell that created_at is carried over
  // and not rebuilt from the old updated_at.
  exec("INSERT INTO form_drafts (key, payload, label, created_at, updated_at) VALUES "
       "('charge:manual', '{\"a\":1}', 'Old', '2026-01-02T03:04:05.006Z', '2026-01-03T03:04:05.006Z')");
  auto d = save("charge:manual", "{\"a\":2}", "Échéance manuelle");
  EXPECT_EQ(d["createdAt"], "2026-01-02T03:04:05.006Z");
  EXPECT_GT(d["updatedAt"].get<std::string>(), "2026-01-03T03:04:05.006Z");
  EXPECT_EQ(d["payload"], "{\"a\":2}");
  EXPECT_EQ(d["label"], "Échéance manuelle");
  // A later save without a label clears it.
  EXPECT_TRUE(save("charge:manual", "{\"a\":3}")["label"].is_null());
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts"), 1);
}

TEST_F(Drafts, KeysAreTrimmedAndLimitedTo200Bytes) {
  auto d = save("  tenant:new\t\n", "{\"lastName\":\"Koffi\"}");
  EXPECT_EQ(d["key"], "tenant:new");
  EXPECT_EQ(ok("get_form_draft", {{"key", "tenant:new"}})["payload"], "{\"lastName\":\"Koffi\"}");
  EXPECT_EQ(ok("get_form_draft", {{"key", " tenant:new "}})["key"], "tenant:new");
  EXPECT_EQ(save("\xE2\x80\x83tenant:new\xC2\xA0", "1")["key"], "tenant:new");  // Unicode spaces
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts"), 1);

  std::string k200(200, 'k');
  // The limit applies after trimming: 2 + 200 + 2 = 204 bytes come in and 200 remain, which is
  // accepted.
  EXPECT_EQ(save("  " + k200 + "  ", "{}")["key"], k200);
  std::string accented200;  // 100 two-byte characters
  for (int i = 0; i < 100; ++i) accented200 += "é";
  EXPECT_EQ(save(accented200, "{}")["key"], accented200);
  EXPECT_EQ(ok("delete_form_draft", {{"key", " " + k200}}), true);
  EXPECT_EQ(ok("delete_form_draft", {{"key", "tenant:new  "}}), true);
  EXPECT_EQ(ok("delete_form_draft", {{"key", "tenant:new"}}), false);
}

TEST_F(Drafts, RefusalsInTheirOrderWriteNothing) {
  // A row already stands under the key that most cases use, so a refused save that still replaced
  // it would show in the comparison with this snapshot, times included.
  save("payment:new", "{\"amount\":\"5\"}", "Encaissement en cours");
  Json before = stored();
  // Leaves room for the two brackets: 262,142 spaces + 2 = 262,144 bytes.
  std::string big(qm::kDraftPayloadMaxBytes - 2, ' ');
  std::string valid_max = "[" + big + "]";  // exactly 262,144 bytes
  ASSERT_EQ(valid_max.size(), qm::kDraftPayloadMaxBytes);
  // One space more makes 262,145 bytes. It is still valid JSON, an array with nothing but white
  // space, so size is the sole reason to refuse it.
  std::string too_large = "[" + big + " ]";
  struct Case {
    std::string key, payload, error;
  } cases[] = {
      {"", "{}", "INVARIANT:DRAFT_KEY_INVALID"},
      {" \t\n ", "{}", "INVARIANT:DRAFT_KEY_INVALID"},
      {std::string(201, 'k'), "{}", "INVARIANT:DRAFT_KEY_INVALID"},
      {" " + std::string(201, 'k') + " ", "{}", "INVARIANT:DRAFT_KEY_INVALID"},
      {"", "", "INVARIANT:DRAFT_KEY_INVALID"},  // the key is checked first
      {"payment:new", too_large, "INVARIANT:DRAFT_TOO_LARGE"},
      {"payment:new", too_large + "}", "INVARIANT:DRAFT_TOO_LARGE"},  // size before content
      {"payment:new", "", "INVARIANT:DRAFT_PAYLOAD_INVALID"},
      {"payment:new", "   ", "INVARIANT:DRAFT_PAYLOAD_INVALID"},
      {"payment:new", "{", "INVARIANT:DRAFT_PAYLOAD_INVALID"},
      {"payment:new", "{} x", "INVARIANT:DRAFT_PAYLOAD_INVALID"},
      {"payment:new", "{}{}", "INVARIANT:DRAFT_PAYLOAD_INVALID"},
      {"payment:new", "1 2", "INVARIANT:DRAFT_PAYLOAD_INVALID"},
      {"payment:new", "{'a':1}", "INVARIANT:DRAFT_PAYLOAD_INVALID"},
      {"payment:new", "NaN", "INVARIANT:DRAFT_PAYLOAD_INVALID"},
      {"payment:new", "{\"a\":1,}", "INVARIANT:DRAFT_PAYLOAD_INVALID"},
      {"payment:new", "{} // note", "INVARIANT:DRAFT_PAYLOAD_INVALID"},
      {"payment:new", "\xEF\xBB\xBF{}", "INVARIANT:DRAFT_PAYLOAD_INVALID"},  // byte-order mark
      {"payment:new", "\"a\tb\"", "INVARIANT:DRAFT_PAYLOAD_INVALID"},        // raw control character
      {"payment:new", "\"\\ud800\"", "INVARIANT:DRAFT_PAYLOAD_INVALID"},     // lone surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(save_err(c.key, c.payload), c.error) << c.payload.substr(0, 40);
  EXPECT_EQ(stored(), before);

  // Reading and deleting apply the key rule too: a blank key is an error there, not a missing
  // draft answered with null or false.
  for (const char* key : {"", "   "}) {
    EXPECT_EQ(err("get_form_draft", {{"key", key}}), "INVARIANT:DRAFT_KEY_INVALID");
    EXPECT_EQ(err("delete_form_draft", {{"key", key}}), "INVARIANT:DRAFT_KEY_INVALID");
  }
  EXPECT_EQ(err("delete_form_draft", {{"key", std::string(201, 'k')}}), "INVARIANT:DRAFT_KEY_INVALID");
  EXPECT_EQ(stored(), before);

  // At the limits, and any JSON value, with white space around it.
  EXPECT_EQ(save("payment:new", valid_max)["payload"].get<std::string>().size(), qm::kDraftPayloadMaxBytes);
  // Each text comes back unchanged, including the outer white space and the escape for é, which is
  // not turned into its letter.
  for (const char* payload : {"5", "-1.5e3", "\"texte\"", "null", "true", "[]", " {}\n\t ", "{\"a\":\"\\u00e9\"}"})
    EXPECT_EQ(save("expense:new", payload)["payload"], payload);
}

// The same bad requests run twice, with the database open and closed, and must give the same text
// both times: decoding comes before the lock check. Key and payload rules come after it, so a
// blank key that decodes well answers LOCKED once the database is closed.
TEST_F(Drafts, ArgumentsAreDecodedBeforeTheLockAndCheckedAfterIt) {
  struct Case {
    std::string name;
    Json args;
    std::string error;
  } cases[] = {
      {"save_form_draft", {{"payload", "{}"}},
       "invalid args `key` for command `save_form_draft`: command save_form_draft missing required key key"},
      {"save_form_draft", {{"key", "k"}},
       "invalid args `payload` for command `save_form_draft`: command save_form_draft missing required key payload"},
      {"save_form_draft", {{"key", "k"}, {"payload", Json::object()}},
       "invalid args `payload` for command `save_form_draft`: invalid type: map, expected a string"},
      {"save_form_draft", {{"key", "k"}, {"payload", "{}"}, {"label", 3}},
       "invalid args `label` for command `save_form_draft`: invalid type: integer `3`, expected a string"},
      {"save_form_draft", {{"key", nullptr}, {"payload", "{}"}},
       "invalid args `key` for command `save_form_draft`: invalid type: null, expected a string"},
      {"get_form_draft", Json::object(),
       "invalid args `key` for command `get_form_draft`: command get_form_draft missing required key key"},
      {"delete_form_draft", {{"key", 1}},
       "invalid args `key` for command `delete_form_draft`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.name, c.args), c.error) << c.name << " " << c.args.dump();
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts"), 0);

  close_db();
  for (const auto& c : cases) EXPECT_EQ(err(c.name, c.args), c.error) << "locked " << c.name;
  // With no database open, even an invalid key or payload answers "LOCKED".
  EXPECT_EQ(err("save_form_draft", {{"key", " "}, {"payload", ""}}), "LOCKED");
  EXPECT_EQ(err("save_form_draft", {{"key", "k"}, {"payload", "{}"}}), "LOCKED");
  EXPECT_EQ(err("get_form_draft", {{"key", ""}}), "LOCKED");
  EXPECT_EQ(err("list_form_drafts"), "LOCKED");
  EXPECT_EQ(err("delete_form_draft", {{"key", "k"}}), "LOCKED");
  EXPECT_EQ(err("clear_form_drafts"), "LOCKED");
}

TEST_F(Drafts, GetAnswersNullForAMissingDraft) {
  EXPECT_TRUE(ok("get_form_draft", {{"key", "lease:new"}}).is_null());
  EXPECT_EQ(ok("delete_form_draft", {{"key", "lease:new"}}), false);
}

TEST_F(Drafts, ListIsMostRecentFirstAndPrunesOldDrafts) {
  EXPECT_EQ(ok("list_form_drafts"), Out::array());
  // Seeded at 3, 1, 59 and 61 days, so the answer b, a, c can come neither from insertion order
  // nor from key order; only the last is past the 60-day age.
  seed("a", ago(3 * kDay));
  seed("b", ago(1 * kDay));
  seed("c", ago(59 * kDay));
  seed("old", ago(61 * kDay));
  auto list = ok("list_form_drafts");
  std::vector<std::string> order;
  for (const auto& d : list) order.push_back(d["key"]);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(list[0].size(), 5u);
  EXPECT_TRUE(list[0]["label"].is_null());
  EXPECT_EQ(keys(), Json::parse(R"([["a"],["b"],["c"]])"));  // the 61-day-old draft is gone for good
}

TEST_F(Drafts, SavingPrunesOldDraftsAndKeepsTheFiftyMostRecent) {
  seed("old", ago(61 * kDay));
  // d0 is 100 minutes old and d49 is 51, so the higher number is the more recent and the new save
  // is newer than them all. With the expired row that makes 52: the age rule takes "old", the
  // limit of fifty takes d0.
  for (int i = 0; i < 50; ++i) seed("d" + std::to_string(i), ago(std::chrono::minutes(100 - i)));
  save("tenant:new", "{}");
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts"), 50);
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts WHERE key IN ('old', 'd0')"), 0);  // too old, least recent
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts WHERE key IN ('d1', 'd49', 'tenant:new')"), 3);
  // Replacing a kept draft makes it the most recent: the next new one pushes out d1, not it.
  save("d1", "{}");
  save("lease:new", "{}");
  // At this point d2, seeded 98 minutes back, has the oldest time, as d1 (99 minutes) was just
  // given a new one. lease:new makes 51 rows and d2 goes.
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts WHERE key = 'd2'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts WHERE key IN ('d1', 'lease:new')"), 2);
}

TEST_F(Drafts, AgeCutoffIsExactlySixtyDays) {
  // One reading of the clock serves the seeds and the pruning. Going through a command would read
  // the clock again later, and the row seeded at the cutoff could then be too old by a few
  // milliseconds. A draft of exactly the maximum age stays; one millisecond more and it goes.
  auto now = system_clock::now();
  auto cutoff = now - std::chrono::seconds(qm::kDraftMaxAgeSeconds);
  seed("at", qm::timestamp_text(cutoff));
  seed("before", qm::timestamp_text(cutoff - std::chrono::milliseconds(1)));
  auto r = qm::with_db(state(), [&](sqlite3* db) { return qm::prune_form_drafts(db, now); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(keys(), Json::parse(R"([["at"]])"));
}

TEST_F(Drafts, TimestampFormatMatchesTheClock) {
  using namespace std::chrono;
  EXPECT_EQ(qm::timestamp_text(system_clock::time_point(milliseconds(1772874902123))), "2026-03-07T09:15:02.123Z");
  EXPECT_EQ(qm::timestamp_text(system_clock::time_point(milliseconds(0))), "1970-01-01T00:00:00.000Z");
  // Before 1970 the seconds must be rounded down, not towards zero: -1 ms is second -1 plus 999
  // ms, hence 23:59:59.999.
  EXPECT_EQ(qm::timestamp_text(system_clock::time_point(milliseconds(-1))), "1969-12-31T23:59:59.999Z");
}

// Adding 10 keeps the suffix at two digits, so the milliseconds run from .010 to .059 and each
// text has the usual 24 characters that string comparison relies on.
TEST_F(Drafts, ADraftPrunedAtOnceIsReportedNotFound) {
  // Fifty drafts dated after now (the clock was set back): the new draft is the least recent and
  // the pruning removes it again.
  for (int i = 0; i < 50; ++i) seed("f" + std::to_string(i), "2999-01-01T00:00:00.0" + std::to_string(10 + i) + "Z");
  // The save makes 51 rows, and pruning drops the one with the oldest time, which is the draft
  // just written. The caller then gets an error instead of a record that is no longer stored.
  EXPECT_EQ(save_err("tenant:new", "{}"), "INVARIANT:DRAFT_NOT_FOUND");
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts"), 50);
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts WHERE key = 'tenant:new'"), 0);
}

TEST_F(Drafts, ClearDeletesEverythingAndAuditsOnlyAClearThatDeleted) {
  EXPECT_EQ(ok("clear_form_drafts"), 0);
  EXPECT_EQ(audit("entity_type = 'draft'"), Json::array());
  save("tenant:new", "{}");
  save("lease:new", "{}");
  save("expense:new", "{}");
  EXPECT_EQ(ok("delete_form_draft", {{"key", "missing"}}), false);
  EXPECT_EQ(ok("clear_form_drafts"), 3);
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts"), 0);
  // The count answered is the one stored in the audit details. The event stands for the whole
  // clear and names no single draft, so its entity id is null.
  EXPECT_EQ(audit("entity_type = 'draft'"), Json::parse(R"([["draft", null, "cleared", "{\"count\":3}"]])"));
  EXPECT_EQ(ok("clear_form_drafts"), 0);
  EXPECT_EQ(audit("entity_type = 'draft'").size(), 1u);
}

TEST_F(Drafts, AFailedClearAuditKeepsEveryDraft) {
  save("tenant:new", "{}");
  save("lease:new", "{}");
  // A temporary trigger belongs to this connection alone. RAISE(ABORT) undoes just the failed
  // INSERT, so drafts already deleted can only come back if the deletion and the audit share a
  // transaction that is rolled back.
  exec("CREATE TEMP TRIGGER audit_down BEFORE INSERT ON audit_events BEGIN SELECT RAISE(ABORT, 'audit down'); END;");
  EXPECT_EQ(err("clear_form_drafts"), "SQLITE|audit down");
  EXPECT_EQ(count("SELECT count(*) FROM form_drafts"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM audit_events WHERE entity_type = 'draft'"), 0);
}

TEST_F(Drafts, DraftsSurviveARestart) {
  auto d = save("expense:new", "{\"vendor\":\"Sodeco\"}", "Dépense en cours");
  start_on(tmp.path());
  EXPECT_EQ(ok("get_form_draft", {{"key", "expense:new"}}), d);
}

}  // namespace
