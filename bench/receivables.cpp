// Receivables at scale, each beside bare prepared statements doing the same writes and reads:
//  - one insert_charges batch of 24,000 rents (2,000 leases x 12 months) with their entries, then
//    the overdue charges (limit 5,000) through list_charges;
//  - 10,000 record_payment of two allocations each, a transaction per payment, then a listing of
//    2,000 payments with their allocations through list_payments;
//  - on a book of each size given (bench_book.h; the arguments, each S, M or L, else
//    QM_BENCH_SIZE, M by default), a year of rent for every lease in one insert_charges batch,
//    every tenth lease holding an advance that pays its oldest open charges in the same batch.
// With sizes given as arguments, only the figures of the books are measured. Prints its figures;
// never fails.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_book.h"
#include "bench_support.h"
#include "app/opening.h"
#include "base/clock.h"
#include "receivables/charges.h"
#include "receivables/payments.h"
#include "storage/sqlite.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median_of;
using bench::ms_since;

// The sizes depend on each other. Each payment takes two months of one lease, so 10,000 payments
// over 2,000 leases make five passes and use months 0 to 9. Beyond 12,000 payments, payment_of
// would name months that rent_of never created.
constexpr int kLeases = 2000;
constexpr int kMonths = 12;
constexpr int kPayments = 10000;
constexpr int kListedPayments = 2000;
constexpr int kOverdueLimit = 5000;
constexpr int kRounds = 9;
// The leases inserted by fill carry the same amount as an SQL literal, so the two have to change
// together.
constexpr int64_t kRent = 100000;
// Falls after the last due date of the generated rents, 2025-12-05, so each of them is past due on
// this day. The bare insert relies on that when it writes 'overdue' as a literal.
const char* const kAsOf = "2026-01-20";

// Prints the error under the given label and passes success on as a bool, so callers can chain
// steps with `||` and `&&` and stop at the first failure.
bool ok(const qm::Status& s, const char* what) {
  if (!s) std::printf("%s failed: %s\n", what, qm::app_error_to_wire(s.error()).c_str());
  return s.has_value();
}

bool exec(sqlite3* h, const std::string& sql) { return ok(qm::sql::exec(h, sql), "exec"); }

// Ids are computed from indexes, so payments and charges can name their rows without a lookup.
// Lease 45 gives "l45", unit "u45", property "p2", since 45 / 20 is 2, and "l45m3" for its charge
// of month 3.
std::string lease_id(int i) { return "l" + std::to_string(i); }
std::string property_of(int lease) { return "p" + std::to_string(lease / 20); }
std::string unit_of(int lease) { return "u" + std::to_string(lease); }
std::string charge_id(int lease, int month) { return lease_id(lease) + "m" + std::to_string(month); }
// Months count from zero: 0 gives "2025-01-01" and 11 gives "2025-12-01". Callers cut this text to
// seven characters for the month, or to eight to append another day.
std::string month_start(int month) {
  char b[16];
  std::snprintf(b, sizeof b, "2025-%02d-01", month + 1);
  return b;
}
std::string month_end(int month) {
  // The table has 28 days for February, which holds for the fixed year 2025; another year in the
  // format string may need another table.
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  char b[16];
  std::snprintf(b, sizeof b, "2025-%02d-%02d", month + 1, days[month]);
  return b;
}

// The organization, 100 properties of 20 units, a tenant and an active lease in each unit.
bool fill(sqlite3* h) {
  // One fixed timestamp goes into all the rows, so two databases filled by this function start
  // with the same content.
  const std::string now = "2025-01-01T00:00:00.000Z";
  if (!exec(h, "BEGIN;") ||
      !exec(h, "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) VALUES "
               "('org', 'Bench organization', 'BJ', 'XOF', '" + now + "', '" + now + "');"
               "INSERT INTO owners (id, organization_id, kind, name, is_self, created_at, updated_at) VALUES "
               "('self', 'org', 'company', 'Bench', 1, '" + now + "', '" + now + "');"))
    return false;
  auto property = qm::sql::Statement::prepare(
      h, "INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
         "created_at, updated_at) VALUES (?1, 'org', ?1, 'multi', 'apartment_building', 'Cotonou', 'BJ', 'XOF', ?2, ?2)");
  auto owner = qm::sql::Statement::prepare(
      h, "INSERT INTO property_ownerships (id, property_id, owner_id, created_at) VALUES ('o' || ?1, ?1, 'self', ?2)");
  auto unit = qm::sql::Statement::prepare(
      h, "INSERT INTO property_units (id, property_id, label, unit_type, occupancy_status, created_at, updated_at) "
         "VALUES (?1, ?2, ?1, 'apartment', 'occupied', ?3, ?3)");
  auto tenant = qm::sql::Statement::prepare(
      h, "INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, updated_at) "
         "VALUES (?1, 'org', 'Tenant', ?1, ?2, ?2)");
  auto lease = qm::sql::Statement::prepare(
      h, "INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, monthly_rent_minor, charge_tracking_starts_on, "
         "contract_reference, created_at, updated_at) VALUES (?1, ?2, ?3, 'active', '2025-01-01', 100000, '2025-01-01', "
         "?1, ?4, ?4)");
  if (!property || !owner || !unit || !tenant || !lease) return false;
  // The result is kept before the reset, so the outcome reported is that of the run. The reset
  // then leaves the statement ready for the bindings of the next row.
  auto run = [](qm::sql::Statement& st) {
    auto r = st.run();
    st.reset();
    return ok(r, "fill");
  };
  // Creates "p0" to "p99". The divisor 20 has to match property_of, or units would name properties
  // that were never inserted.
  for (int p = 0; p < kLeases / 20; ++p) {
    std::string pid = "p" + std::to_string(p);
    property->bind(1, pid).bind(2, now);
    owner->bind(1, pid).bind(2, now);
    if (!run(*property) || !run(*owner)) return false;
  }
  for (int i = 0; i < kLeases; ++i) {
    std::string tid = "t" + std::to_string(i);
    unit->bind(1, unit_of(i)).bind(2, property_of(i)).bind(3, now);
    tenant->bind(1, tid).bind(2, now);
    lease->bind(1, lease_id(i)).bind(2, unit_of(i)).bind(3, tid).bind(4, now);
    // Runs in order of dependence: the lease row names both the unit and the tenant, so it comes
    // last.
    if (!run(*unit) || !run(*tenant) || !run(*lease)) return false;
  }
  return exec(h, "COMMIT;");
}

// One side of a journal entry. Callers put the amount in either debit or credit and zero in the
// other, and tie the line to the lease and its unit.
qm::JournalLineDraft line(const char* role, const char* code, int64_t debit, int64_t credit, int lease) {
  qm::JournalLineDraft l;
  l.role = role;
  l.account_code = code;
  l.debit_minor = debit;
  l.credit_minor = credit;
  l.unit_id = unit_of(lease);
  l.lease_id = lease_id(lease);
  return l;
}

// Builds the rent of one lease for one month with its matching entry. Lease 45 and month 3 give
// charge "l45m3", period 2025-04-01 to 2025-04-30, due 2025-04-05, described as "Loyer 2025-04".
qm::ChargeWithEntry rent_of(int lease, int month) {
  qm::ChargeWithEntry item;
  auto& c = item.charge;
  c.id = charge_id(lease, month);
  c.property_id = property_of(lease);
  c.unit_id = unit_of(lease);
  c.lease_id = lease_id(lease);
  c.category = "rent";
  c.description = "Loyer " + month_start(month).substr(0, 7);
  c.currency = "XOF";
  c.amount_minor = kRent;
  c.due_date = month_start(month).substr(0, 8) + "05";
  c.period_start = month_start(month);
  c.period_end = month_end(month);
  c.source = "generated";
  qm::JournalEntryDraft e;
  // The period start and the id are optionals, dereferenced here and below; both were set just
  // above, so this part has to stay after them.
  e.entry_date = *c.period_start;
  e.currency = "XOF";
  e.description = c.description;
  e.source_type = "charge";
  e.source_id = *c.id;
  e.property_id = c.property_id;
  // The receivable is debited and the revenue credited with the same amount, so the entry balances
  // at 100000 on each side.
  e.lines = {line("tenant_receivable", "411", kRent, 0, lease), line("rent_revenue", "706", 0, kRent, lease)};
  item.entry = std::move(e);
  return item;
}

// The charges and entries of `items` written by bare prepared inserts, inside the caller's
// transaction.
bool bare_charges_in_open_transaction(sqlite3* h, const std::vector<qm::ChargeWithEntry>& items) {
  // The paid amount 0 and the status 'overdue' are literals, the same for each item whatever its
  // due date. `?13` fills both timestamps.
  auto charge = qm::sql::Statement::prepare(
      h, "INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, "
         "amount_paid_minor, due_date, period_start, period_end, status, source, created_at, updated_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10, ?11, 'overdue', ?12, ?13, ?13)");
  auto entry = qm::sql::Statement::prepare(
      h, "INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, source_id, "
         "currency, created_at) VALUES (?1, 'org', ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  // From here on in this function, `line` is the prepared statement and hides the helper function
  // of the same name.
  auto line = qm::sql::Statement::prepare(
      h, "INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor, unit_id, lease_id) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!charge || !entry || !line) return false;
  for (const auto& item : items) {
    const auto& c = item.charge;
    // Dereferenced without a test, so each item must carry an entry; rent_of and year_rent_of both
    // set one.
    const auto& e = *item.entry;
    // The entry id is made here because the drafts have none; the lines bound below refer to it.
    std::string now = qm::now_timestamp(), entry_id = qm::new_id();
    charge->reset();
    charge->bind(1, *c.id).bind(2, c.property_id).bind(3, c.unit_id).bind(4, c.lease_id).bind(5, c.category)
        .bind(6, c.description).bind(7, c.currency).bind(8, c.amount_minor).bind(9, c.due_date).bind(10, c.period_start)
        .bind(11, c.period_end).bind(12, c.source).bind(13, now);
    entry->reset();
    entry->bind(1, entry_id).bind(2, e.property_id).bind(3, e.entry_date).bind(4, e.description).bind(5, e.source_type)
        .bind(6, e.source_id).bind(7, e.currency).bind(8, now);
    if (!ok(charge->run(), "charge") || !ok(entry->run(), "entry")) return false;
    // Two lines per entry bring each rent to four rows: for 24,000 rents, 96,000 rows in the
    // batch.
    for (const auto& l : e.lines) {
      line->reset();
      line->bind(1, qm::new_id()).bind(2, entry_id).bind(3, l.role).bind(4, l.account_code).bind(5, l.debit_minor)
          .bind(6, l.credit_minor).bind(7, l.unit_id).bind(8, l.lease_id);
      if (!ok(line->run(), "line")) return false;
    }
  }
  return true;
}

// The same charges and entries written by bare prepared inserts in one transaction.
bool bare_charges(sqlite3* h, const std::vector<qm::ChargeWithEntry>& items) {
  return exec(h, "BEGIN;") && bare_charges_in_open_transaction(h, items) && exec(h, "COMMIT;");
}

// Payment k: two months of rent of one lease, paid in full in cash.
qm::RecordPaymentInput payment_of(int k) {
  // Walks all leases before moving on to the next pair of months. Payment 4321 is lease 321 in
  // pass 2, so `first` is 4: it pays "l321m4" and "l321m5", May and June, and is received on
  // 2025-06-10.
  int lease = k % kLeases, first = 2 * (k / kLeases);
  qm::RecordPaymentInput in;
  auto& p = in.payment;
  p.property_id = property_of(lease);
  p.unit_id = unit_of(lease);
  p.lease_id = lease_id(lease);
  p.tenant_id = "t" + std::to_string(lease);
  p.method = "cash";
  p.currency = "XOF";
  p.amount_minor = 2 * kRent;
  p.received_on = month_start(first + 1).substr(0, 8) + "10";
  // The key differs for each `k`, so no payment repeats the key of an earlier one.
  p.idempotency_key = "bench-" + std::to_string(k);
  // The two allocations add up to the payment's amount, 200000, so nothing is left over as an
  // advance.
  in.allocations = {{charge_id(lease, first), kRent}, {charge_id(lease, first + 1), kRent}};
  in.as_of = kAsOf;
  auto& e = in.entry;
  e.entry_date = p.received_on;
  e.currency = "XOF";
  e.description = "Paiement";
  e.source_type = "payment";
  // The payment has no id yet at this point. The bare writer does not read this text; it binds the
  // id it generates as the entry's source.
  e.source_id = "pending";
  e.property_id = p.property_id;
  e.lines = {line("cash", "571", 2 * kRent, 0, lease), line("tenant_receivable", "411", 0, 2 * kRent, lease)};
  return in;
}

// The same payment written by bare prepared statements: its row, its allocations, the charges'
// paid amounts and statuses, its entry with its lines, a transaction for each payment.
struct BarePayments {
  // The statements start empty and are filled by prepare, which has to succeed before the first
  // call of write. They are then reused for all payments, so the SQL is compiled once.
  qm::sql::Statement payment, allocation, charge, entry, line;
  static bool prepare(sqlite3* h, BarePayments& b) {
    auto p = qm::sql::Statement::prepare(
        h, "INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, currency, "
           "amount_minor, received_on, idempotency_key, receipt_number, status, created_at) "
           "VALUES (?1, 'org', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'confirmed', ?12)");
    auto a = qm::sql::Statement::prepare(
        h, "INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES (?1, ?2, ?3, ?4)");
    // In an UPDATE the right-hand sides read the row as it was before the change, so the CASE has
    // to add `?2` again to compare the new total. For 0 paid and 100000 received of 100000 due, it
    // yields 'paid'.
    auto c = qm::sql::Statement::prepare(
        h, "UPDATE charges SET amount_paid_minor = amount_paid_minor + ?2, status = CASE WHEN amount_paid_minor + ?2 >= "
           "amount_minor THEN 'paid' ELSE 'partially_paid' END, updated_at = ?3 WHERE id = ?1");
    auto e = qm::sql::Statement::prepare(
        h, "INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, "
           "source_id, currency, created_at) VALUES (?1, 'org', ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    auto l = qm::sql::Statement::prepare(
        h, "INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor, unit_id, lease_id) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!p || !a || !c || !e || !l) return false;
    // The initializers follow the declaration order of the members. All have the same type, so a
    // swapped pair would still compile and then bind values to the wrong statement. `b` is left
    // untouched when a prepare fails.
    b = {std::move(*p), std::move(*a), std::move(*c), std::move(*e), std::move(*l)};
    return true;
  }
  bool write(sqlite3* h, const qm::RecordPaymentInput& in, int k) {
    const auto& p = in.payment;
    // The one payment id links the payment row, its allocations and the entry's source_id;
    // entry_id links the entry to its lines.
    std::string id = qm::new_id(), now = qm::now_timestamp(), entry_id = qm::new_id();
    // IMMEDIATE takes SQLite's write lock at once instead of at the first insert.
    if (!exec(h, "BEGIN IMMEDIATE;")) return false;
    payment.reset();
    payment.bind(1, id).bind(2, p.property_id).bind(3, p.unit_id).bind(4, p.lease_id).bind(5, p.tenant_id)
        .bind(6, p.method).bind(7, p.currency).bind(8, p.amount_minor).bind(9, p.received_on).bind(10, p.idempotency_key)
        .bind(11, "REC-2025-" + std::to_string(k + 1)).bind(12, now);
    if (!ok(payment.run(), "payment")) return false;
    // Each allocation is written along with the update of its charge, within one transaction, so a
    // charge's paid amount stays equal to the sum of what was allocated to it.
    for (const auto& a : in.allocations) {
      allocation.reset();
      allocation.bind(1, id).bind(2, a.charge_id).bind(3, a.amount_minor).bind(4, now);
      charge.reset();
      charge.bind(1, a.charge_id).bind(2, a.amount_minor).bind(3, now);
      if (!ok(allocation.run(), "allocation") || !ok(charge.run(), "charge")) return false;
    }
    const auto& e = in.entry;
    entry.reset();
    // Position 6 takes the new payment id in place of `e.source_id`, which payment_of fills with a
    // placeholder text.
    entry.bind(1, entry_id).bind(2, e.property_id).bind(3, e.entry_date).bind(4, e.description).bind(5, e.source_type)
        .bind(6, id).bind(7, e.currency).bind(8, now);
    if (!ok(entry.run(), "entry")) return false;
    for (const auto& l : e.lines) {
      line.reset();
      line.bind(1, qm::new_id()).bind(2, entry_id).bind(3, l.role).bind(4, l.account_code).bind(5, l.debit_minor)
          .bind(6, l.credit_minor).bind(7, l.unit_id).bind(8, l.lease_id);
      if (!ok(line.run(), "line")) return false;
    }
    return exec(h, "COMMIT;");
  }
};

// The bare reading of what list_payments answers: the rows, then each payment's allocations.
bool bare_list_payments(sqlite3* h, size_t& rows) {
  auto st = qm::sql::Statement::prepare(
      h, "SELECT * FROM payments ORDER BY received_on DESC, created_at DESC LIMIT " + std::to_string(kListedPayments));
  // Ordering by rowid returns a payment's allocations in the order they were inserted. The
  // statement runs once per listed payment, so 2,000 payments cost 2,000 lookups.
  auto alloc = qm::sql::Statement::prepare(
      h, "SELECT charge_id, amount_minor FROM payment_allocations WHERE payment_id = ?1 ORDER BY rowid");
  if (!st || !alloc) return false;
  std::vector<qm::Payment> out;
  // The payments are read into memory in full first; the loop below then attaches allocations to
  // the finished vector.
  if (!ok(st->each_row([&](const qm::sql::Statement& r) { out.push_back(qm::read_payment_row(r)); }), "payments"))
    return false;
  for (auto& p : out) {
    alloc->reset();
    alloc->bind(1, p.id);
    if (!ok(alloc->each_row([&](const qm::sql::Statement& r) { p.allocations.push_back({r.text(0), r.int64(1)}); }),
            "allocations"))
      return false;
  }
  // Set on success alone; after a failure the caller's count keeps its earlier value.
  rows = out.size();
  return true;
}

// Owns one database for as long as the figures run. `h()` lends the raw connection and needs `db`
// to be set, which open does.
struct Store {
  fs::path dir;
  std::unique_ptr<qm::Db> db;
  sqlite3* h() const { return db->conn.get(); }
};

bool open(Store& s, const fs::path& path) {
  auto db = qm::open_plain_database(path);
  if (!db) {
    std::printf("cannot create the database: %s\n", qm::app_error_to_wire(db.error()).c_str());
    return false;
  }
  // Stored before fill is called, since `s.h()` reads the connection through this member.
  s.db = std::move(*db);
  return fill(s.h());
}

// ---- a year of rent on a book --------------------------------------------------------------

constexpr int64_t kAdvance = 150000;  // every tenth lease: a month and a half of rent held
constexpr int kYear = 2027;           // the year after the book's last month

// Leases 0, 10, 20 and so on. add_advances and bare_year both ask this function, and the printed
// count `(leases + 9) / 10` follows the same rule: 25 leases give 3.
bool holds_advance(int lease) { return lease % 10 == 0; }

// The advances, written into the book as the payment command would leave them: a payment that
// no charge took, with its entry (cash against the tenant's prepayment).
bool add_advances(const fs::path& path, int leases) {
  // The connection is local and is destroyed on return, before year_of_rent copies the file.
  auto db = qm::open_plain_database(path);
  if (!db) return ok(qm::Status(qm::fail(db.error())), "opening the book");
  sqlite3* h = (*db)->conn.get();
  const std::string at = "2026-12-10T09:00:00.000Z";
  // `?6` fills both amount_minor and prepayment_minor, which marks the whole payment as
  // unallocated. `?1` serves as id, receipt number and idempotency key.
  auto payment = qm::sql::Statement::prepare(
      h, "INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, currency, "
         "amount_minor, prepayment_minor, received_on, receipt_number, idempotency_key, created_at) VALUES (?1, 'org', "
         "?2, ?3, ?4, ?5, 'cash', 'XOF', ?6, ?6, '2026-12-10', ?1, ?1, ?7)");
  // The id is built in SQL as 'e' followed by the payment id, so "adv20" gets entry "eadv20". The
  // lines below build the same text in C++, and both have to agree.
  auto entry = qm::sql::Statement::prepare(
      h, "INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, "
         "source_id, currency, created_at) VALUES ('e' || ?1, 'org', ?2, '2026-12-10', 'Avance', 'payment', ?1, 'XOF', ?3)");
  auto line = qm::sql::Statement::prepare(
      h, "INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor, unit_id, lease_id) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!payment || !entry || !line || !exec(h, "BEGIN")) return false;
  auto run = [](qm::sql::Statement& st) {
    auto r = st.run();
    st.reset();
    return ok(r, "advance");
  };
  for (int i = 0; i < leases; ++i) {
    if (!holds_advance(i)) continue;
    // These ids follow the numbering of the book, with ten leases to a property, not the twenty of
    // property_of. Lease 20 gives "adv20", "p2", "u20", "l20" and tenant "t20".
    const std::string n = std::to_string(i), id = "adv" + n, p = "p" + std::to_string(i / 10), u = "u" + n,
                      l = "l" + n;
    payment->bind(1, id).bind(2, p).bind(3, u).bind(4, l).bind(5, "t" + n).bind(6, kAdvance).bind(7, at);
    entry->bind(1, id).bind(2, p).bind(3, at);
    if (!run(*payment) || !run(*entry)) return false;
    // The suffixes "d" and "c" keep the debit and credit lines of one advance apart. SQLite keeps
    // bindings through a reset, so the second line binds all eight values again.
    line->bind(1, id + "d").bind(2, "e" + id).bind(3, "cash").bind(4, "571").bind(5, kAdvance).bind(6, 0).bind(7, u)
        .bind(8, l);
    if (!run(*line)) return false;
    line->bind(1, id + "c").bind(2, "e" + id).bind(3, "tenant_prepayment").bind(4, "4191").bind(5, 0)
        .bind(6, kAdvance).bind(7, u).bind(8, l);
    if (!run(*line)) return false;
  }
  return exec(h, "COMMIT");
}

// Rent of month `m` (0: January) of the year for lease `i` of the book, as the rent
// synchronisation sends it.
qm::ChargeWithEntry year_rent_of(int i, int m) {
  // 28 days for February suits kYear, 2027; a leap year would need 29.
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // "2027-01" takes seven characters and the terminator, which fills the eight bytes exactly; a
  // longer month text would be cut by snprintf.
  char month[8], end[16];
  std::snprintf(month, sizeof month, "%04d-%02d", kYear, m + 1);
  std::snprintf(end, sizeof end, "%s-%02d", month, days[m]);
  const std::string n = std::to_string(i);
  qm::ChargeWithEntry item;
  auto& c = item.charge;
  // The dash keeps ids distinct: lease 1 in month 11 is "r1-11" and lease 11 in month 1 is
  // "r11-1". Joined without it, both would read "r111".
  c.id = "r" + n + "-" + std::to_string(m);
  c.property_id = "p" + std::to_string(i / 10);
  c.unit_id = "u" + n;
  c.lease_id = "l" + n;
  c.category = "rent";
  c.description = std::string("Loyer ") + month;
  c.currency = "XOF";
  c.amount_minor = bench::book::kRent;
  c.due_date = std::string(month) + "-05";
  c.period_start = std::string(month) + "-01";
  c.period_end = end;
  c.source = "generated";
  qm::JournalEntryDraft e;
  e.entry_date = *c.period_start;
  e.currency = "XOF";
  e.description = c.description;
  e.source_type = "charge";
  e.source_id = *c.id;
  e.property_id = c.property_id;
  // Takes the unit and lease from the charge itself, by reference, so both must be set before the
  // first call.
  auto line_of = [&](const char* role, const char* code, int64_t debit, int64_t credit) {
    qm::JournalLineDraft l;
    l.role = role;
    l.account_code = code;
    l.debit_minor = debit;
    l.credit_minor = credit;
    l.unit_id = c.unit_id;
    l.lease_id = c.lease_id;
    return l;
  };
  e.lines = {line_of("tenant_receivable", "411", bench::book::kRent, 0),
             line_of("rent_revenue", "7073", 0, bench::book::kRent)};
  item.entry = std::move(e);
  return item;
}

// The same batch written by bare prepared statements in one transaction: the charges with their
// entries, then for each lease holding an advance its open charges read oldest due first and paid
// from the advance (the allocation, the paid amount and status, the entry and the audit event of
// each charge it reaches), then the batch's audit event.
bool bare_year(sqlite3* h, const std::vector<qm::ChargeWithEntry>& items, int leases) {
  if (!exec(h, "BEGIN")) return false;
  // The new rents go in before any advance is applied, because the query for open charges below
  // has to find them.
  if (!bare_charges_in_open_transaction(h, items)) return false;
  // Column 1 is what remains to be paid. Charges with the same due date are ordered by creation
  // time and then rowid, so the advance is spent in a fixed order.
  auto open = qm::sql::Statement::prepare(
      h, "SELECT id, amount_minor - amount_paid_minor, description FROM charges WHERE lease_id = ?1 AND status IN "
         "('due', 'partially_paid', 'overdue') AND amount_paid_minor < amount_minor ORDER BY due_date, created_at, rowid");
  auto alloc = qm::sql::Statement::prepare(
      h, "INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at, advance_applied_on) "
         "VALUES (?1, ?2, ?3, ?4, '2026-12-10')");
  // A partial payment keeps the status the charge already had, unlike the update in BarePayments,
  // which writes 'partially_paid'.
  auto paid = qm::sql::Statement::prepare(
      h, "UPDATE charges SET amount_paid_minor = amount_paid_minor + ?2, status = CASE WHEN amount_paid_minor + ?2 >= "
         "amount_minor THEN 'paid' ELSE status END, updated_at = ?3 WHERE id = ?1");
  auto entry = qm::sql::Statement::prepare(
      h, "INSERT INTO journal_entries (id, organization_id, property_id, entry_date, description, source_type, source_id, "
         "currency, created_at) VALUES (?1, 'org', ?2, '2026-12-10', ?3, 'advance_application', ?4, 'XOF', ?5)");
  auto line = qm::sql::Statement::prepare(
      h, "INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, credit_minor, unit_id, lease_id) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  auto audit = qm::sql::Statement::prepare(
      h, "INSERT INTO audit_events (entity_type, entity_id, action, actor, occurred_at, details_json) VALUES ('charge', "
         "?1, ?2, 'local_user', ?3, ?4)");
  if (!open || !alloc || !paid || !entry || !line || !audit) return false;
  auto run = [](qm::sql::Statement& st) {
    auto r = st.run();
    st.reset();
    return ok(r, "bare advance");
  };
  for (int i = 0; i < leases; ++i) {
    if (!holds_advance(i)) continue;
    const std::string n = std::to_string(i), pay = "adv" + n, p = "p" + std::to_string(i / 10), u = "u" + n,
                      l = "l" + n;
    // The fields are not in the order of the query's columns, so the row callback picks columns 0,
    // 2 and 1.
    struct Open {
      std::string id, description;
      int64_t left;
    };
    // The charges are collected before any is changed, since the loop below updates rows that the
    // open query selects from, and changing them during the scan could disturb it.
    std::vector<Open> charges;
    // This statement is read with each_row and not through the `run` helper, so nothing else
    // resets it between leases.
    open->reset();
    open->bind(1, l);
    if (!ok(open->each_row([&](const qm::sql::Statement& r) { charges.push_back({r.text(0), r.text(2), r.int64(1)}); }),
            "open charges"))
      return false;
    // What is left of the advance. With 100000 open on each charge, the first takes 100000, the
    // second takes the remaining 50000 and stays partly open, and the loop stops at the third.
    int64_t held = kAdvance;
    for (const auto& c : charges) {
      if (held <= 0) break;
      // The smaller of the two amounts, so a charge is never paid beyond what it lacks and the
      // advance never goes below zero.
      const int64_t take = std::min(held, c.left);
      held -= take;
      const std::string now = qm::now_timestamp(), entry_id = qm::new_id();
      alloc->bind(1, pay).bind(2, c.id).bind(3, take).bind(4, now);
      paid->bind(1, c.id).bind(2, take).bind(3, now);
      entry->bind(1, entry_id).bind(2, p).bind(3, "Avance affectée — " + c.description).bind(4, c.id).bind(5, now);
      if (!run(*alloc) || !run(*paid) || !run(*entry)) return false;
      // Moves the amount from the prepayment account to the receivable: the debit here undoes part
      // of the credit made by add_advances, and the credit below lowers what the tenant owes.
      line->bind(1, qm::new_id()).bind(2, entry_id).bind(3, "tenant_prepayment").bind(4, "4191").bind(5, take)
          .bind(6, 0).bind(7, u).bind(8, l);
      if (!run(*line)) return false;
      line->bind(1, qm::new_id()).bind(2, entry_id).bind(3, "tenant_receivable").bind(4, "411").bind(5, 0)
          .bind(6, take).bind(7, u).bind(8, l);
      if (!run(*line)) return false;
      audit->bind(1, c.id).bind(2, "advance_applied").bind(3, now)
          .bind(4, "{\"amountMinor\":" + std::to_string(take) + ",\"currency\":\"XOF\",\"payments\":[{\"paymentId\":\"" +
                       pay + "\",\"amountMinor\":" + std::to_string(take) + "}]}");
      if (!run(*audit)) return false;
    }
  }
  // The closing event describes the batch as a whole, so its entity id is NULL.
  audit->bind(1, nullptr).bind(2, "batch_inserted").bind(3, qm::now_timestamp())
      .bind(4, "{\"inserted\":" + std::to_string(items.size()) + ",\"skipped\":0}");
  return run(*audit) && exec(h, "COMMIT");
}

// One size: the book with its advances, copied for each side; insert_charges on one, the bare
// writes on the other.
void year_of_rent(const bench::book::Size& size) {
  // The size letter and the process id keep the directories of several sizes and of parallel runs
  // apart.
  fs::path dir = fs::temp_directory_path() / ("qm-bench-receivables-" + std::string(1, size.name) + "-" +
                                              std::to_string(::getpid()));
  fs::create_directories(dir);
  // Removes the directory on each way out, early returns included. It is declared before the two
  // connections, so they are destroyed first and the files are no longer held by them. The error
  // code overload keeps the filesystem call from throwing out of a destructor.
  struct Done {
    const fs::path& dir;
    ~Done() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } done{dir};
  const fs::path base = dir / "book.db", real_path = dir / "real.db", bare_path = dir / "bare.db";
  auto t_fill = Clock::now();
  // The book is built once and then copied, so both sides start from the same data and the same
  // file layout.
  if (!bench::book::fill(base, size.leases) || !add_advances(base, size.leases)) return;
  std::error_code ec;
  fs::copy_file(base, real_path, ec);
  // The second copy runs only after the first succeeded, so `ec` still holds the first error when
  // it is tested below.
  if (!ec) fs::copy_file(base, bare_path, ec);
  if (ec) {
    std::printf("copying the book failed: %s\n", ec.message().c_str());
    return;
  }
  std::printf("size %c: %d leases (%d holding an advance), %d entries, built in %.1f s\n", size.name, size.leases,
              (size.leases + 9) / 10, size.leases * (bench::book::kMonths + bench::book::kPaidMonths) + (size.leases + 9) / 10,
              ms_since(t_fill) / 1000);
  // Built before the clock starts and passed to both sides, so the cost of making the drafts is in
  // neither figure.
  std::vector<qm::ChargeWithEntry> rents;
  rents.reserve(static_cast<size_t>(size.leases) * 12);
  // Months form the outer loop: the batch holds January for all leases, then February, so the
  // charges of one lease lie far apart.
  for (int m = 0; m < 12; ++m)
    for (int i = 0; i < size.leases; ++i) rents.push_back(year_rent_of(i, m));

  auto real = qm::open_plain_database(real_path);
  auto bare = qm::open_plain_database(bare_path);
  if (!real || !bare) {
    std::printf("cannot open the copies of the book\n");
    return;
  }
  sqlite3* rh = (*real)->conn.get();
  sqlite3* bh = (*bare)->conn.get();
  // With QM_BENCH_PLANS set: the time the engine spent in each statement of the batch, the
  // costliest first (the figure then includes the tracing).
  struct Spent {
    std::string sql;
    double ms = 0;
    int64_t runs = 0;
  };
  std::vector<Spent> spent;
  const bool plans = std::getenv("QM_BENCH_PLANS") != nullptr;
  if (plans) {
    // SQLite calls this as each statement finishes, with the statement and a pointer to its time
    // in nanoseconds; dividing by 1e6 gives milliseconds. The lambda captures nothing so that it
    // converts to a C function pointer, and it reaches `spent` through the context argument.
    sqlite3_trace_v2(
        rh, SQLITE_TRACE_PROFILE,
        [](unsigned, void* ctx, void* stmt, void* x) -> int {
          auto* list = static_cast<std::vector<Spent>*>(ctx);
          // sqlite3_sql returns the text with its placeholders, so runs with different bound
          // values fall under one record.
          const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
          if (!sql) return 0;
          auto it = std::find_if(list->begin(), list->end(), [&](const Spent& s) { return s.sql == sql; });
          // The insertion may move the vector's storage, so the iterator is taken again from its
          // return value.
          if (it == list->end()) it = list->insert(list->end(), Spent{sql});
          it->ms += static_cast<double>(*static_cast<sqlite3_int64*>(x)) / 1e6;
          ++it->runs;
          return 0;
        },
        &spent);
  }
  auto t0 = Clock::now();
  size_t inserted = 0;
  {
    // Begin and commit both lie within the timed span, so the cost of writing the batch to disk
    // counts, as it does in bare_year.
    auto tx = qm::sql::Transaction::begin(rh);
    if (!tx) return;
    // The day given lies after the advances were received, 2026-12-10, and before the first of the
    // rents falls due.
    auto r = qm::insert_charges_tx(rh, rents, "2026-12-16");
    if (!r) {
      std::printf("insert_charges failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
      return;
    }
    inserted = static_cast<size_t>(r->inserted);
    if (!ok(tx->commit(), "commit")) return;
  }
  double ms = ms_since(t0);
  if (plans) {
    // The callback is removed before the list is sorted, so later queries on this connection, such
    // as the count of allocations, add nothing to it.
    sqlite3_trace_v2(rh, 0, nullptr, nullptr);
    std::sort(spent.begin(), spent.end(), [](const Spent& a, const Spent& b) { return a.ms > b.ms; });
    // At most twelve statements are printed, each cut to 200 characters.
    for (size_t i = 0; i < spent.size() && i < 12; ++i)
      std::printf("   [%.1f ms, %lld runs] %.200s\n", spent[i].ms, static_cast<long long>(spent[i].runs),
                  spent[i].sql.c_str());
  }
  t0 = Clock::now();
  if (!bare_year(bh, rents, size.leases)) return;
  double bare_ms = ms_since(t0);
  // Counts allocations marked with an application date. Those of add_advances do not exist yet at
  // that stage, so the figure comes from the timed batch, and the two sides can be compared. It
  // gives -1 when the query fails or returns no value.
  auto paid_by_advance = [](sqlite3* h) {
    auto n = qm::sql::query_int(h, "SELECT count(*) FROM payment_allocations WHERE advance_applied_on IS NOT NULL");
    return n && *n ? **n : -1;
  };
  std::printf("%c: insert_charges of a year for every lease (%zu rents, %lld charges paid by advances): %9.1f ms\n",
              size.name, inserted, static_cast<long long>(paid_by_advance(rh)), ms);
  std::printf("%c: bare prepared writes of the same rows (%lld paid by advances):              %9.1f ms\n", size.name,
              static_cast<long long>(paid_by_advance(bh)), bare_ms);
  // Time of the first side over that of the bare side: 300 ms against 150 ms prints 2.00, right at
  // the target.
  std::printf("%c: ratio:                                                                   %9.2f   (target <= 2)\n",
              size.name, ms / bare_ms);
}

// Declared here because main calls it, while its body stands in the second part of the unnamed
// namespace at the end.
void empty_book_figures();

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::book::Size> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::book::size_named(argv[i]));
  if (sizes.empty()) {
    // getenv returns null when the variable is not set, and that null is handed on, so size_named
    // has to accept it.
    sizes.push_back(bench::book::size_named(std::getenv("QM_BENCH_SIZE")));
    empty_book_figures();
  }
  for (const auto& size : sizes) year_of_rent(size);
  return 0;
}

namespace {

// The figures of the first two items above, on a book of their own.
void empty_book_figures() {
  fs::path dir = fs::temp_directory_path() / ("qm-bench-receivables-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Declared before the guard below, so they outlive it: the guard has to close both databases
  // itself before it removes their files.
  Store real, bare;
  // However the figures end: both books closed and removed.
  struct Done {
    const fs::path& dir;
    Store &real, &bare;
    ~Done() {
      real.db.reset();
      bare.db.reset();
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } done{dir, real, bare};
  // Both sides receive the same organization, properties, units, tenants and leases before any
  // clock starts.
  if (!open(real, dir / "real.db") || !open(bare, dir / "bare.db")) return;

  std::vector<qm::ChargeWithEntry> rents;
  rents.reserve(kLeases * kMonths);
  // Ordered by month and then lease, and the same vector goes to both sides, so the rows arrive in
  // the same order.
  for (int m = 0; m < kMonths; ++m)
    for (int l = 0; l < kLeases; ++l) rents.push_back(rent_of(l, m));

  auto t0 = Clock::now();
  {
    // The transaction lives in its own block and is committed there, so the elapsed time taken
    // after it includes the commit.
    auto tx = qm::sql::Transaction::begin(real.h());
    if (!tx) return;
    auto r = qm::insert_charges_tx(real.h(), rents, kAsOf);
    if (!r) {
      std::printf("insert_charges failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
      return;
    }
    if (!ok(tx->commit(), "commit")) return;
  }
  double insert_ms = ms_since(t0);
  t0 = Clock::now();
  if (!bare_charges(bare.h(), rents)) return;
  double bare_insert_ms = ms_since(t0);
  std::printf("insert_charges of %zu rents with entries: %9.1f ms\n", rents.size(), insert_ms);
  std::printf("bare prepared inserts of the same rows:    %9.1f ms\n", bare_insert_ms);
  std::printf("ratio:                                     %9.2f   (target <= 3)\n", insert_ms / bare_insert_ms);

  size_t listed = 0;
  // The callback returns false on failure; `listed` keeps the row count of the last round that
  // succeeded. This runs before any payment is recorded, so the rents are still unpaid.
  double list_ms = median_of(kRounds, [&] {
    qm::ChargeFilter f;
    f.statuses = std::vector<std::string>{"overdue"};
    f.limit = kOverdueLimit;
    auto r = qm::list_charges(real.h(), f);
    if (!r) return false;
    listed = r->size();
    return true;
  });
  double bare_list_ms = median_of(kRounds, [&] {
    // The statement is prepared anew in each round, inside the measured callback, so compiling the
    // query is part of the bare figure.
    auto st = qm::sql::Statement::prepare(bare.h(), "SELECT * FROM charges WHERE status = 'overdue' ORDER BY due_date "
                                                    "DESC, created_at DESC LIMIT " + std::to_string(kOverdueLimit));
    if (!st) return false;
    // Rows are decoded into full charge objects, not merely stepped over, so the comparison
    // includes the work of building them.
    std::vector<qm::Charge> out;
    return ok(st->each_row([&](const qm::sql::Statement& r) { out.push_back(qm::read_charge_row(r)); }), "select");
  });
  std::printf("list_charges overdue (%zu rows):         %9.2f ms\n", listed, list_ms);
  std::printf("bare SELECT of the same rows:              %9.2f ms\n", bare_list_ms);
  std::printf("ratio:                                     %9.2f   (target <= 2)\n", list_ms / bare_list_ms);

  t0 = Clock::now();
  // One transaction per payment, as on the bare side, so each figure carries 10,000 commits. Both
  // loops also build their input inside the timed span.
  for (int k = 0; k < kPayments; ++k) {
    auto tx = qm::sql::Transaction::begin(real.h());
    if (!tx) return;
    auto r = qm::record_payment_tx(real.h(), payment_of(k));
    if (!r) {
      std::printf("record_payment %d failed: %s\n", k, qm::app_error_to_wire(r.error()).c_str());
      return;
    }
    if (!ok(tx->commit(), "commit")) return;
  }
  double pay_ms = ms_since(t0);
  BarePayments bp;
  // Prepared before the clock is restarted, so the bare payments are timed without the compilation
  // of their statements.
  if (!BarePayments::prepare(bare.h(), bp)) return;
  t0 = Clock::now();
  for (int k = 0; k < kPayments; ++k)
    if (!bp.write(bare.h(), payment_of(k), k)) return;
  double bare_pay_ms = ms_since(t0);
  // Total milliseconds times 1000 over the count gives microseconds per payment: 5000 ms for
  // 10,000 payments is 500 us.
  std::printf("record_payment x %d (two allocations):   %9.1f ms  (%.0f us each)\n", kPayments, pay_ms,
              pay_ms * 1000 / kPayments);
  std::printf("bare prepared writes, a transaction each:  %9.1f ms\n", bare_pay_ms);
  std::printf("ratio:                                     %9.2f   (target <= 3)\n", pay_ms / bare_pay_ms);

  size_t n_pay = 0, n_bare = 0;
  // Comes after the payments were recorded, since it lists the latest 2,000 of the 10,000. The
  // number of rows found on each side is printed, which shows whether both read equally many.
  double lp_ms = median_of(kRounds, [&] {
    qm::PaymentFilter f;
    f.limit = kListedPayments;
    auto r = qm::list_payments(real.h(), f);
    if (!r) return false;
    n_pay = r->size();
    return true;
  });
  double bare_lp_ms = median_of(kRounds, [&] { return bare_list_payments(bare.h(), n_bare); });
  std::printf("list_payments (%zu with allocations):    %9.2f ms\n", n_pay, lp_ms);
  std::printf("bare SELECTs of the same rows (%zu):     %9.2f ms\n", n_bare, bare_lp_ms);
  std::printf("ratio:                                     %9.2f   (target <= 2)\n", lp_ms / bare_lp_ms);
}

}  // namespace
