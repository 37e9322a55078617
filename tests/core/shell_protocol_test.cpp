// The request protocol shared by the desktop shell and the test bridge, the shell's dialog
// arguments, and the one-thread worker pool on which the bridge runs its main-thread commands.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/embedded.h"
#include "base/workers.h"
#include "shell/dialog_args.h"
#include "shell/protocol.h"

namespace {

using qm::commands::Payload;
using qm::shell::decode_dialog;

// A text that does not parse is recorded with EXPECT, since ASSERT cannot be used in a function
// that returns a value; the test then goes on with an empty payload.
Payload payload(const char* json) {
  auto p = qm::commands::parse_payload(json);
  EXPECT_TRUE(p.has_value()) << json;
  return p ? *p : Payload{};
}

TEST(ShellProtocol, InvokePathNamesTheCommand) {
  EXPECT_EQ(qm::shell::invoke_name("/invoke/bootstrap"), "bootstrap");
  // The name is what follows the prefix, untrimmed: the trailing space stays, so such a path does
  // not name `bootstrap`.
  EXPECT_EQ(qm::shell::invoke_name("/invoke/bootstrap "), "bootstrap ");
  // An empty name is still an invoke path and differs from nullopt, which marks a path outside
  // `/invoke/`; without the closing slash the prefix does not match.
  EXPECT_EQ(qm::shell::invoke_name("/invoke/"), "");
  EXPECT_EQ(qm::shell::invoke_name("/index.html"), std::nullopt);
  EXPECT_EQ(qm::shell::invoke_name("/invoke"), std::nullopt);
}

TEST(ShellProtocol, AnswersBecomeStatusTypeAndBody) {
  qm::wire::Out value = qm::wire::Out::object();
  // "z" is set before "a" on purpose: a body with sorted keys would begin with "a" and fail the
  // comparison below.
  value["z"] = 1;
  value["a"] = "é";
  auto ok = qm::shell::to_http(qm::commands::Answer(value));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.content_type, "application/json");
  EXPECT_EQ(ok.body, "{\"z\":1,\"a\":\"é\"}");  // compact, keys as written

  // A command that answers null still gives a body, the four characters `null`, so the caller has
  // JSON to parse.
  auto null_answer = qm::shell::to_http(qm::commands::Answer(qm::wire::Out(nullptr)));
  EXPECT_EQ(null_answer.body, "null");

  // The error goes out as it stands, in plain text and without JSON quotes, so a caller must look
  // at the status before it parses the body.
  auto err = qm::shell::to_http(qm::commands::Answer(std::unexpected(std::string("LOCKED"))));
  EXPECT_EQ(err.status, 400);
  EXPECT_EQ(err.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(err.body, "LOCKED");

  // An unknown name gets 404, which keeps it apart from a known command that failed with 400.
  auto missing = qm::shell::not_found_answer("nope");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "Command nope not found");
}

TEST(ShellProtocol, InvalidUtf8InAnAnswerIsReplacedNotFatal) {
  // The literal is split because a hex escape takes every hex digit that follows: `\xffb` would be
  // read as one escape. The lone byte FF is not valid UTF-8 and comes out as U+FFFD, the bytes EF
  // BF BD.
  auto a = qm::shell::to_http(qm::commands::Answer(qm::wire::Out(std::string("a\xff" "b"))));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "\"a\xEF\xBF\xBD" "b\"");
}

TEST(ShellProtocol, UiFilesAreServedWithTheirTypeAndPagesAreMarked) {
  auto page = qm::shell::ui_file_answer("/");
  EXPECT_EQ(page.answer.status, 200);
  EXPECT_TRUE(page.answer.content_type.starts_with("text/html")) << page.answer.content_type;
  EXPECT_FALSE(page.answer.body.empty());
  EXPECT_TRUE(page.page);

  auto missing = qm::shell::ui_file_answer("/no-such-file.js");
  EXPECT_EQ(missing.answer.status, 404);
  EXPECT_EQ(missing.answer.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(missing.answer.body, "not found");
  EXPECT_FALSE(missing.page);
}

TEST(ShellProtocol, ThePagePolicyForbidsEveryFramingPage) {
  std::string csp = qm::embedded::content_security_policy();
  // `rfind` with position 0 can match only at the start, so 0 means that the policy begins with
  // this directive.
  EXPECT_EQ(csp.rfind("default-src 'self'; ", 0), 0u) << csp;
  EXPECT_NE(csp.find("; frame-ancestors 'none'"), std::string::npos) << csp;
}

TEST(ShellProtocol, OnlyTheThreeShellCommandsAreTheShells) {
  EXPECT_TRUE(qm::shell::is_shell_command("dialog_open"));
  EXPECT_TRUE(qm::shell::is_shell_command("dialog_save"));
  EXPECT_TRUE(qm::shell::is_shell_command("window_destroy"));
  EXPECT_FALSE(qm::shell::is_shell_command("Dialog_open"));
  EXPECT_FALSE(qm::shell::is_shell_command("bootstrap"));
}

TEST(DialogArgs, DefaultsWhenNothingIsGiven) {
  // Four ways to give nothing: an empty object, an empty array, no text at all, and members set to
  // null, which count as absent.
  for (const char* json : {"{}", "[]", "", "{\"title\":null,\"directory\":null,\"filters\":null}"}) {
    auto r = decode_dialog("dialog_open", payload(json));
    ASSERT_TRUE(r.has_value()) << json << ": " << r.error();
    EXPECT_FALSE(r->title);
    EXPECT_FALSE(r->default_path);
    EXPECT_FALSE(r->directory);
    EXPECT_FALSE(r->multiple);
    EXPECT_TRUE(r->filters.empty());
    EXPECT_FALSE(r->save);
  }
}

TEST(DialogArgs, DecodesEveryMember) {
  // Filters come in two forms, an object with `name` and `extensions` or a pair such as
  // `["Tout",["*"]]`, and both may stand in one list. The unknown member `extra` is passed over
  // without an error.
  auto r = decode_dialog("dialog_open",
                         payload(R"({"title":"Choisir","defaultPath":"/tmp/a.csv","directory":false,"multiple":true,
                                     "filters":[{"name":"CSV","extensions":["csv","txt"]},["Tout",["*"]]],"extra":5})"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->title, "Choisir");
  EXPECT_EQ(r->default_path, "/tmp/a.csv");
  EXPECT_TRUE(r->multiple);
  ASSERT_EQ(r->filters.size(), 2u);
  EXPECT_EQ(r->filters[0].name, "CSV");
  EXPECT_EQ(r->filters[0].extensions, (std::vector<std::string>{"csv", "txt"}));
  EXPECT_EQ(r->filters[1].extensions, (std::vector<std::string>{"*"}));
}

TEST(DialogArgs, RefusesWrongArgumentsWithTheCommandInterfaceTexts) {
  struct Case {
    const char* command;
    const char* json;
    const char* error;
  } cases[] = {
      {"dialog_open", R"({"title":5})",
       "invalid args `title` for command `dialog_open`: invalid type: integer `5`, expected a string"},
      {"dialog_open", R"({"directory":"yes"})",
       "invalid args `directory` for command `dialog_open`: invalid type: string \"yes\", expected a boolean"},
      {"dialog_open", R"({"multiple":1})",
       "invalid args `multiple` for command `dialog_open`: invalid type: integer `1`, expected a boolean"},
      {"dialog_open", R"({"filters":{}})",
       "invalid args `filters` for command `dialog_open`: invalid type: map, expected a sequence"},
      {"dialog_save", R"({"filters":[{"name":"CSV"}]})",
       "invalid args `filters` for command `dialog_save`: missing field `extensions`"},
      {"dialog_save", R"({"defaultPath":["x"]})",
       "invalid args `defaultPath` for command `dialog_save`: invalid type: sequence, expected a string"},
      // Arguments are decoded in order: the title is reported before a later bad member.
      {"dialog_open", R"({"filters":5,"title":false})",
       "invalid args `title` for command `dialog_open`: invalid type: boolean `false`, expected a string"},
  };
  // The texts are compared whole, so a changed word fails here. No value is converted to the
  // expected type: the integer 1 is refused for `multiple` and not taken as true.
  for (const auto& c : cases) {
    auto r = decode_dialog(c.command, payload(c.json));
    // This must stop the test on a success, because `error()` may not be read from a result that
    // holds a value.
    ASSERT_FALSE(r.has_value()) << c.json;
    EXPECT_EQ(r.error(), c.error) << c.json;
  }
}

TEST(DialogArgs, SaveDialogIgnoresTheOpenOnlyMembers) {
  // Both values have a wrong type and would be refused for `dialog_open`. That the call succeeds
  // shows they are not decoded for a save, and the two flags keep their default of false.
  auto r = decode_dialog("dialog_save", payload(R"({"directory":"x","multiple":3,"defaultPath":"rapport.pdf"})"));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(r->save);
  EXPECT_FALSE(r->directory);
  EXPECT_FALSE(r->multiple);
  EXPECT_EQ(r->default_path, "rapport.pdf");
}

TEST(OneThreadWorkerPool, RunsJobsOneAtATimeInPostingOrderOnOneThread) {
  // The two vectors have no lock of their own: they rely on the pool running one job at a time,
  // and are read only after the pool has ended.
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::thread::id> threads;
  {
    qm::WorkerPool q{1};
    for (int i = 0; i < 500; ++i)
      q.post([&, i] {
        // `fetch_add` returns the count before the addition, so anything but 0 means that another
        // job is between this line and its `fetch_sub`.
        if (running.fetch_add(1) != 0) overlapped = true;
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        running.fetch_sub(1);
      });
  }  // the pool's end runs what was posted before its thread stops
  // Has to hold before the lines below, which index `order` up to 499 and take the front of
  // `threads`.
  ASSERT_EQ(order.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
  for (auto id : threads) EXPECT_EQ(id, threads.front());
  // Rules out a pool that runs the jobs inside `post`, on the caller's own thread; the check above
  // would pass for that too.
  EXPECT_NE(threads.front(), std::this_thread::get_id());
}

}  // namespace
