// The general decoding rules of command arguments and wire records, with their exact texts, and
// the robustness of the request parser.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatch.h"
#include "wire/records/charges.h"
#include "wire/records/import.h"
#include "wire/records/journal.h"
#include "wire/records/leases.h"
#include "wire/records/payments.h"
#include "wire/records/tenants.h"
#include "wire/wire.h"

namespace {

using qm::wire::Json;

// A record whose keys differ only in the case of their first letter, to show the byte order in
// which members are visited (upper-case letters come first).
struct CaseProbe {
  std::string zeta;
  std::string upper_zeta;
};

}  // namespace

namespace qm::wire {
template <>
struct Record<CaseProbe> {
  static constexpr std::string_view name = "CaseProbe";
  static const std::vector<Field<CaseProbe>>& fields() {
    static const std::vector<Field<CaseProbe>> f = {
        req("zeta", &CaseProbe::zeta),
        req("Zeta", &CaseProbe::upper_zeta),
    };
    return f;
  }
};
}  // namespace qm::wire

namespace {

// Decodes `text` (parsed as a request body would be) as a T: "ok" or the error text.
template <class T>
std::string outcome(std::string_view text) {
  Json j = Json::parse(text);
  T v{};
  auto e = qm::wire::decode(j, v);
  return e ? *e : std::string("ok");
}

using Decoder = std::string (*)(std::string_view);

struct Case {
  Decoder decode;
  const char* json;
  const char* expected;  // "ok" or the exact error text
};

void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.json), c.expected) << c.json;
}

TEST(DecodingRules, InvalidTypeNamesWhatWasFound) {
  auto text = &outcome<std::string>;
  auto i64 = &outcome<int64_t>;
  auto boolean = &outcome<bool>;
  auto f64 = &outcome<double>;
  run_cases({
      {text, "null", "invalid type: null, expected a string"},
      {text, "true", "invalid type: boolean `true`, expected a string"},
      {text, "false", "invalid type: boolean `false`, expected a string"},
      {text, "5", "invalid type: integer `5`, expected a string"},
      {text, "-5", "invalid type: integer `-5`, expected a string"},
      {text, "1.5", "invalid type: floating point `1.5`, expected a string"},
      {text, "[]", "invalid type: sequence, expected a string"},
      {text, "{}", "invalid type: map, expected a string"},
      {text, "\"  as it comes \"", "ok"},
      {i64, "1500.0", "invalid type: floating point `1500.0`, expected i64"},
      {i64, "1.5", "invalid type: floating point `1.5`, expected i64"},
      {i64, "1e3", "invalid type: floating point `1000.0`, expected i64"},
      {i64, "0.1", "invalid type: floating point `0.1`, expected i64"},
      {i64, "1e-7", "invalid type: floating point `0.0000001`, expected i64"},
      {i64, "-0.0", "invalid type: floating point `-0.0`, expected i64"},
      {i64, "-2.25", "invalid type: floating point `-2.25`, expected i64"},
      {i64, "99999999999999999999999", "invalid type: floating point `100000000000000000000000.0`, expected i64"},
      {i64, "18446744073709551616", "invalid type: floating point `18446744073709552000.0`, expected i64"},
      {i64, "\"x\"", "invalid type: string \"x\", expected i64"},
      {i64, R"("a\"b\\c\nd\te\r\u0000\u0001\u007f'é")",
       R"(invalid type: string "a\"b\\c\nd\te\r\0\u{1}\u{7f}'é", expected i64)"},
      {i64, R"("\u00a0\u0085\u00ad\u200b\u202e\u2028\ufeff\ue000 é€😀")",
       R"(invalid type: string "\u{a0}\u{85}\u{ad}\u{200b}\u{202e}\u{2028}\u{feff}\u{e000} é€😀", expected i64)"},
      {i64, "null", "invalid type: null, expected i64"},
      {i64, "true", "invalid type: boolean `true`, expected i64"},
      {i64, "[1]", "invalid type: sequence, expected i64"},
      {i64, "{\"a\":1}", "invalid type: map, expected i64"},
      {i64, "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {i64, "18446744073709551615", "invalid value: integer `18446744073709551615`, expected i64"},
      {i64, "9223372036854775807", "ok"},
      {i64, "-9223372036854775808", "ok"},
      {i64, "-0", "ok"},
      {boolean, "1", "invalid type: integer `1`, expected a boolean"},
      {boolean, "\"true\"", "invalid type: string \"true\", expected a boolean"},
      {boolean, "null", "invalid type: null, expected a boolean"},
      {boolean, "false", "ok"},
      {f64, "\"1\"", "invalid type: string \"1\", expected f64"},
      {f64, "42", "ok"},
      {f64, "42.5", "ok"},
      {f64, "18446744073709551615", "ok"},
  });
}

TEST(DecodingRules, NarrowIntegersNameTheirType) {
  run_cases({
      {&outcome<int32_t>, "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {&outcome<int32_t>, "-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {&outcome<int32_t>, "-2147483648", "ok"},
      {&outcome<int8_t>, "-129", "invalid value: integer `-129`, expected i8"},
      {&outcome<int16_t>, "32768", "invalid value: integer `32768`, expected i16"},
      {&outcome<uint8_t>, "256", "invalid value: integer `256`, expected u8"},
      {&outcome<uint8_t>, "255", "ok"},
      {&outcome<uint16_t>, "65536", "invalid value: integer `65536`, expected u16"},
      {&outcome<uint32_t>, "-1", "invalid value: integer `-1`, expected u32"},
      {&outcome<uint32_t>, "1.5", "invalid type: floating point `1.5`, expected u32"},
      {&outcome<uint64_t>, "18446744073709551615", "ok"},
      {&outcome<uint64_t>, "-1", "invalid value: integer `-1`, expected u64"},
  });
}

TEST(DecodingRules, ListsAndRecordsOfTheWrongKind) {
  using Lines = std::vector<qm::JournalLineDraft>;
  run_cases({
      {&outcome<Lines>, "null", "invalid type: null, expected a sequence"},
      {&outcome<Lines>, "{}", "invalid type: map, expected a sequence"},
      {&outcome<Lines>, "\"[]\"", "invalid type: string \"[]\", expected a sequence"},
      {&outcome<Lines>, "[]", "ok"},
      // The first failing element ends decoding with its own text, without its index.
      {&outcome<Lines>, R"([{"role":"cash","accountCode":"571"},{"role":"rent"}])", "missing field `accountCode`"},
      {&outcome<Lines>, R"([{"role":"cash","accountCode":"571"},7,{"role":"rent"}])",
       "invalid type: integer `7`, expected struct JournalLineDraft"},
      {&outcome<qm::TenantInput>, "null", "invalid type: null, expected struct TenantInput"},
      {&outcome<qm::TenantInput>, "\"x\"", "invalid type: string \"x\", expected struct TenantInput"},
      {&outcome<qm::TenantInput>, "5", "invalid type: integer `5`, expected struct TenantInput"},
      {&outcome<qm::PaymentDraft>, "null", "invalid type: null, expected struct PaymentDraft"},
      {&outcome<qm::TenantInput>, "true", "invalid type: boolean `true`, expected struct TenantInput"},
      {&outcome<qm::TenantInput>, "2.5", "invalid type: floating point `2.5`, expected struct TenantInput"},
  });
}

TEST(DecodingRules, ObjectFormVisitsKeysInByteOrder) {
  auto tenant = &outcome<qm::TenantInput>;
  auto lease = &outcome<qm::LeaseInput>;
  auto probe = &outcome<CaseProbe>;
  run_cases({
      {tenant, R"({"firstName":"Ada"})", "missing field `lastName`"},
      {tenant, R"({})", "missing field `lastName`"},
      {tenant, R"({"lastName":"Lovelace"})", "missing field `firstName`"},
      // Two wrong members: the key that sorts first is reported, not the first in the text.
      {tenant, R"({"lastName":1,"firstName":2})", "invalid type: integer `2`, expected a string"},
      {lease, R"({"unitId":1,"dueDay":"x"})", "invalid type: string \"x\", expected i64"},
      {probe, R"({"zeta":1,"Zeta":2})", "invalid type: integer `2`, expected a string"},
      // A wrong member is reported before a missing required key.
      {tenant, R"({"firstName":5})", "invalid type: integer `5`, expected a string"},
      {tenant, R"({"notes":5})", "invalid type: integer `5`, expected a string"},
      // A repeated key holds its last value: the earlier wrong one is never seen.
      {tenant, R"({"lastName":5,"lastName":"B","firstName":"C"})", "ok"},
      {tenant, R"({"lastName":"B","lastName":5,"firstName":"C"})", "invalid type: integer `5`, expected a string"},
      // Undeclared keys are skipped without looking at their values; keys match exactly.
      {tenant, R"({"lastName":"A","firstName":"B","extra":{"deep":[1,2]},"LastName":5,"lastname ":5})", "ok"},
      {&outcome<qm::AllocationLine>, R"({"chargeId":"c","AmountMinor":5})", "missing field `amountMinor`"},
      {&outcome<qm::AllocationLine>, R"({"chargeId":"c","amountminor":5})", "missing field `amountMinor`"},
      // Optional members take null as none; defaulted members refuse null with their type error.
      {tenant, R"({"lastName":"A","firstName":"B","email":null,"phoneE164":null,"notes":null})", "ok"},
      {&outcome<qm::JournalLineDraft>, R"({"role":"r","accountCode":"a","debitMinor":null})",
       "invalid type: null, expected i64"},
      {&outcome<qm::JournalLineDraft>, R"({"role":"r","accountCode":"a","creditMinor":1500.0})",
       "invalid type: floating point `1500.0`, expected i64"},
      {&outcome<qm::ChargeDraft>,
       R"({"propertyId":"p","category":"rent","description":"d","currency":"EUR","amountMinor":1,"dueDate":"2024-01-05","source":null})",
       "invalid type: null, expected a string"},
      {lease, R"({"unitId":"u","tenantId":"t","startsOn":"2024-01-01","monthlyRentMinor":1,"prorateFirstMonth":null})",
       "invalid type: null, expected a boolean"},
      {lease, R"({"unitId":"u","tenantId":"t","startsOn":"2024-01-01","monthlyRentMinor":1,"dueDay":null})",
       "invalid type: null, expected i64"},
      {&outcome<qm::ImportPaymentRow>, R"({"allocations":null})", "invalid type: null, expected a sequence"},
      {&outcome<qm::ImportBatch>, R"({"entity":"tenants","sourceLabel":"f.csv","asOf":"2024-01-01","tenants":null})",
       "invalid type: null, expected a sequence"},
      // Required members refuse null as well.
      {tenant, R"({"lastName":null,"firstName":"B"})", "invalid type: null, expected a string"},
  });
}

TEST(DecodingRules, NestedErrorsPassUpUnchanged) {
  const std::string entry =
      R"({"entryDate":"2024-01-05","currency":"EUR","description":"d","sourceType":"payment","sourceId":"s","lines":[]})";
  run_cases({
      {&outcome<qm::ImportTenantRow>, R"({"line":3,"input":{"lastName":5}})",
       "invalid type: integer `5`, expected a string"},
      {&outcome<qm::ImportTenantRow>, R"({"line":3,"input":{"firstName":"A"}})", "missing field `lastName`"},
      {&outcome<qm::ImportTenantRow>, R"({"line":3,"input":[]})",
       "invalid length 0, expected struct TenantInput with 5 elements"},
      {&outcome<qm::ImportTenantRow>, R"({"line":3,"input":["L","F"],"details":7})",
       "invalid type: integer `7`, expected struct TenantDetails"},
      {&outcome<qm::JournalEntryDraft>,
       R"({"entryDate":"2024-01-05","currency":"EUR","description":"d","sourceType":"payment","sourceId":"s","lines":[{"role":"cash","accountCode":"571","debitMinor":"1"}]})",
       "invalid type: string \"1\", expected i64"},
      {&outcome<qm::ImportBatch>,
       R"({"entity":"tenants","sourceLabel":"f.csv","asOf":"2024-01-01","tenants":[{"line":2,"input":["A","B"]},{"line":3,"input":{"firstName":"B"}}]})",
       "missing field `lastName`"},
      // The nested record's error comes first in byte order ("input" < "line").
      {&outcome<qm::ImportTenantRow>, R"({"line":"x","input":{}})", "missing field `lastName`"},
  });
  // A nested list inside a nested record inside a list.
  Json batch = Json::parse(R"({"entity":"charges","sourceLabel":"f","asOf":"2024-01-01"})");
  batch["charges"] = Json::array();
  batch["charges"].push_back(Json::parse(
      R"({"line":4,"charge":{"propertyId":"p","category":"rent","description":"d","currency":"EUR","amountMinor":1,"dueDate":"2024-01-05"},"entry":)" +
      entry + "}"));
  batch["charges"][0]["entry"]["lines"] = Json::parse(R"([{"role":"receivable","accountCode":"411","memo":3}])");
  qm::ImportBatch b;
  EXPECT_EQ(qm::wire::decode(batch, b).value_or("ok"), "invalid type: integer `3`, expected a string");
}

TEST(DecodingRules, ArrayFormTakesMembersInDeclarationOrder) {
  auto tenant = &outcome<qm::TenantInput>;
  run_cases({
      {tenant, "[]", "invalid length 0, expected struct TenantInput with 5 elements"},
      {tenant, R"(["Lovelace"])", "invalid length 1, expected struct TenantInput with 5 elements"},
      {tenant, R"(["Lovelace","Ada"])", "ok"},
      {tenant, R"(["Lovelace","Ada",null,null,null])", "ok"},
      {tenant, R"(["Lovelace","Ada",null,null,null,null])", "invalid length 6, expected fewer elements in array"},
      {tenant, R"(["Lovelace","Ada",null,null,null,null,null])", "invalid length 7, expected fewer elements in array"},
      // An element that fails is reported before the array is found too long.
      {tenant, R"(["Lovelace",5,null,null,null,null,null])", "invalid type: integer `5`, expected a string"},
      {tenant, R"([null,"Ada"])", "invalid type: null, expected a string"},
      {&outcome<qm::TenantDetails>, "[]", "ok"},
      {&outcome<qm::TenantDetails>, "[null,null,null,null,null,null,null,null,null,null,null]",
       "invalid length 11, expected fewer elements in array"},
      // A leading optional member: the position named is the first required one's.
      {&outcome<qm::ChargeDraft>, "[]", "invalid length 1, expected struct ChargeDraft with 14 elements"},
      // Defaulted members before a required last one do not let the array stop early.
      {&outcome<qm::ImportPaymentRow>, R"([1,["p",null,null,null,"cash","EUR",1,"2024-01-01"]])",
       "invalid length 4, expected struct ImportPaymentRow with 5 elements"},
      {&outcome<qm::ImportPaymentRow>, R"([1,["p",null,null,null,"cash","EUR",1,"2024-01-01"],[]])",
       "invalid length 4, expected struct ImportPaymentRow with 5 elements"},
      {&outcome<qm::ImportPaymentRow>, R"([1,["p",null,null,null,"cash","EUR",1,"2024-01-01"],[],0])",
       "invalid length 4, expected struct ImportPaymentRow with 5 elements"},
      {&outcome<qm::ImportPaymentRow>, R"([1,["p",null,null,null,"cash","EUR",1,"2024-01-01"],null,0,[]])",
       "invalid type: null, expected a sequence"},
      {&outcome<qm::PaymentDraft>, R"(["p",null,null,null,"cash","EUR",1])",
       "invalid length 7, expected struct PaymentDraft with 11 elements"},
      {&outcome<qm::PaymentDraft>, R"(["p",null,null,null,"cash","EUR",1,"2024-01-01",null,null,null,null])",
       "invalid length 12, expected fewer elements in array"},
      {&outcome<qm::JournalEntryDraft>, R"(["2024-01-01","EUR","d","payment","s"])",
       "invalid length 6, expected struct JournalEntryDraft with 7 elements"},
      {&outcome<qm::JournalEntryDraft>, R"(["2024-01-01","EUR","d","payment","s",null,[]])", "ok"},
  });
}

TEST(DecodingRules, FoundTextOfABuiltValueStaysUtf8) {
  // Values built in code (not parsed) may hold bytes that are not UTF-8; the text stays valid.
  EXPECT_EQ(qm::wire::found(Json(std::string("a\xff\xc3"))), "string \"a\xef\xbf\xbd\xef\xbf\xbd\"");
}

TEST(DecodingRules, UnknownVariantListsTheAlternatives) {
  EXPECT_EQ(qm::wire::unknown_variant("x", {"a"}), "unknown variant `x`, expected `a`");
  EXPECT_EQ(qm::wire::unknown_variant("x", {"a", "b"}), "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(qm::wire::unknown_variant("x", {"a", "b", "c"}), "unknown variant `x`, expected one of `a`, `b`, `c`");
}

// ---- command arguments -----------------------------------------------------------------------

using qm::commands::Call;
using qm::commands::Payload;

Payload payload_of(std::string_view body) {
  auto p = qm::commands::parse_payload(body);
  EXPECT_TRUE(p.has_value()) << body;
  return p ? *p : Payload{};
}

template <class T>
std::string required_outcome(std::string_view cmd, std::string_view key, const Payload& p) {
  Call call(cmd, p, nullptr);
  auto v = call.required<T>(key);
  return v ? std::string("ok") : v.error();
}

TEST(CommandArguments, MissingRequiredKeyNamesKeyAndCommand) {
  EXPECT_EQ(required_outcome<qm::TenantInput>("create_tenant", "input", payload_of("{}")),
            "invalid args `input` for command `create_tenant`: command create_tenant missing required key input");
  EXPECT_EQ(required_outcome<int64_t>("set_auto_lock", "minutes", payload_of(R"({"Minutes":30})")),
            "invalid args `minutes` for command `set_auto_lock`: command set_auto_lock missing required key minutes");
  // An empty body is an empty argument object.
  EXPECT_EQ(required_outcome<qm::TenantInput>("create_tenant", "input", payload_of("  ")),
            "invalid args `input` for command `create_tenant`: command create_tenant missing required key input");
}

TEST(CommandArguments, ArgumentObjectThatIsNotAnObjectHoldsNoKey) {
  for (const char* body : {R"([{"lastName":"A","firstName":"B"}])", "[]", "\"input\"", "5", "null"}) {
    Payload p = payload_of(body);
    EXPECT_EQ(required_outcome<qm::TenantInput>("create_tenant", "input", p),
              "invalid args `input` for command `create_tenant`: command create_tenant missing required key input")
        << body;
    Call call("list_owners", p, nullptr);
    auto flag = call.flag("includeArchived");
    ASSERT_TRUE(flag.has_value()) << body;
    EXPECT_FALSE(*flag);
    auto owner = call.optional<std::string>("ownerId");
    ASSERT_TRUE(owner.has_value());
    EXPECT_FALSE(owner->has_value());
  }
}

TEST(CommandArguments, RawBytesPayloadHasNoKeys) {
  Payload raw;
  raw.raw = true;
  EXPECT_EQ(required_outcome<std::string>("delete_property", "propertyId", raw),
            "invalid args `propertyId` for command `delete_property`: command delete_property expected a value for "
            "key propertyId but the IPC call used a bytes payload");
  Call call("list_owners", raw, nullptr);
  EXPECT_EQ(call.flag("includeArchived").error(),
            "invalid args `includeArchived` for command `list_owners`: command list_owners expected a value for key "
            "includeArchived but the IPC call used a bytes payload");
}

TEST(CommandArguments, DecodingErrorsAreWrapped) {
  struct ArgCase {
    const char* body;
    const char* cmd;
    const char* key;
    int kind;  // 0 record TenantInput, 1 integer, 2 text, 3 boolean or null, 4 integer or null
    const char* expected;
  } cases[] = {
      {R"({"input":{"firstName":"A"}})", "create_tenant", "input", 0,
       "invalid args `input` for command `create_tenant`: missing field `lastName`"},
      {R"({"input":null})", "create_tenant", "input", 0,
       "invalid args `input` for command `create_tenant`: invalid type: null, expected struct TenantInput"},
      {R"({"input":{"firstName":1},"input":{"lastName":"L","firstName":"F"}})", "create_tenant", "input", 0, "ok"},
      {R"({"input":["L","F"],"unused":{"x":1}})", "create_tenant", "input", 0, "ok"},
      {R"({"minutes":30.0})", "set_auto_lock", "minutes", 1,
       "invalid args `minutes` for command `set_auto_lock`: invalid type: floating point `30.0`, expected i64"},
      {R"({"minutes":9223372036854775808})", "set_auto_lock", "minutes", 1,
       "invalid args `minutes` for command `set_auto_lock`: invalid value: integer `9223372036854775808`, expected "
       "i64"},
      {R"({"minutes":30})", "set_auto_lock", "minutes", 1, "ok"},
      {R"({"propertyId":null})", "delete_property", "propertyId", 2,
       "invalid args `propertyId` for command `delete_property`: invalid type: null, expected a string"},
      {R"({"includeArchived":1})", "list_owners", "includeArchived", 3,
       "invalid args `includeArchived` for command `list_owners`: invalid type: integer `1`, expected a boolean"},
      {R"({"includeArchived":"true"})", "list_properties", "includeArchived", 3,
       "invalid args `includeArchived` for command `list_properties`: invalid type: string \"true\", expected a "
       "boolean"},
      {R"({"includeArchived":null})", "list_owners", "includeArchived", 3, "false"},
      {R"({})", "list_owners", "includeArchived", 3, "false"},
      {R"({"includeArchived":false})", "list_owners", "includeArchived", 3, "false"},
      {R"({"includeArchived":true})", "list_owners", "includeArchived", 3, "true"},
      {R"({"limit":2.5})", "search_cities", "limit", 4,
       "invalid args `limit` for command `search_cities`: invalid type: floating point `2.5`, expected i64"},
      {R"({"limit":null})", "search_cities", "limit", 4, "none"},
      {R"({"limit":7})", "search_cities", "limit", 4, "7"},
  };
  for (const auto& c : cases) {
    Payload p = payload_of(c.body);
    Call call(c.cmd, p, nullptr);
    std::string got;
    switch (c.kind) {
      case 0: got = required_outcome<qm::TenantInput>(c.cmd, c.key, p); break;
      case 1: got = required_outcome<int64_t>(c.cmd, c.key, p); break;
      case 2: got = required_outcome<std::string>(c.cmd, c.key, p); break;
      case 3: {
        auto f = call.flag(c.key);
        got = f ? (*f ? "true" : "false") : f.error();
        break;
      }
      default: {
        auto v = call.optional<int64_t>(c.key);
        got = !v ? v.error() : (*v ? std::to_string(**v) : "none");
      }
    }
    EXPECT_EQ(got, c.expected) << c.body;
  }
}

TEST(CommandArguments, RepeatedInputKeepsTheLastOne) {
  Payload p = payload_of(R"({"input":{"lastName":"First","firstName":"A"},"input":{"lastName":"Second","firstName":"B"}})");
  Call call("create_tenant", p, nullptr);
  auto v = call.required<qm::TenantInput>("input");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->last_name, "Second");
  EXPECT_EQ(v->first_name, "B");
}

// ---- robustness of the request parser ---------------------------------------------------------

TEST(PayloadParsing, HostileBodiesGiveATextOrAValue) {
  std::vector<std::string> bodies = {
      std::string(100000, '['),
      std::string(100000, '[') + std::string(100000, ']'),
      std::string(100000, '{'),
      [] {
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "{\"a\":";
        return s;
      }(),
      "1e400",
      "-1e400",
      R"({"minutes":1e400})",
      R"({"minutes":99999999999999999999999})",
      R"({"minutes":-99999999999999999999999})",
      "{\"lastName\":\"\xff\xfe\"}",
      "{\"lastName\":\"\xc3\"}",
      "{\"lastName\":\"\xed\xa0\x80\"}",  // an encoded surrogate
      R"({"lastName":"\ud800"})",           // a lone surrogate escape
      R"({"lastName":"\ud83d\ude00"})",
      std::string("{\"a\":\"x\0y\"}", 11),
      "{\"a\":\"line\nbreak\"}",
      "{\"a\":",
      "{\"a\" 1}",
      "[1,2,",
      "\"unterminated",
      "{\"a\":\"[[[[\"}",
      "nul",
      "{}{}",
      "\xef\xbb\xbf{}",
      std::string("\0", 1),
      std::string("{\"a\":1}\0", 8),
  };
  for (const auto& body : bodies) {
    auto p = qm::commands::parse_payload(body);
    if (!p) {
      EXPECT_FALSE(p.error().empty());
      continue;
    }
    // Whatever parsed must decode to a record or a text, and its arguments too.
    qm::TenantInput t;
    (void)qm::wire::decode(p->value, t);
    Call call("set_auto_lock", *p, nullptr);
    (void)call.required<int64_t>("minutes");
  }
}

TEST(PayloadParsing, NumbersKeepTheirKind) {
  auto huge = qm::commands::parse_payload(R"({"minutes":99999999999999999999999})");
  ASSERT_TRUE(huge.has_value());
  EXPECT_EQ(required_outcome<int64_t>("set_auto_lock", "minutes", *huge),
            "invalid args `minutes` for command `set_auto_lock`: invalid type: floating point "
            "`100000000000000000000000.0`, expected i64");
  auto big = qm::commands::parse_payload(R"({"minutes":9223372036854775808})");
  ASSERT_TRUE(big.has_value());
  EXPECT_TRUE(big->value["minutes"].is_number_unsigned());
  auto neg = qm::commands::parse_payload(R"({"minutes":-5})");
  ASSERT_TRUE(neg.has_value());
  EXPECT_EQ(required_outcome<uint32_t>("x", "minutes", *neg),
            "invalid args `minutes` for command `x`: invalid value: integer `-5`, expected u32");
  EXPECT_FALSE(qm::commands::parse_payload(R"({"minutes":1e400})").has_value());
}

TEST(PayloadParsing, ANulByteIsRefusedWherever) {
  // The bytes after a NUL are never silently dropped.
  for (std::string body : {std::string("{\"a\":1}\0{\"b\":2}", 15), std::string("{\"a\":1}\0", 8),
                           std::string("\0", 1), std::string("{\"a\":\"x\0y\"}", 11)}) {
    auto p = qm::commands::parse_payload(body);
    EXPECT_FALSE(p.has_value()) << body.size();
  }
  EXPECT_EQ(qm::commands::parse_payload(std::string("{\"a\":1}\0", 8)).error(), "invalid JSON: NUL byte at offset 7");
}

TEST(PayloadParsing, InvalidUtf8IsRefused) {
  EXPECT_FALSE(qm::commands::parse_payload("{\"lastName\":\"\xff\"}").has_value());
  EXPECT_FALSE(qm::commands::parse_payload("{\"\xc3\":1}").has_value());
}

TEST(PayloadParsing, DeepButAllowedNestingDecodesToAText) {
  // Nesting within the parser's limit parses; decoding it as a record is a plain type error.
  std::string body = R"({"input":)" + std::string(100, '[') + std::string(100, ']') + "}";
  auto p = qm::commands::parse_payload(body);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(required_outcome<qm::TenantInput>("create_tenant", "input", *p),
            "invalid args `input` for command `create_tenant`: invalid type: sequence, expected a string");
  // Brackets inside strings do not count as nesting.
  std::string quoted = R"({"input":{"lastName":")" + std::string(1000, '[') + R"(","firstName":"A"}})";
  auto q = qm::commands::parse_payload(quoted);
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(required_outcome<qm::TenantInput>("create_tenant", "input", *q), "ok");
}

}  // namespace
