// An import batch of history at scale: 10,000 rows (5,000 rent charges of 1,000 leases and 5,000
// payments, each paying one of them) through the command import_batch, beside the same rows
// posted through the same domain operations in one bare transaction (no batch row, stamps,
// report or decoding); then import_snapshot on the result. Each run starts from a copy of one
// filled database file. Prints its figures; never fails.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/opening.h"
#include "app/startup.h"
#include "bench_support.h"
#include "commands/dispatch.h"
#include "import/batch.h"
#include "receivables/charges.h"
#include "receivables/payments.h"
#include "storage/sqlite.h"
#include "storage/state.h"
#include "wire/records/import.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Keep this a multiple of 20: fill makes kLeases / 20 properties, while property_of places unit i
// in property i / 20. With 1,010 leases, units 1,000 to 1,009 would name p50, but the last
// property inserted would be p49.
constexpr int kLeases = 1000;
// Months run from January 2025, so 5 of them over 1,000 leases give 5,000 charges and as many
// payments, all dated before the batch's asOf of 2026-01-20.
constexpr int kMonths = 5;
constexpr int kRounds = 4;
// The lease rows in fill carry the same amount as a literal in their SQL, so a change here has to
// be made there too.
constexpr int64_t kRent = 100000;

bool exec(sqlite3* h, const std::string& sql) { return bench::check(qm::sql::exec(h, sql), "exec"); }

// Identifiers are computed from the lease's index alone, which lets fill and history_batch name
// the same rows without a lookup. Lease 45 is l45, in unit u45 of property p2, held by tenant t45.
std::string lease_id(int i) { return "l" + std::to_string(i); }
std::string unit_of(int i) { return "u" + std::to_string(i); }
std::string property_of(int i) { return "p" + std::to_string(i / 20); }
// Takes a zero-based month: month(0) is "2025-01". The text needs seven characters and its
// terminator, which fit the buffer of eight.
std::string month(int m) {
  char b[8];
  std::snprintf(b, sizeof b, "2025-%02d", m + 1);
  return b;
}

// The organization, 50 properties of 20 units, a tenant and an active lease in each unit.
bool fill(sqlite3* h) {
  const std::string now = "2025-01-01T00:00:00.000Z";
  // Everything goes into one string with a single BEGIN and COMMIT, so the filling is one
  // transaction instead of thousands. Rows that others refer to come first: organization, owner,
  // properties, then units, tenants and leases. Values are joined into the SQL unescaped, so none
  // of them may contain an apostrophe.
  std::string sql =
      "BEGIN;"
      "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) VALUES "
      "('org', 'Bench organization', 'BJ', 'XOF', '" + now + "', '" + now + "');"
      "INSERT INTO owners (id, organization_id, kind, name, is_self, created_at, updated_at) VALUES "
      "('self', 'org', 'company', 'Bench', 1, '" + now + "', '" + now + "');";
  for (int p = 0; p < kLeases / 20; ++p) {
    const std::string id = "p" + std::to_string(p);
    sql += "INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
           "created_at, updated_at) VALUES ('" + id + "', 'org', '" + id + "', 'multi', 'apartment_building', 'Cotonou', "
           "'BJ', 'XOF', '" + now + "', '" + now + "');"
           "INSERT INTO property_ownerships (id, property_id, owner_id, created_at) VALUES ('o" + id + "', '" + id +
           "', 'self', '" + now + "');";
  }
  for (int i = 0; i < kLeases; ++i) {
    const std::string u = unit_of(i), t = "t" + std::to_string(i);
    sql += "INSERT INTO property_units (id, property_id, label, unit_type, occupancy_status, created_at, updated_at) "
           "VALUES ('" + u + "', '" + property_of(i) + "', '" + u + "', 'apartment', 'occupied', '" + now + "', '" + now +
           "');INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) VALUES ('" + t +
           "', 'org', 'Tenant', '" + t + "', '" + now + "', '" + now + "');"
           "INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
           "contract_reference, created_at, updated_at) VALUES ('" + lease_id(i) + "', '" + u + "', '" + t +
           "', 'active', '2025-01-01', 100000, '2025-01-01', '" + lease_id(i) + "', '" + now + "', '" + now + "');";
  }
  return exec(h, sql + "COMMIT;");
}

// An amount of zero leaves its key out of the line instead of sending a 0. The callers below give
// exactly one nonzero side, so a line holds either debitMinor or creditMinor.
json line(const char* role, const char* code, int64_t debit, int64_t credit, int lease) {
  json l = {{"role", role}, {"accountCode", code}, {"unitId", unit_of(lease)}, {"leaseId", lease_id(lease)}};
  if (debit) l["debitMinor"] = debit;
  if (credit) l["creditMinor"] = credit;
  return l;
}

// The batch as the user interface sends it: every charge row, then every payment row.
json history_batch() {
  json charges = json::array(), payments = json::array();
  // One counter numbers both arrays, so a charge and the payment that settles it get neighbouring
  // numbers: 2 and 3 for the first pair, 10,000 and 10,001 for the last.
  int64_t n = 2;
  for (int m = 0; m < kMonths; ++m)
    for (int i = 0; i < kLeases; ++i) {
      // The charge's id is chosen here rather than left to the import, because the payment built
      // in the same pass must name it in its allocation. Lease 7 in the third month gives "l7m2".
      const std::string id = lease_id(i) + "m" + std::to_string(m), start = month(m) + "-01";
      // The receivable is debited and the revenue credited by the same rent, so the entry
      // balances.
      json entry = {{"entryDate", start}, {"currency", "XOF"}, {"description", "Loyer " + month(m)},
                    {"sourceType", "charge"}, {"sourceId", "pending"}, {"propertyId", property_of(i)},
                    {"lines", {line("tenant_receivable", "411", kRent, 0, i), line("rent_revenue", "706", 0, kRent, i)}}};
      // Periods end on the 28th, a day that exists in February as well, so no calendar arithmetic
      // is needed.
      charges.push_back({{"line", n++},
                         {"charge", {{"id", id}, {"propertyId", property_of(i)}, {"unitId", unit_of(i)},
                                     {"leaseId", lease_id(i)}, {"category", "rent"}, {"description", "Loyer " + month(m)},
                                     {"currency", "XOF"}, {"amountMinor", kRent}, {"dueDate", month(m) + "-05"},
                                     {"periodStart", start}, {"periodEnd", month(m) + "-28"}, {"source", "imported"}}},
                         {"entry", entry}});
      const std::string on = month(m) + "-10";
      // This credits the account 411 that the charge's entry debited, for the same lease and
      // amount, so the receivable of the pair comes back to zero.
      json pay_entry = {{"entryDate", on}, {"currency", "XOF"}, {"description", "Encaissement importé"},
                        {"sourceType", "payment"}, {"sourceId", "pending"}, {"propertyId", property_of(i)},
                        {"lines", {line("cash", "571", kRent, 0, i), line("tenant_receivable", "411", 0, kRent, i)}}};
      // The allocation covers the whole payment, hence a prepayment of 0. The extra pair of braces
      // around the allocation matters: it makes a JSON array holding one object, where one level
      // fewer would give a bare object.
      payments.push_back({{"line", n++},
                          {"payment", {{"propertyId", property_of(i)}, {"unitId", unit_of(i)}, {"leaseId", lease_id(i)},
                                       {"tenantId", "t" + std::to_string(i)}, {"method", "cash"}, {"currency", "XOF"},
                                       {"amountMinor", kRent}, {"receivedOn", on}}},
                          {"allocations", {{{"chargeId", id}, {"amountMinor", kRent}}}},
                          {"prepaymentMinor", 0},
                          {"entry", pay_entry}});
    }
  return {{"entity", "history"}, {"sourceLabel", "historique.xlsx"}, {"asOf", "2026-01-20"},
          {"charges", charges}, {"payments", payments}};
}

// A fresh copy of the filled database, registered as the program's open database.
bool open_copy(const fs::path& from, const fs::path& dir) {
  // The reset comes before the files are removed because the previous run may have used this same
  // folder: a round that ends with an import is followed by one that starts with an import.
  qm::reset_app_state_for_tests();
  std::error_code ec;
  // A folder that does not exist yet is no error here. The removal is needed on later rounds,
  // since copy_file without an overwrite option throws when its target exists.
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  fs::copy_file(from, dir / "quillmere.db");
  auto db = qm::open_plain_database(dir / "quillmere.db");
  if (!db) {
    std::printf("open failed: %s\n", qm::app_error_to_wire(db.error()).c_str());
    return false;
  }
  // The open database moves into the registered state, which is where bare_run finds it through
  // with_db; main runs its commands against that same registration.
  qm::manage_app_state(qm::new_app_state(dir, dir / "quillmere.db", std::nullopt, std::move(*db)));
  return true;
}

// The same rows through the same domain operations, in one transaction.
bool bare_run(const qm::ImportBatch& b) {
  // The first failing operation returns its error out of both lambdas and ends the run. Charges go
  // in before payments because each payment allocates to a charge id that must already be there.
  auto r = qm::with_db(*qm::registered_state(), [&](sqlite3* db) -> qm::Status {
    return qm::sql::in_transaction(db, [&]() -> qm::Status {
      for (const auto& row : b.charges) {
        // insert_charges_tx takes a list, so every row is wrapped in a list of one and posted by
        // its own call. Copying the row into it counts in the measured time.
        std::vector<qm::ChargeWithEntry> one{{row.charge, row.entry}};
        if (auto s = qm::insert_charges_tx(db, one, b.as_of); !s) return qm::fail(s.error());
      }
      for (const auto& row : b.payments) {
        qm::RecordPaymentInput in{row.payment, row.allocations, row.prepayment_minor, row.entry, b.as_of};
        if (auto s = qm::record_payment_tx(db, in); !s) return qm::fail(s.error());
      }
      return {};
    });
  });
  return bench::check(r, "bare run");
}

// The answer has two levels: an empty outer value means that no command has this name, an inner
// one without a value holds the command's own error. When bytes is given, the result is also
// dumped to text to get its size, and that dump falls within the caller's timing.
bool command(const char* name, const qm::commands::Payload& p, size_t* bytes = nullptr) {
  auto a = qm::commands::invoke_now(name, p);
  if (!a || !*a) {
    std::printf("%s failed: %s\n", name, a ? a->error().c_str() : "no command");
    return false;
  }
  if (bytes) *bytes = (*a)->dump().size();
  return true;
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("qm-bench-import-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path filled = root / "filled.db";
  {
    // The block ends the life of this handle before open_copy first copies the file, so the copies
    // are taken from a database no longer held open here.
    auto db = qm::open_plain_database(filled);
    if (!db || !fill((*db)->conn.get())) {
      std::printf("fill failed\n");
      return 0;
    }
  }
  qm::commands::Payload payload;
  payload.value = {{"batch", history_batch()}};
  // Decoded once, ahead of the clock, so the bare runs start from ready structures while
  // import_batch decodes the payload again at each call. decode answers an error text on failure
  // and nothing on success.
  qm::ImportBatch decoded;
  if (auto e = qm::wire::decode(payload.value["batch"], decoded)) {
    std::printf("decode failed: %s\n", e->c_str());
    return 0;
  }
  const size_t rows = decoded.charges.size() + decoded.payments.size();

  std::vector<double> bare, imported, snapshot;
  size_t snapshot_bytes = 0;
  // The two runs alternate in order from round to round, so that neither always goes first.
  for (int r = 0; r < kRounds; ++r) {
    for (int k = 0; k < 2; ++k) {
      // Round 0 runs bare then import, round 1 import then bare, and so on; over four rounds each
      // kind goes first twice.
      const bool bare_turn = (r + k) % 2 == 0;
      if (!open_copy(filled, root / (bare_turn ? "bare" : "import"))) return 0;
      // The clock starts after the copy is made and opened, so neither figure includes that work.
      auto t0 = bench::Clock::now();
      if (bare_turn) {
        if (!bare_run(decoded)) return 0;
        bare.push_back(bench::ms_since(t0));
        continue;
      }
      if (!command("import_batch", payload)) return 0;
      imported.push_back(bench::ms_since(t0));
      qm::commands::Payload none;
      // The clock is restarted on the database the import has just filled, so the snapshot covers
      // all 10,000 rows and its time stays out of the import's figure.
      t0 = bench::Clock::now();
      if (!command("import_snapshot", none, &snapshot_bytes)) return 0;
      snapshot.push_back(bench::ms_since(t0));
    }
  }
  // The state holding the last copy is given up before the folder containing that copy is removed.
  qm::reset_app_state_for_tests();
  std::error_code ec;
  fs::remove_all(root, ec);

  const double b = bench::median(bare), i = bench::median(imported), s = bench::median(snapshot);
  std::printf("import_batch history rows:            %zu (%zu charges, %zu payments)\n", rows, decoded.charges.size(),
              decoded.payments.size());
  std::printf("bare domain operations, one tx:       %.1f ms (median of %d)\n", b, kRounds);
  std::printf("import_batch command (decode+apply):  %.1f ms (median of %d)\n", i, kRounds);
  std::printf("ratio import / bare:                  %.2f (target <= 1.50)\n", b > 0 ? i / b : 0.0);
  std::printf("import_snapshot on the result:        %.1f ms, %zu bytes of JSON (median of %d)\n", s, snapshot_bytes,
              kRounds);
  return 0;
}
