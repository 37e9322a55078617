// The wire records of the command interface: their keys in declaration order, which are required,
// optional or defaulted, their array forms, their defaults, and the round trip through encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "wire/records/charges.h"
#include "wire/records/expenses.h"
#include "wire/records/import.h"
#include "wire/records/journal.h"
#include "wire/records/leases.h"
#include "wire/records/owners.h"
#include "wire/records/payments.h"
#include "wire/records/properties.h"
#include "wire/records/tenants.h"
#include "wire/wire.h"

namespace {

using qm::wire::Json;
using qm::wire::Out;

template <class T>
std::string outcome(const Json& j) {
  T v{};
  auto e = qm::wire::decode(j, v);
  return e ? *e : std::string("ok");
}
template <class T>
std::string outcome(std::string_view text) {
  return outcome<T>(Json::parse(text));
}
template <class T>
T decoded(std::string_view text) {
  T v{};
  auto e = qm::wire::decode(Json::parse(text), v);
  EXPECT_FALSE(e.has_value()) << text << ": " << e.value_or("");
  return v;
}
// The compact JSON answer of a decoded value.
template <class T>
std::string encoded(const T& v) {
  return qm::wire::encode(v).dump();
}

// ---- fixtures: the smallest valid object of each record and its full encoding -------------------

const std::string kEntry =
    R"({"entryDate":"2024-01-05","currency":"EUR","description":"Rent","sourceType":"payment","sourceId":"s1","lines":[]})";
const std::string kEntryFull =
    R"({"entryDate":"2024-01-05","currency":"EUR","description":"Rent","sourceType":"payment","sourceId":"s1","propertyId":null,"lines":[]})";
const std::string kExpense =
    R"({"propertyId":"p","category":"repairs","description":"Paint","currency":"EUR","amountMinor":1200,"incurredOn":"2024-02-01"})";
const std::string kExpenseFull =
    R"({"propertyId":"p","unitId":null,"category":"repairs","vendor":null,"description":"Paint","currency":"EUR","amountMinor":1200,"incurredOn":"2024-02-01","paidOn":null,"paidWith":null,"reference":null})";
const std::string kPayment =
    R"({"propertyId":"p","method":"cash","currency":"EUR","amountMinor":500,"receivedOn":"2024-02-03"})";
const std::string kPaymentFull =
    R"({"propertyId":"p","unitId":null,"leaseId":null,"tenantId":null,"method":"cash","currency":"EUR","amountMinor":500,"receivedOn":"2024-02-03","reference":null,"notes":null,"idempotencyKey":null})";
const std::string kCharge =
    R"({"propertyId":"p","category":"rent","description":"Rent","currency":"EUR","amountMinor":50000,"dueDate":"2024-02-05"})";
const std::string kChargeFull =
    R"({"id":null,"propertyId":"p","unitId":null,"leaseId":null,"parentChargeId":null,"category":"rent","description":"Rent","currency":"EUR","amountMinor":50000,"dueDate":"2024-02-05","periodStart":null,"periodEnd":null,"source":"manual","policyBasisPoints":null})";
const std::string kLease = R"({"unitId":"u","tenantId":"t","startsOn":"2024-01-01","monthlyRentMinor":50000})";
const std::string kLeaseFull =
    R"({"unitId":"u","tenantId":"t","startsOn":"2024-01-01","endsOn":null,"dueDay":5,"monthlyRentMinor":50000,"securityDepositMinor":0,"chargeTrackingStartsOn":null,"prorateFirstMonth":false,"prorateLastMonth":false,"lateFeeEnabled":false,"lateFeeBasisPoints":500,"lateFeeAfterDays":30,"contractReference":null,"notes":null})";
const std::string kTenant = R"({"lastName":"Lovelace","firstName":"Ada"})";
const std::string kTenantFull =
    R"({"lastName":"Lovelace","firstName":"Ada","email":null,"phoneE164":null,"notes":null})";
const std::string kDetailsFull =
    R"({"profession":null,"employer":null,"emergencyContactName":null,"emergencyContactPhone":null,"emergencyContactRelation":null,"guarantorName":null,"guarantorPhone":null,"guarantorAddress":null,"idDocumentType":null,"idDocumentNumber":null})";
const std::string kUnit = R"({"label":"A1"})";
const std::string kUnitFull =
    R"({"label":"A1","unitType":null,"occupancyStatus":null,"monthlyRentMinor":null,"securityDepositMinor":null,"surfaceM2":null})";
const std::string kProperty =
    R"({"name":"Les Lilas","category":"multi","propertyType":"apartment_building","city":"Dakar","countryCode":"SN","currency":"XOF"})";
const std::string kPropertyFull =
    R"({"name":"Les Lilas","category":"multi","propertyType":"apartment_building","addressLine1":null,"addressLine2":null,"city":"Dakar","cityGeonameid":null,"admin1Name":null,"countryCode":"SN","currency":"XOF","acquisitionDate":null,"acquisitionCostMinor":null,"currentValueMinor":null,"valuationDate":null,"notes":null,"units":[]})";
const std::string kOwner = R"({"kind":"person","name":"Diallo"})";
const std::string kOwnerFull =
    R"({"kind":"person","name":"Diallo","firstName":null,"legalForm":null,"registrationId":null,"email":null,"phone":null,"addressLine1":null,"addressLine2":null,"city":null,"countryCode":null,"notes":null})";

struct RecordCase {
  void (*check)(const RecordCase&);
  std::string name;                   // the record's name in its errors
  std::string minimal;                // an object with only the required keys
  std::string full;                   // the answer of that object: every key, in declaration order
  std::vector<std::string> required;  // the required keys, in declaration order
  size_t min_len;                     // shortest array form
  size_t max_len;                     // longest array form (the number of keys)
};

// Every property of a record that its table row pins down. A key whose value in `full` is null is
// optional (accepts null); any other key that is not required is defaulted (refuses null).
template <class R>
void check_record(const RecordCase& c) {
  SCOPED_TRACE(c.name);
  const Out full = Out::parse(c.full);
  const Json minimal = Json::parse(c.minimal);

  // The smallest object decodes; its answer lists every key in declaration order with its default.
  R r{};
  ASSERT_EQ(outcome<R>(minimal), "ok");
  ASSERT_FALSE(qm::wire::decode(minimal, r).has_value());
  EXPECT_EQ(encoded(r), full.dump());
  EXPECT_EQ(qm::wire::Record<R>::name, c.name);
  EXPECT_EQ(qm::wire::Record<R>::fields().size(), c.max_len);

  // The answer decodes back to the same record.
  EXPECT_EQ(encoded(decoded<R>(full.dump())), full.dump());

  // Other JSON kinds name the record.
  for (const char* other : {"null", "true", "7", "\"x\""})
    EXPECT_EQ(outcome<R>(Json::parse(other)),
              "invalid type: " + qm::wire::found(Json::parse(other)) + ", expected struct " + c.name);

  // Each required key, left out, is the missing field; with all left out, the first one is.
  for (const auto& key : c.required) {
    Json j = minimal;
    ASSERT_TRUE(j.contains(key)) << key;
    j.erase(key);
    EXPECT_EQ(outcome<R>(j), "missing field `" + key + "`");
    Json with_null = minimal;
    with_null[key] = nullptr;
    EXPECT_TRUE(outcome<R>(with_null).starts_with("invalid type: null, expected ")) << key;
  }
  if (!c.required.empty()) {
    Json none = Json::object();
    EXPECT_EQ(outcome<R>(none), "missing field `" + c.required.front() + "`");
  }

  // Keys that are not required: null is none for optional keys and refused for defaulted ones.
  for (auto it = full.begin(); it != full.end(); ++it) {
    if (std::find(c.required.begin(), c.required.end(), it.key()) != c.required.end()) continue;
    EXPECT_FALSE(minimal.contains(it.key())) << it.key();
    Json j = minimal;
    j[it.key()] = nullptr;
    if (it.value().is_null())
      EXPECT_EQ(outcome<R>(j), "ok") << it.key();
    else
      EXPECT_TRUE(outcome<R>(j).starts_with("invalid type: null, expected ")) << it.key();
  }

  // Array form: the values in declaration order, cut after the last required one at the shortest.
  Json values = Json::array();
  for (auto it = full.begin(); it != full.end(); ++it) values.push_back(Json::parse(it.value().dump()));
  for (size_t len = c.min_len; len <= c.max_len; ++len) {
    Json a = Json::array();
    for (size_t i = 0; i < len; ++i) a.push_back(values[i]);
    R from_array{};
    auto e = qm::wire::decode(a, from_array);
    ASSERT_FALSE(e.has_value()) << len << ": " << *e;
    EXPECT_EQ(encoded(from_array), full.dump()) << len;
  }
  if (c.min_len > 0) {
    Json a = Json::array();
    for (size_t i = 0; i + 1 < c.min_len; ++i) a.push_back(values[i]);
    EXPECT_EQ(outcome<R>(a), "invalid length " + std::to_string(c.min_len - 1) + ", expected struct " + c.name +
                                 " with " + std::to_string(c.max_len) + " elements");
  }
  Json longer = values;
  longer.push_back(nullptr);
  EXPECT_EQ(outcome<R>(longer), "invalid length " + std::to_string(c.max_len + 1) + ", expected fewer elements in array");
}

std::string obj(std::initializer_list<std::pair<const char*, std::string>> members) {
  std::string s = "{";
  for (const auto& [k, v] : members) {
    if (s.size() > 1) s += ",";
    s += "\"" + std::string(k) + "\":" + v;
  }
  return s + "}";
}

TEST(WireRecords, EveryRecordFollowsItsTable) {
  const std::vector<RecordCase> cases = {
      {&check_record<qm::JournalLineDraft>, "JournalLineDraft", R"({"role":"cash","accountCode":"571"})",
       R"({"role":"cash","accountCode":"571","debitMinor":0,"creditMinor":0,"unitId":null,"leaseId":null,"memo":null})",
       {"role", "accountCode"}, 2, 7},
      {&check_record<qm::JournalEntryDraft>, "JournalEntryDraft", kEntry, kEntryFull,
       {"entryDate", "currency", "description", "sourceType", "sourceId", "lines"}, 7, 7},
      {&check_record<qm::ExpenseDraft>, "ExpenseDraft", kExpense, kExpenseFull,
       {"propertyId", "category", "description", "currency", "amountMinor", "incurredOn"}, 8, 11},
      {&check_record<qm::ImportExpenseRow>, "ImportExpenseRow",
       obj({{"line", "7"}, {"expense", kExpense}, {"entry", kEntry}}),
       obj({{"line", "7"}, {"expense", kExpenseFull}, {"entry", kEntryFull}}), {"line", "expense", "entry"}, 3, 3},
      {&check_record<qm::AllocationLine>, "AllocationLine", R"({"chargeId":"c1","amountMinor":500})",
       R"({"chargeId":"c1","amountMinor":500})", {"chargeId", "amountMinor"}, 2, 2},
      {&check_record<qm::PaymentDraft>, "PaymentDraft", kPayment, kPaymentFull,
       {"propertyId", "method", "currency", "amountMinor", "receivedOn"}, 8, 11},
      {&check_record<qm::ImportPaymentRow>, "ImportPaymentRow",
       obj({{"line", "2"}, {"payment", kPayment}, {"entry", kEntry}}),
       obj({{"line", "2"}, {"payment", kPaymentFull}, {"allocations", "[]"}, {"prepaymentMinor", "0"}, {"entry", kEntryFull}}),
       {"line", "payment", "entry"}, 5, 5},
      {&check_record<qm::ChargeDraft>, "ChargeDraft", kCharge, kChargeFull,
       {"propertyId", "category", "description", "currency", "amountMinor", "dueDate"}, 10, 14},
      {&check_record<qm::ImportChargeRow>, "ImportChargeRow", obj({{"line", "4"}, {"charge", kCharge}, {"entry", kEntry}}),
       obj({{"line", "4"}, {"charge", kChargeFull}, {"entry", kEntryFull}}), {"line", "charge", "entry"}, 3, 3},
      {&check_record<qm::ImportChargeLine>, "ImportChargeLine", obj({{"charge", kCharge}, {"entry", kEntry}}),
       obj({{"charge", kChargeFull}, {"entry", kEntryFull}}), {"charge", "entry"}, 2, 2},
      {&check_record<qm::LeaseInput>, "LeaseInput", kLease, kLeaseFull,
       {"unitId", "tenantId", "startsOn", "monthlyRentMinor"}, 6, 15},
      {&check_record<qm::ImportLeaseRow>, "ImportLeaseRow", obj({{"line", "5"}, {"input", kLease}}),
       obj({{"line", "5"}, {"input", kLeaseFull}, {"endedOn", "null"}, {"deposit", "null"}, {"depositPayment", "null"}}),
       {"line", "input"}, 2, 5},
      {&check_record<qm::TenantInput>, "TenantInput", kTenant, kTenantFull, {"lastName", "firstName"}, 2, 5},
      {&check_record<qm::TenantDetails>, "TenantDetails", "{}", kDetailsFull, {}, 0, 10},
      {&check_record<qm::ImportTenantRow>, "ImportTenantRow", obj({{"line", "6"}, {"input", kTenant}}),
       obj({{"line", "6"}, {"input", kTenantFull}, {"details", "null"}}), {"line", "input"}, 2, 3},
      {&check_record<qm::UnitInput>, "UnitInput", kUnit, kUnitFull, {"label"}, 1, 6},
      {&check_record<qm::ImportUnitRow>, "ImportUnitRow", obj({{"line", "8"}, {"propertyId", "\"p\""}, {"input", kUnit}}),
       obj({{"line", "8"}, {"propertyId", "\"p\""}, {"input", kUnitFull}}), {"line", "propertyId", "input"}, 3, 3},
      {&check_record<qm::PropertyInput>, "PropertyInput", kProperty, kPropertyFull,
       {"name", "category", "propertyType", "city", "countryCode", "currency"}, 10, 16},
      {&check_record<qm::ImportPropertyRow>, "ImportPropertyRow", obj({{"line", "9"}, {"input", kProperty}}),
       obj({{"line", "9"}, {"ownerId", "null"}, {"input", kPropertyFull}}), {"line", "input"}, 3, 3},
      {&check_record<qm::OwnerInput>, "OwnerInput", kOwner, kOwnerFull, {"kind", "name"}, 2, 12},
      {&check_record<qm::ImportOwnerRow>, "ImportOwnerRow", obj({{"line", "10"}, {"input", kOwner}}),
       obj({{"line", "10"}, {"input", kOwnerFull}}), {"line", "input"}, 2, 2},
      {&check_record<qm::ImportBatch>, "ImportBatch", R"({"entity":"owners","sourceLabel":"owners.xlsx","asOf":"2024-03-01"})",
       R"({"entity":"owners","sourceLabel":"owners.xlsx","asOf":"2024-03-01","owners":[],"properties":[],"units":[],"tenants":[],"leases":[],"charges":[],"payments":[],"expenses":[]})",
       {"entity", "sourceLabel", "asOf"}, 3, 11},
  };
  for (const auto& c : cases) c.check(c);
}

TEST(WireRecords, LeaseInputDefaults) {
  auto lease = decoded<qm::LeaseInput>(kLease);
  EXPECT_EQ(lease.due_day, 5);
  EXPECT_EQ(lease.security_deposit_minor, 0);
  EXPECT_FALSE(lease.prorate_first_month);
  EXPECT_FALSE(lease.prorate_last_month);
  EXPECT_FALSE(lease.late_fee_enabled);
  EXPECT_EQ(lease.late_fee_basis_points, 500);
  EXPECT_EQ(lease.late_fee_after_days, 30);
  EXPECT_FALSE(lease.ends_on || lease.charge_tracking_starts_on || lease.contract_reference || lease.notes);

  // Six values in the array form: unit, tenant, start, end, due day, rent.
  auto six = decoded<qm::LeaseInput>(R"(["u","t","2024-01-01",null,10,60000])");
  EXPECT_EQ(six.due_day, 10);
  EXPECT_EQ(six.monthly_rent_minor, 60000);
  EXPECT_EQ(six.late_fee_basis_points, 500);
  EXPECT_EQ(six.late_fee_after_days, 30);

  // A key that differs only by case is not the due day.
  EXPECT_EQ(decoded<qm::LeaseInput>(R"({"unitId":"u","tenantId":"t","startsOn":"2024-01-01","monthlyRentMinor":1,"DueDay":9})")
                .due_day,
            5);
  // Ranges are the lease command's checks, not the decoder's.
  for (int day : {0, 45, -3}) {
    Json j = Json::parse(kLease);
    j["dueDay"] = day;
    qm::LeaseInput l;
    EXPECT_FALSE(qm::wire::decode(j, l).has_value());
    EXPECT_EQ(l.due_day, day);
  }
}

TEST(WireRecords, EdgeCasesOfTheRecords) {
  struct Edge {
    std::string (*decode)(std::string_view);
    std::string json;
    std::string expected;
  };
  const std::string lease_prefix = R"({"unitId":"u","tenantId":"t","startsOn":"2024-01-01")";
  const std::vector<Edge> cases = {
      {&outcome<qm::LeaseInput>, lease_prefix + "}", "missing field `monthlyRentMinor`"},
      {&outcome<qm::LeaseInput>, lease_prefix + R"(,"monthlyRentMinor":1,"endsOn":null})", "ok"},
      {&outcome<qm::LeaseInput>, lease_prefix + R"(,"monthlyRentMinor":1,"dueDay":1.5})",
       "invalid type: floating point `1.5`, expected i64"},
      {&outcome<qm::LeaseInput>, R"(["u","t","2024-01-01",null,5])",
       "invalid length 5, expected struct LeaseInput with 15 elements"},
      {&outcome<qm::LeaseInput>, R"(["u","t","2024-01-01",null,5,1,0,null,false,false,false,500,30,null,null,null])",
       "invalid length 16, expected fewer elements in array"},
      {&outcome<qm::ImportLeaseRow>, obj({{"input", kLease}}), "missing field `line`"},
      {&outcome<qm::ImportLeaseRow>, R"({"line":1})", "missing field `input`"},
      {&outcome<qm::ImportLeaseRow>, obj({{"line", "1"}, {"input", kLease}, {"deposit", "null"}, {"depositPayment", "null"}}),
       "ok"},
      {&outcome<qm::ImportLeaseRow>, obj({{"line", "1"}, {"input", kLease}, {"deposit", "{}"}}), "missing field `charge`"},
      {&outcome<qm::TenantInput>, R"({"lastName":"L","firstName":"F","email":null})", "ok"},
      {&outcome<qm::TenantDetails>, "[]", "ok"},
      // No record has a default amount.
      {&outcome<qm::ExpenseDraft>,
       R"({"propertyId":"p","category":"repairs","description":"d","currency":"EUR","incurredOn":"2024-02-01"})",
       "missing field `amountMinor`"},
      {&outcome<qm::PaymentDraft>, R"({"propertyId":"p","method":"cash","currency":"EUR","receivedOn":"2024-02-03"})",
       "missing field `amountMinor`"},
      {&outcome<qm::ChargeDraft>,
       R"({"propertyId":"p","category":"rent","description":"d","currency":"EUR","dueDate":"2024-02-05","AmountMinor":5})",
       "missing field `amountMinor`"},
      {&outcome<qm::AllocationLine>, R"({"chargeId":"c"})", "missing field `amountMinor`"},
      {&outcome<qm::PaymentDraft>,
       R"({"propertyId":"p","method":"cash","currency":"EUR","amountMinor":"500","receivedOn":"2024-02-03"})",
       "invalid type: string \"500\", expected i64"},
      {&outcome<qm::ImportExpenseRow>, obj({{"expense", kExpense}, {"entry", kEntry}}), "missing field `line`"},
      {&outcome<qm::ImportChargeRow>, obj({{"line", "-4"}, {"charge", kCharge}, {"entry", kEntry}}), "ok"},
      {&outcome<qm::JournalEntryDraft>,
       R"({"entryDate":"2024-01-05","currency":"EUR","description":"d","sourceType":"payment","sourceId":"s"})",
       "missing field `lines`"},
      {&outcome<qm::JournalLineDraft>, R"({"role":"cash","accountCode":"571","debitMinor":1500.0})",
       "invalid type: floating point `1500.0`, expected i64"},
      {&outcome<qm::UnitInput>, R"({"label":"A","surfaceM2":42})", "ok"},
      {&outcome<qm::UnitInput>, R"({"label":"A","surfaceM2":42.5})", "ok"},
      {&outcome<qm::UnitInput>, R"({"label":"A","surfaceM2":"42"})", "invalid type: string \"42\", expected f64"},
      {&outcome<qm::UnitInput>, R"({"label":"A","monthlyRentMinor":1500.5})",
       "invalid type: floating point `1500.5`, expected i64"},
      {&outcome<qm::UnitInput>, R"({"unitType":"studio"})", "missing field `label`"},
      {&outcome<qm::PropertyInput>, R"({"name":"n","propertyType":"house","city":"c","countryCode":"FR"})",
       "missing field `category`"},
      {&outcome<qm::PropertyInput>,
       R"({"name":"n","category":"single","propertyType":"house","city":"c","countryCode":"FR","currency":"EUR","units":null})",
       "invalid type: null, expected a sequence"},
      {&outcome<qm::PropertyInput>,
       R"({"name":"n","category":"single","propertyType":"house","city":"c","countryCode":"FR","currency":"EUR","units":[{"label":"A"},{"label":2}]})",
       "invalid type: integer `2`, expected a string"},
      {&outcome<qm::ImportPropertyRow>, R"({"ownerId":null})", "missing field `line`"},
      {&outcome<qm::ImportPropertyRow>, R"([1,null])", "invalid length 2, expected struct ImportPropertyRow with 3 elements"},
      {&outcome<qm::OwnerInput>, R"({"firstName":"A"})", "missing field `kind`"},
      {&outcome<qm::OwnerInput>, R"({"kind":"company"})", "missing field `name`"},
      {&outcome<qm::ImportOwnerRow>, "{}", "missing field `line`"},
      {&outcome<qm::ImportBatch>, R"({"asOf":"2024-01-01"})", "missing field `entity`"},
      {&outcome<qm::ImportBatch>, R"({"entity":"x","asOf":"2024-01-01"})", "missing field `sourceLabel`"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.json), c.expected) << c.json;
}

TEST(WireRecords, ValuesOfTheEdgeCases) {
  auto charge = decoded<qm::ChargeDraft>(kCharge);
  EXPECT_EQ(charge.source, "manual");
  EXPECT_FALSE(charge.id || charge.period_start || charge.policy_basis_points);
  Json j = Json::parse(kCharge);
  j["source"] = "generated";
  j["policyBasisPoints"] = nullptr;
  j["id"] = nullptr;
  qm::ChargeDraft generated;
  ASSERT_FALSE(qm::wire::decode(j, generated).has_value());
  EXPECT_EQ(generated.source, "generated");
  EXPECT_FALSE(generated.policy_basis_points.has_value());

  auto line = decoded<qm::JournalLineDraft>(R"({"role":"cash","accountCode":"571"})");
  EXPECT_EQ(line.debit_minor, 0);
  EXPECT_EQ(line.credit_minor, 0);

  auto row = decoded<qm::ImportPaymentRow>(obj({{"line", "-2"}, {"payment", kPayment}, {"entry", kEntry}}));
  EXPECT_EQ(row.line, -2);
  EXPECT_TRUE(row.allocations.empty());
  EXPECT_EQ(row.prepayment_minor, 0);

  EXPECT_EQ(encoded(decoded<qm::UnitInput>(R"(["A1"])")), encoded(decoded<qm::UnitInput>(kUnit)));
  EXPECT_DOUBLE_EQ(*decoded<qm::UnitInput>(R"({"label":"A","surfaceM2":42})").surface_m2, 42.0);
  EXPECT_DOUBLE_EQ(*decoded<qm::UnitInput>(R"({"label":"A","surfaceM2":42.5})").surface_m2, 42.5);

  auto tenant = decoded<qm::TenantInput>(R"({"lastName":"First","firstName":"F","lastName":"Second","email":null})");
  EXPECT_EQ(tenant.last_name, "Second");
  EXPECT_FALSE(tenant.email || tenant.phone_e164);

  auto prop_row = decoded<qm::ImportPropertyRow>(obj({{"line", "3"}, {"ownerId", "null"}, {"input", kProperty}}));
  EXPECT_FALSE(prop_row.owner_id.has_value());
  EXPECT_TRUE(prop_row.input.units.empty());

  auto batch = decoded<qm::ImportBatch>(R"({"entity":"owners","sourceLabel":"f","asOf":"2024-03-01","ignored":1})");
  EXPECT_TRUE(batch.owners.empty() && batch.properties.empty() && batch.units.empty() && batch.tenants.empty() &&
              batch.leases.empty() && batch.charges.empty() && batch.payments.empty() && batch.expenses.empty());

  // Texts are taken as they come.
  auto owner = decoded<qm::OwnerInput>(R"({"kind":" person ","name":"","city":"  "})");
  EXPECT_EQ(owner.kind, " person ");
  EXPECT_EQ(owner.name, "");
  EXPECT_EQ(owner.city, "  ");
}

TEST(WireRecords, APopulatedBatchRoundTrips) {
  const std::string entry =
      R"({"entryDate":"2024-01-01","currency":"XOF","description":"Deposit","sourceType":"charge","sourceId":"@lease","propertyId":"p1","lines":[{"role":"receivable","accountCode":"411","debitMinor":9223372036854775807,"creditMinor":0,"unitId":"u1","leaseId":"@lease","memo":"é \"quoted\"\n"},{"role":"deposit","accountCode":"165","debitMinor":0,"creditMinor":-9223372036854775808,"unitId":null,"leaseId":null,"memo":null}]})";
  const std::string charge =
      R"({"id":"c1","propertyId":"p1","unitId":"u1","leaseId":"@lease","parentChargeId":null,"category":"deposit","description":"Deposit","currency":"XOF","amountMinor":100000,"dueDate":"2024-01-01","periodStart":null,"periodEnd":null,"source":"imported","policyBasisPoints":250})";
  const std::string payment_row = obj(
      {{"line", "3"},
       {"payment",
        R"({"propertyId":"p1","unitId":"u1","leaseId":"@lease","tenantId":"t1","method":"mobile_money","currency":"XOF","amountMinor":100000,"receivedOn":"2024-01-02","reference":"R-1","notes":null,"idempotencyKey":"k1"})"},
       {"allocations", R"([{"chargeId":"c1","amountMinor":90000}])"},
       {"prepaymentMinor", "10000"},
       {"entry", entry}});
  const std::string batch = obj(
      {{"entity", "\"leases\""},
       {"sourceLabel", "\"baux.xlsx\""},
       {"asOf", "\"2024-03-01\""},
       {"owners", "[" + obj({{"line", "2"}, {"input", R"({"kind":"company","name":"SCI Baobab","firstName":null,"legalForm":"SCI","registrationId":"RC-1","email":"a@b.sn","phone":"+221","addressLine1":"1 rue","addressLine2":null,"city":"Dakar","countryCode":"SN","notes":"n"})"}}) + "]"},
       {"properties",
        "[" + obj({{"line", "2"}, {"ownerId", "\"o1\""}, {"input", R"({"name":"Les Lilas","category":"multi","propertyType":"apartment_building","addressLine1":"2 av","addressLine2":null,"city":"Dakar","cityGeonameid":2253354,"admin1Name":"Dakar","countryCode":"SN","currency":"XOF","acquisitionDate":"2020-01-01","acquisitionCostMinor":1000000,"currentValueMinor":2000000,"valuationDate":"2024-01-01","notes":null,"units":[{"label":"A1","unitType":"studio","occupancyStatus":"vacant","monthlyRentMinor":50000,"securityDepositMinor":0,"surfaceM2":42.5}]})"}}) + "]"},
       {"units", "[" + obj({{"line", "4"}, {"propertyId", "\"p1\""}, {"input", R"({"label":"B2","unitType":null,"occupancyStatus":null,"monthlyRentMinor":null,"securityDepositMinor":null,"surfaceM2":30.0})"}}) + "]"},
       {"tenants", "[" + obj({{"line", "5"}, {"input", R"({"lastName":"Ndiaye","firstName":"Awa","email":null,"phoneE164":"+221770000000","notes":null})"}, {"details", R"({"profession":"nurse","employer":null,"emergencyContactName":null,"emergencyContactPhone":null,"emergencyContactRelation":null,"guarantorName":"Moussa","guarantorPhone":null,"guarantorAddress":null,"idDocumentType":"passport","idDocumentNumber":"X1"})"}}) + "]"},
       {"leases", "[" + obj({{"line", "6"}, {"input", R"({"unitId":"u1","tenantId":"t1","startsOn":"2024-01-01","endsOn":"2024-12-31","dueDay":1,"monthlyRentMinor":50000,"securityDepositMinor":100000,"chargeTrackingStartsOn":"2024-02-01","prorateFirstMonth":true,"prorateLastMonth":true,"lateFeeEnabled":true,"lateFeeBasisPoints":1000,"lateFeeAfterDays":10,"contractReference":"BAIL-1","notes":"n"})"}, {"endedOn", "\"2024-06-30\""}, {"deposit", obj({{"charge", charge}, {"entry", entry}})}, {"depositPayment", payment_row}}) + "]"},
       {"charges", "[" + obj({{"line", "7"}, {"charge", charge}, {"entry", entry}}) + "]"},
       {"payments", "[" + payment_row + "]"},
       {"expenses", "[" + obj({{"line", "8"}, {"expense", R"({"propertyId":"p1","unitId":null,"category":"repairs","vendor":"V","description":"Paint","currency":"XOF","amountMinor":7000,"incurredOn":"2024-02-01","paidOn":"2024-02-02","paidWith":"cash","reference":null})"}, {"entry", entry}}) + "]"}});

  auto b = decoded<qm::ImportBatch>(batch);
  // Encoding writes exactly what was received: every key, in declaration order.
  EXPECT_EQ(encoded(b), Out::parse(batch).dump());
  EXPECT_EQ(encoded(decoded<qm::ImportBatch>(encoded(b))), encoded(b));
  ASSERT_EQ(b.leases.size(), 1u);
  ASSERT_TRUE(b.leases[0].deposit.has_value());
  EXPECT_EQ(b.leases[0].deposit->charge.lease_id, "@lease");
  ASSERT_TRUE(b.leases[0].deposit_payment.has_value());
  EXPECT_EQ(b.leases[0].deposit_payment->allocations.at(0).amount_minor, 90000);
  EXPECT_EQ(b.properties.at(0).input.units.at(0).surface_m2, 42.5);
  EXPECT_EQ(b.charges.at(0).entry.lines.at(0).debit_minor, INT64_MAX);
  EXPECT_EQ(b.charges.at(0).entry.lines.at(1).credit_minor, INT64_MIN);

  // The array form of the whole batch decodes to the same record.
  Json values = Json::array();
  Json parsed_object = Json::parse(batch);
  for (const auto& f : qm::wire::Record<qm::ImportBatch>::fields()) values.push_back(parsed_object[std::string(f.key)]);
  qm::ImportBatch from_array;
  ASSERT_FALSE(qm::wire::decode(values, from_array).has_value());
  EXPECT_EQ(encoded(from_array), encoded(b));
}

}  // namespace

namespace {

// The answer writer gives the library's compact text byte for byte, invalid UTF-8 included.
TEST(WireAnswerText, MatchesTheLibrarysCompactText) {
  const std::vector<Out> cases = {
      Out(nullptr), Out(true), Out(false), Out(0), Out(-9223372036854775807LL - 1), Out(18446744073709551615ULL),
      Out(0.1), Out(1.0), Out(-2.5e-8), Out(1e300), Out(""), Out("Loyer 2026-03 — A1 — Awa Koffi"),
      Out("quote \" backslash \\ slash / tab \t nl \n cr \r bs \b ff \f nul " + std::string(1, '\0') + " \x1f \x7f"),
      Out(std::string("bad \xff byte")), Out(std::string("cut \xe2\x82")), Out(std::string("surrogate \xed\xa0\x80")),
      Out(std::string("overlong \xc0\xaf")), Out("emoji 😀 and é"), Out::array(), Out::object(),
      Out::array({1, "two", nullptr, Out::object({{"a", Out::array({3.5, false})}})}),
  };
  for (const auto& v : cases) {
    EXPECT_EQ(qm::wire::answer_text(v), v.dump(-1, ' ', false, Out::error_handler_t::replace)) << v.dump(-1, ' ', true, Out::error_handler_t::replace);
  }
  Out o = Out::object();
  o["z"] = 1;
  o["a"] = Out::object({{std::string("k\xff"), "v"}, {"\n", Out::array()}});
  EXPECT_EQ(qm::wire::answer_text(o), o.dump(-1, ' ', false, Out::error_handler_t::replace));
}

// Records written straight as text give the same bytes as their value tree written, whatever the
// texts hold; a prewritten answer is answered as it stands.
TEST(WireAnswerText, RecordsWrittenAsTextMatchTheirTree) {
  std::vector<qm::JournalRow> rows(4);
  const std::vector<std::string> texts = {"", "Loyer — Awa \"A1\" \\ \n\t" + std::string(1, '\0'),
                                          std::string("bad \xff byte"), "emoji 😀 é"};
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& r = rows[i];
    r.entry_id = texts[i];
    r.description = texts[(i + 1) % texts.size()];
    r.memo = i % 2 ? std::optional<std::string>(texts[(i + 2) % texts.size()]) : std::nullopt;
    r.property_id = i % 2 ? std::nullopt : std::optional<std::string>("p");
    r.debit_minor = i == 0 ? std::numeric_limits<int64_t>::min() : static_cast<int64_t>(i);
    r.credit_minor = std::numeric_limits<int64_t>::max();
  }
  for (const auto& v : {std::vector<qm::JournalRow>{}, rows}) {
    std::string text;
    qm::wire::write(v, text);
    EXPECT_EQ(text, qm::wire::answer_text(qm::wire::encode(v)));
    Out answer = qm::wire::prewritten(text);
    EXPECT_TRUE(qm::wire::is_prewritten(answer));
    EXPECT_EQ(qm::wire::answer_text(answer), text);
  }
  EXPECT_FALSE(qm::wire::is_prewritten(Out::binary({1, 2})));
}

}  // namespace
