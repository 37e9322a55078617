// Figures for the command channel: the median round trip of a trivial command through
// quillmere-bridge over loopback HTTP (keep-alive, like a browser), and the in-process cost of
// parsing and decoding the argument object of a 50-member record and encoding it back, on the
// generic record mechanism. Prints its figures; never fails.
//   BRIDGE_EXE  the bridge (default: quillmere-bridge beside this program)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bridge_client.h"
#include "commands/dispatch.h"
#include "wire/wire.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A throwaway record of 50 members of the usual kinds, declared once on the generic mechanism.
struct Bench50 {
  // The members repeat in groups of five: a string, an integer amount, an optional string, a flag
  // and an optional integer. The number in each name is its position, 0 to 49, so ten groups make
  // the 50 members. A member added or renamed here needs the same change in the field table and in
  // the JSON text below.
  std::string text0;
  int64_t amount1Minor = 0;
  std::optional<std::string> note2;
  bool flag3 = false;
  std::optional<int64_t> rate4BasisPoints;
  std::string text5;
  int64_t amount6Minor = 0;
  std::optional<std::string> note7;
  bool flag8 = false;
  std::optional<int64_t> rate9BasisPoints;
  std::string text10;
  int64_t amount11Minor = 0;
  std::optional<std::string> note12;
  bool flag13 = false;
  std::optional<int64_t> rate14BasisPoints;
  std::string text15;
  int64_t amount16Minor = 0;
  std::optional<std::string> note17;
  bool flag18 = false;
  std::optional<int64_t> rate19BasisPoints;
  std::string text20;
  int64_t amount21Minor = 0;
  std::optional<std::string> note22;
  bool flag23 = false;
  std::optional<int64_t> rate24BasisPoints;
  std::string text25;
  int64_t amount26Minor = 0;
  std::optional<std::string> note27;
  bool flag28 = false;
  std::optional<int64_t> rate29BasisPoints;
  std::string text30;
  int64_t amount31Minor = 0;
  std::optional<std::string> note32;
  bool flag33 = false;
  std::optional<int64_t> rate34BasisPoints;
  std::string text35;
  int64_t amount36Minor = 0;
  std::optional<std::string> note37;
  bool flag38 = false;
  std::optional<int64_t> rate39BasisPoints;
  std::string text40;
  int64_t amount41Minor = 0;
  std::optional<std::string> note42;
  bool flag43 = false;
  std::optional<int64_t> rate44BasisPoints;
  std::string text45;
  int64_t amount46Minor = 0;
  std::optional<std::string> note47;
  bool flag48 = false;
  std::optional<int64_t> rate49BasisPoints;
};

}  // namespace

namespace qm::wire {
// A specialisation has to stand in a namespace that encloses its template, so the unnamed
// namespace is closed before this point and opened again after it. Bench50 stays visible here
// because both are in the same source file.
template <>
struct Record<Bench50> {
  static constexpr std::string_view name = "Bench50";
  static const std::vector<Field<Bench50>>& fields() {
    using R = Bench50;
    // Built on the first call and then handed out by reference, so later rounds do not pay for
    // building 50 entries again. Plain strings and amounts use req, std::optional members use opt,
    // and flags use def with false as the fallback.
    static const std::vector<Field<R>> f = {
        req("text0", &R::text0),
        req("amount1Minor", &R::amount1Minor),
        opt("note2", &R::note2),
        def("flag3", &R::flag3, false),
        opt("rate4BasisPoints", &R::rate4BasisPoints),
        req("text5", &R::text5),
        req("amount6Minor", &R::amount6Minor),
        opt("note7", &R::note7),
        def("flag8", &R::flag8, false),
        opt("rate9BasisPoints", &R::rate9BasisPoints),
        req("text10", &R::text10),
        req("amount11Minor", &R::amount11Minor),
        opt("note12", &R::note12),
        def("flag13", &R::flag13, false),
        opt("rate14BasisPoints", &R::rate14BasisPoints),
        req("text15", &R::text15),
        req("amount16Minor", &R::amount16Minor),
        opt("note17", &R::note17),
        def("flag18", &R::flag18, false),
        opt("rate19BasisPoints", &R::rate19BasisPoints),
        req("text20", &R::text20),
        req("amount21Minor", &R::amount21Minor),
        opt("note22", &R::note22),
        def("flag23", &R::flag23, false),
        opt("rate24BasisPoints", &R::rate24BasisPoints),
        req("text25", &R::text25),
        req("amount26Minor", &R::amount26Minor),
        opt("note27", &R::note27),
        def("flag28", &R::flag28, false),
        opt("rate29BasisPoints", &R::rate29BasisPoints),
        req("text30", &R::text30),
        req("amount31Minor", &R::amount31Minor),
        opt("note32", &R::note32),
        def("flag33", &R::flag33, false),
        opt("rate34BasisPoints", &R::rate34BasisPoints),
        req("text35", &R::text35),
        req("amount36Minor", &R::amount36Minor),
        opt("note37", &R::note37),
        def("flag38", &R::flag38, false),
        opt("rate39BasisPoints", &R::rate39BasisPoints),
        req("text40", &R::text40),
        req("amount41Minor", &R::amount41Minor),
        opt("note42", &R::note42),
        def("flag43", &R::flag43, false),
        opt("rate44BasisPoints", &R::rate44BasisPoints),
        req("text45", &R::text45),
        req("amount46Minor", &R::amount46Minor),
        opt("note47", &R::note47),
        def("flag48", &R::flag48, false),
        opt("rate49BasisPoints", &R::rate49BasisPoints)
    };
    return f;
  }
};
}  // namespace qm::wire

namespace {

// The record sits under "input", the name bench_decoding asks for. Amounts are the position times
// 12345 (amount6Minor is 74070) and rates the position times 10. Notes alternate between a string
// and null, so both states of an optional are decoded, and each flag is true, unlike its default.
constexpr std::string_view kBody50 = R"json({"input":{"text0":"value number 0","amount1Minor":12345,"note2":"n2","flag3":true,"rate4BasisPoints":40,"text5":"value number 5","amount6Minor":74070,"note7":null,"flag8":true,"rate9BasisPoints":90,"text10":"value number 10","amount11Minor":135795,"note12":"n12","flag13":true,"rate14BasisPoints":140,"text15":"value number 15","amount16Minor":197520,"note17":null,"flag18":true,"rate19BasisPoints":190,"text20":"value number 20","amount21Minor":259245,"note22":"n22","flag23":true,"rate24BasisPoints":240,"text25":"value number 25","amount26Minor":320970,"note27":null,"flag28":true,"rate29BasisPoints":290,"text30":"value number 30","amount31Minor":382695,"note32":"n32","flag33":true,"rate34BasisPoints":340,"text35":"value number 35","amount36Minor":444420,"note37":null,"flag38":true,"rate39BasisPoints":390,"text40":"value number 40","amount41Minor":506145,"note42":"n42","flag43":true,"rate44BasisPoints":440,"text45":"value number 45","amount46Minor":567870,"note47":null,"flag48":true,"rate49BasisPoints":490}})json";

struct Stats {
  // Both are in microseconds; they stay 0 when there were no samples.
  double median = 0, p90 = 0;
};
// Takes the samples by value, so sorting them leaves the caller's vector in the order of
// measurement.
Stats stats(std::vector<double> v) {
  // Guards the indexing below. A transport failure during the warm-up leaves no samples and comes
  // through here.
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  // Integer indexes into the sorted samples: with 2000 of them the median is v[1000], the upper of
  // the middle pair, and p90 is v[1800]. For one or more samples size * 9 / 10 stays below size; a
  // single sample gives v[0] for both.
  return {v[v.size() / 2], v[v.size() * 9 / 10]};
}
double us_since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

void bench_roundtrip(const fs::path& tmp) {
  std::string exe = bench::program_beside("quillmere-bridge", "BRIDGE_EXE");
  // Returns only after the child has printed its listening line, so the port is known before the
  // connection below is tried.
  auto bridge = bench::start_bridge(exe, tmp / "bridge-data");
  if (!bridge) {
    std::printf("bridge round trip: could not start %s\n", exe.c_str());
    return;
  }
  // One connection serves all the loops below. When an answer says it will close, post()
  // reconnects before returning, so that cost falls into the sample of that call; the median hides
  // it as long as such calls are few.
  bench::Connection conn(bridge->port);
  if (!conn.ok()) {
    std::printf("bridge round trip: cannot connect\n");
  } else {
    // The trivial command: the first of these in the table; "nope" (404) always exists as a path.
    std::vector<std::string> names;
    // The lookup uses the command table linked into this program, not an answer from the bridge.
    // The loop stops at the first hit, so at most one real command is timed.
    for (const char* n : {"current_date", "list_time_zones", "bootstrap"})
      if (qm::commands::find_command(n)) {
        names.push_back(n);
        break;
      }
    names.push_back("nope");
    // The first 50 calls are sent but not recorded, which keeps start-up effects out of the
    // figures; indexes 50 to 2049 give up to 2000 samples.
    constexpr int kWarm = 50, kRounds = 2000;
    for (const auto& name : names) {
      std::vector<double> t;
      int status = 0;
      for (int i = 0; i < kWarm + kRounds; ++i) {
        auto t0 = Clock::now();
        status = conn.post("/invoke/" + name, "{}");
        if (i >= kWarm) t.push_back(us_since(t0));
        // Status 0 means the transport failed, so going on would only repeat the failure. The
        // printed call count shows a run cut short.
        if (status == 0) break;
      }
      auto s = stats(t);
      std::printf("bridge round trip %-16s status %d: median %.1f us, p90 %.1f us (%zu calls, keep-alive)\n",
                  name.c_str(), status, s.median, s.p90, t.size());
    }
    // A larger request body: the 50-member record as the argument object (parsed, then refused
    // as an unknown name, so this adds the transport and parsing of the body).
    std::vector<double> t;
    // post() takes a std::string; making it once here keeps the copy out of the timed calls.
    std::string body(kBody50);
    for (int i = 0; i < kWarm + kRounds; ++i) {
      auto t0 = Clock::now();
      if (conn.post("/invoke/nope", body) == 0) break;
      if (i >= kWarm) t.push_back(us_since(t0));
    }
    auto s = stats(t);
    std::printf("bridge round trip with a %zu-byte body:  median %.1f us, p90 %.1f us\n", body.size(), s.median, s.p90);
  }
  // Reached whether or not the connection worked. It waits for the child to exit, so the bridge is
  // gone before main removes the folder holding its data.
  bridge->process.end();
}

void bench_decoding(const fs::path& tmp) {
  constexpr int kRounds = 20000;
  // One sample per round goes into each of these, in microseconds.
  std::vector<double> parse, decode, encode, all;
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    auto payload = qm::commands::parse_payload(kBody50);
    auto t1 = Clock::now();
    // Building the Call counts towards the decoding time, since t1 is taken just before it.
    qm::commands::Call call("bench_record", *payload, nullptr);
    auto rec = call.required<Bench50>("input");
    auto t2 = Clock::now();
    std::string json = qm::wire::encode(*rec).dump();
    auto t3 = Clock::now();
    if (!rec || json.empty()) {
      std::printf("decoding failed: %s\n", rec ? "empty answer" : rec.error().c_str());
      return;
    }
    parse.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    decode.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    encode.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
    // Within a round the three parts add up to this figure, but their medians need not: parts of
    // (1,5), (2,1) and (9,2) have medians 2 and 2, while the sums 6, 3 and 11 have median 6.
    all.push_back(std::chrono::duration<double, std::micro>(t3 - t0).count());
  }
  std::printf("50-member record (%zu-byte argument object), medians over %d rounds:\n", kBody50.size(), kRounds);
  std::printf("  parse_payload          %.2f us\n", stats(parse).median);
  std::printf("  decode (Call::required) %.2f us\n", stats(decode).median);
  std::printf("  encode + dump          %.2f us\n", stats(encode).median);
  std::printf("  together               %.2f us\n", stats(all).median);

  // invoke_now on the same trivial command as above, in process (decoding, body, answer).
  qm::StartupEnv env;
  // A folder apart from the bridge's, so this start-up does not meet data left by the first
  // benchmark.
  env.data_dir_override = (tmp / "inproc-data").string();
  if (auto st = qm::setup_app(env); !st) {
    std::printf("invoke_now: start-up failed: %s\n", qm::app_error_text(st.error()).c_str());
    return;
  }
  // Unlike the round trip, which stops at the first name found, this times each of the three that
  // the table has.
  for (const char* name : {"current_date", "list_time_zones", "bootstrap"}) {
    if (!qm::commands::find_command(name)) continue;
    qm::commands::Payload empty;
    std::vector<double> t;
    for (int i = 0; i < 2000; ++i) {
      auto t0 = Clock::now();
      auto a = qm::commands::invoke_now(name, empty);
      // Writing the answer out as text is part of the measured cost. A call without an answer is
      // still timed, only without this step.
      if (a && *a) (void)(*a)->dump();
      t.push_back(us_since(t0));
    }
    std::printf("invoke_now %-16s median %.2f us\n", name, stats(t).median);
  }
}

}  // namespace

int main() {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/quillmere-bench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::printf("cannot create a temporary folder\n");
    return 0;
  }
  fs::path tmp(tmpl);
  bench_roundtrip(tmp);
  bench_decoding(tmp);
  std::error_code ec;
  // The overload with an error code reports a failed removal there instead of throwing, so
  // leftovers do not change the exit status.
  fs::remove_all(tmp, ec);
  return 0;
}
