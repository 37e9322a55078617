// The book of the benchmarks that measure at a size, written with prepared inserts in one
// transaction (the rows the commands would write):
//   S: 500 leases, 25,000 entries; M: 2,000 leases, 100,000 entries; L: 8,000 leases, 400,000.
// Each lease has 25 months of rent (2024-12 to 2026-12) with their entries, 22 of them paid (a
// payment, its allocation and its entry each); every entry names its charge or payment as its
// source. Properties of ten units each, 1,000 vacant units beside the leased ones, one owner
// holding every property.
#pragma once
#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/opening.h"
#include "base/error.h"
#include "storage/sqlite.h"

namespace bench::book {

constexpr int kMonths = 25;  // 2024-12 to 2026-12
// Months 0 to 21 are paid, 2024-12 to 2026-09, and the last three stay open. A lease therefore has
// 25 + 22 = 47 journal entries, or 94,000 for 2,000 leases.
constexpr int kPaidMonths = 22;
// Vacant units written after the leased ones, each with a tenant but no lease. Their numbers go on
// from the lease count: u2000 to u2999 at size M. The size benchmark creates its new leases on
// them.
constexpr int kNewLeases = 1000;
// The SQL texts in fill repeat this amount as a literal 100000. Change them together, or the
// journal lines and paid amounts no longer match the charges, payments and allocations.
constexpr int64_t kRent = 100000;

struct Size {
  char name;
  int leases;
};

// The size a letter names (S, M or L, either case); M when there is none or another.
inline Size size_named(const char* v) {
  // Only the first character counts, so "large" gives L. The cast to unsigned char is needed
  // because toupper is undefined for negative values.
  char c = v && *v ? static_cast<char>(std::toupper(static_cast<unsigned char>(*v))) : 'M';
  if (c == 'S') return {'S', 500};
  if (c == 'L') return {'L', 8000};
  return {'M', 2000};
}

// The size of the first argument, else of QM_BENCH_SIZE.
inline Size size_from(int argc, char** argv) { return size_named(argc > 1 ? argv[1] : std::getenv("QM_BENCH_SIZE")); }

// Counts months from January 2024 as 0, so i = 0 is month 11. For i = 1, 12 / 12 adds a year and
// 12 % 12 + 1 gives 1: 2025-01. For i = 24, 35 gives 2026-12.
inline std::string month_of(int i) {  // 0 → 2024-12
  int y = 2024 + (11 + i) / 12, m = (11 + i) % 12 + 1;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
  return buf;
}

// Runs every statement in the text and stops at the first that fails. SQLite allocates the
// message, so it is released with sqlite3_free, which accepts null.
inline bool exec(sqlite3* h, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::printf("fill failed: %s\n", err ? err : "?");
  sqlite3_free(err);
  return false;
}

// The book, written with prepared inserts in one transaction (the rows the commands would write).
inline bool fill(const std::filesystem::path& path, int leases) {
  auto db = qm::open_plain_database(path);
  if (!db) {
    std::printf("cannot create the database: %s\n", qm::app_error_to_wire(db.error()).c_str());
    return false;
  }
  sqlite3* h = (*db)->conn.get();
  // An SQL literal with its quotes, pasted into the statement texts rather than bound.
  const std::string ts = "'2024-11-01T00:00:00.000Z'";
  // All the writes below share this transaction, which spares a commit per row. A failure returns
  // before COMMIT, so no partly written book is kept.
  if (!exec(h, "BEGIN") ||
      !exec(h, "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) "
               "VALUES ('org', 'Bench organization', 'BJ', 'XOF', " + ts + ", " + ts + ")"))
    return false;
  using qm::sql::Statement;
  auto prop = Statement::prepare(h, "INSERT INTO properties (id, organization_id, name, category, property_type, city, "
                                    "country_code, currency, created_at, updated_at) VALUES (?1, 'org', ?2, 'multi', "
                                    "'apartment_building', 'Cotonou', 'BJ', 'XOF', " + ts + ", " + ts + ")");
  auto unit = Statement::prepare(h, "INSERT INTO property_units (id, property_id, label, occupancy_status, "
                                    "monthly_rent_minor, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 100000, " +
                                        ts + ", " + ts + ")");
  auto tenant = Statement::prepare(h, "INSERT INTO tenants (id, organization_id, last_name, first_name, created_at, "
                                      "updated_at) VALUES (?1, 'org', ?2, 'Awa', " + ts + ", " + ts + ")");
  auto lease = Statement::prepare(h, "INSERT INTO leases (id, unit_id, tenant_id, starts_on, monthly_rent_minor, "
                                     "security_deposit_minor, charge_tracking_starts_on, contract_reference, "
                                     "created_at, updated_at) VALUES (?1, ?2, ?3, '2024-12-01', 100000, 0, "
                                     "'2024-12-01', ?4, " + ts + ", " + ts + ")");
  // The tenth parameter fills both created_at and updated_at.
  auto charge = Statement::prepare(h, "INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, "
                                      "currency, amount_minor, amount_paid_minor, due_date, period_start, period_end, "
                                      "status, source, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'rent', "
                                      "'Loyer', 'XOF', 100000, ?5, ?6, ?7, ?8, ?9, 'generated', ?10, ?10)");
  // The first parameter is the id, the receipt number and the idempotency key at once, so all
  // three are as distinct as the payment ids.
  auto payment = Statement::prepare(h, "INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, "
                                       "tenant_id, method, currency, amount_minor, received_on, receipt_number, "
                                       "idempotency_key, created_at) VALUES (?1, 'org', ?2, ?3, ?4, ?5, 'cash', "
                                       "'XOF', 100000, ?6, ?1, ?1, ?7)");
  auto alloc = Statement::prepare(h, "INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, "
                                     "created_at) VALUES (?1, ?2, 100000, ?3)");
  auto entry = Statement::prepare(h, "INSERT INTO journal_entries (id, organization_id, property_id, entry_date, "
                                     "description, source_type, source_id, currency, created_at) VALUES (?1, 'org', "
                                     "?2, ?3, 'Bench', ?4, ?5, 'XOF', ?6)");
  auto line = Statement::prepare(h, "INSERT INTO journal_lines (id, entry_id, role, account_code, debit_minor, "
                                    "credit_minor, unit_id, lease_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  // Checked together here because everything below dereferences these statements without another
  // test.
  if (!prop || !unit || !tenant || !lease || !charge || !payment || !alloc || !entry || !line) {
    std::printf("fill failed: a statement does not prepare\n");
    return false;
  }
  // Runs a bound statement once and resets it, on failure too, so that it can be bound again for
  // the next row. Callers bind every parameter before each run, so no value is left over from an
  // earlier row.
  auto run = [](Statement& st) {
    auto r = st.run();
    if (!r) std::printf("fill failed: %s\n", qm::app_error_to_wire(r.error()).c_str());
    st.reset();
    return r.has_value();
  };
  // The entry "e<source>" of the charge or payment `source`.
  auto post = [&](const std::string& source, const std::string& p, const std::string& u, const std::string& l,
                  const std::string& date, const char* type, const char* debit_role, const char* debit_account,
                  const char* credit_role, const char* credit_account, const std::string& at) {
    // Charge c0-0 gives entry ec0-0 with lines ec0-0d and ec0-0c. Charges begin with c and
    // payments with y, so their entries cannot collide.
    const std::string id = "e" + source;
    entry->bind(1, id).bind(2, p).bind(3, date).bind(4, type).bind(5, source).bind(6, at);
    if (!run(*entry)) return false;
    // The debit line carries the rent and a credit of 0, and the line after it is its mirror, so
    // each entry balances. The entry is written first because both lines name it.
    line->bind(1, id + "d").bind(2, id).bind(3, debit_role).bind(4, debit_account).bind(5, kRent).bind(6, 0)
        .bind(7, u).bind(8, l);
    if (!run(*line)) return false;
    line->bind(1, id + "c").bind(2, id).bind(3, credit_role).bind(4, credit_account).bind(5, 0).bind(6, kRent)
        .bind(7, u).bind(8, l);
    return run(*line);
  };
  // Rounds the leased units up to whole tens, then adds the properties of the vacant ones: 200 +
  // 100 = 300 at size M. This must cover every i / 10 used below, where the highest unit, 2999,
  // belongs to p299.
  const int properties = (leases + 9) / 10 + kNewLeases / 10;
  for (int p = 0; p < properties; ++p) {
    prop->bind(1, "p" + std::to_string(p)).bind(2, "Résidence " + std::to_string(p));
    if (!run(*prop)) return false;
  }
  // Leased units come first, then the vacant ones. Within a turn, each row is written after the
  // rows it names: unit and tenant, lease, charge, then payment and allocation.
  for (int i = 0; i < leases + kNewLeases; ++i) {
    const std::string n = std::to_string(i), p = "p" + std::to_string(i / 10), u = "u" + n, t = "t" + n;
    unit->bind(1, u).bind(2, p).bind(3, "A" + n).bind(4, i < leases ? "occupied" : "vacant");
    tenant->bind(1, t).bind(2, "Koffi " + n);
    if (!run(*unit) || !run(*tenant)) return false;
    // A vacant unit needs only its own row and its tenant's.
    if (i >= leases) continue;
    const std::string l = "l" + n;
    char ref[32];
    // References start at 1, so the last one equals the lease count, the value stored in the
    // counter at the end.
    std::snprintf(ref, sizeof ref, "WF-BAIL-2024-%06d", i + 1);
    lease->bind(1, l).bind(2, u).bind(3, t).bind(4, ref);
    if (!run(*lease)) return false;
    for (int m = 0; m < kMonths; ++m) {
      const std::string month = month_of(m), c = "c" + n + "-" + std::to_string(m);
      const std::string at = month + "-01T08:00:00.000Z";
      const bool paid = m < kPaidMonths;
      const std::string due = month + "-05";
      // The unpaid months fall due on the 5th of October, November and December 2026, all before
      // 2026-12-16, so each is overdue. The size benchmark refreshes statuses for that same day,
      // so the two dates go together. ISO dates compare correctly as text, and the 28th exists in
      // every month.
      charge->bind(1, c).bind(2, p).bind(3, u).bind(4, l).bind(5, paid ? kRent : 0).bind(6, due)
          .bind(7, month + "-01").bind(8, month + "-28").bind(9, paid ? "paid" : (due < "2026-12-16" ? "overdue" : "due"))
          .bind(10, at);
      // The charge debits the tenant's receivable and credits revenue. The payment below debits
      // cash and credits the receivable, so a paid month nets to zero and each lease still owes
      // its three open months, 300,000.
      if (!run(*charge) || !post(c, p, u, l, month + "-01", "charge", "tenant_receivable", "411",
                                 "rent_revenue", "7073", at))
        return false;
      if (!paid) continue;
      // Each payment is received on the 7th, two days after its charge falls due, and settles that
      // one charge in full.
      const std::string pay = "y" + n + "-" + std::to_string(m), on = month + "-07";
      const std::string pat = on + "T09:00:00.000Z";
      payment->bind(1, pay).bind(2, p).bind(3, u).bind(4, l).bind(5, t).bind(6, on).bind(7, pat);
      alloc->bind(1, pay).bind(2, c).bind(3, pat);
      if (!run(*payment) || !run(*alloc) ||
          !post(pay, p, u, l, on, "payment", "cash", "571", "tenant_receivable", "411", pat))
        return false;
    }
  }
  // One owner holds every property from the start.
  if (!exec(h, "INSERT INTO owners (id, organization_id, kind, name, created_at, updated_at) VALUES ('own', 'org', "
               "'person', 'Bench owner', " + ts + ", " + ts + ")") ||
      !exec(h, "INSERT INTO property_ownerships (id, property_id, owner_id, created_at) SELECT 'po' || id, id, 'own', " +
                   ts + " FROM properties"))
    return false;
  // Stores the last reference number used above, 2000 at size M, so that numbering can go on from
  // there without repeating one. It is part of the same transaction as the leases.
  if (!exec(h, "INSERT OR REPLACE INTO counters (name, value) VALUES ('lease_reference', " + std::to_string(leases) +
                   ")") ||
      !exec(h, "COMMIT"))
    return false;
  (*db).reset();
  return true;
}

}  // namespace bench::book
