/*
 * Checks how invoke_handler finds a command by name and answers it: its boolean says whether the
 * name was handled, and the result arrives through a Reply callback. The capture helper turns that
 * callback into a counter and a stored Answer, so a test can tell silence, one answer and repeated
 * answers apart. The registered state is shared between tests, so those that start it on a
 * temporary directory also reset it before they end.
 */
#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "test_support.h"

using namespace qm;
using namespace qm::commands;

namespace {

struct Captured {
  int calls = 0;
  std::optional<Answer> answer;
};

// The lambda keeps a reference to c, so the Captured must outlive the returned Reply.
Reply capture(Captured& c) {
  return [&c](Answer a) {
    ++c.calls;
    c.answer = std::move(a);
  };
}

}  // namespace

TEST(Dispatch, NamesMatchExactlyOrAreNotHandled) {
  qm::testing::TempDir tmp;
  qm::testing::start_on(tmp.path());
  for (const char* name : {"nope", "Bootstrap", "bootstrap ", " bootstrap", ""}) {
    Captured c;
    EXPECT_FALSE(invoke_handler(name, Payload{}, capture(c))) << name;
    EXPECT_EQ(c.calls, 0) << name;
  }
  EXPECT_EQ(not_found_text("Bootstrap"), "Command Bootstrap not found");
  reset_app_state_for_tests();
}

TEST(Dispatch, AMainThreadCommandAnswersOnceBeforeReturning) {
  qm::testing::TempDir tmp;
  qm::testing::start_on(tmp.path());
  Captured ok;
  ASSERT_TRUE(invoke_handler("list_time_zones", Payload{}, capture(ok)));
  EXPECT_EQ(ok.calls, 1);
  // The outer optional says that an answer came, the inner has_value that it is a result and not
  // an error.
  ASSERT_TRUE(ok.answer && ok.answer->has_value());
  EXPECT_TRUE((**ok.answer).is_object());

  // A decoding failure is answered the same way, once, without running the body.
  auto payload = parse_payload(R"({"countryCode":5})");
  ASSERT_TRUE(payload);
  Captured bad;
  ASSERT_TRUE(invoke_handler("list_time_zones", *payload, capture(bad)));
  EXPECT_EQ(bad.calls, 1);
  ASSERT_TRUE(bad.answer && !bad.answer->has_value());
  EXPECT_EQ(bad.answer->error(),
            "invalid args `countryCode` for command `list_time_zones`: invalid type: integer `5`, expected a string");
  reset_app_state_for_tests();
}

TEST(Dispatch, ACommandWithoutArgumentsRunsOnAnyPayload) {
  qm::testing::TempDir tmp;
  qm::testing::start_on(tmp.path());
  Payload raw;
  // Marks the payload as bytes: current_date runs anyway, while day_operations has to read a key
  // and refuses it.
  raw.raw = true;
  auto array = parse_payload("[1,2]");
  auto empty = parse_payload("");
  ASSERT_TRUE(array && empty);
  EXPECT_TRUE(empty->value.is_object());
  for (const Payload* p : {&raw, &*array, &*empty}) {
    auto a = invoke_now("current_date", *p);
    ASSERT_TRUE(a && a->has_value());
  }
  // …but a required key cannot come from raw bytes.
  auto a = invoke_now("day_operations", raw);
  ASSERT_TRUE(a && !a->has_value());
  EXPECT_EQ(a->error(),
            "invalid args `date` for command `day_operations`: command day_operations expected a value for key date but "
            "the IPC call used a bytes payload");
  reset_app_state_for_tests();
}

TEST(Dispatch, WithoutARegisteredStateTheCommandSaysSo) {
  // The reset comes first so that a state left by an earlier test cannot satisfy the command.
  reset_app_state_for_tests();
  auto a = invoke_now("current_date", Payload{});
  ASSERT_TRUE(a && !a->has_value());
  EXPECT_NE(a->error().find("`state`"), std::string::npos);
  EXPECT_NE(a->error().find("current_date"), std::string::npos);
}
