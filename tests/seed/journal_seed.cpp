// Test-only program for the browser tests of the journal: `qm_seed_journal seed DIR` creates the
// database of DIR with an organization, owners, properties, May 2025 rent charges, payments and
// journal entries posted through post_journal_entry; `qm_seed_journal status DIR CHARGE` prints
// the stored status of one charge. Never part of the program or its command table.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/opening.h"
#include "daybook/journal.h"
#include "storage/sqlite.h"

using namespace qm;

namespace {

// Turns one signed amount into a one-sided draft line: zero or more goes to the debit, a negative
// amount is negated into the credit, so the stored figure is positive either way. For example -900
// gives a credit of 900 and leaves the debit at its default. A balanced entry is therefore a list
// whose signed amounts add up to zero.
JournalLineDraft line(std::string role, int64_t amount, std::string code) {
  JournalLineDraft l;
  l.role = std::move(role);
  l.account_code = std::move(code);
  if (amount >= 0) l.debit_minor = amount;
  else l.credit_minor = -amount;
  return l;
}

// Fills the database in one transaction: the fixed rows first, then the journal entries that refer
// to them. Returns 0 only after the commit succeeds; every failure returns 1 before that.
int seed(const std::filesystem::path& dir) {
  auto db = open_plain_database(dir / "quillmere.db");
  if (!db) {
    std::fprintf(stderr, "open: %s\n", app_error_to_wire(db.error()).c_str());
    return 1;
  }
  // The raw handle is borrowed from the connection held by db, so db must outlive each use of h.
  // The transaction is declared after db and is therefore destroyed before it.
  sqlite3* h = (*db)->conn.get();
  auto tx = sql::Transaction::begin(h);
  if (!tx) return 1;
  // Parents come before the rows that name them: organization, owners, properties, units, then
  // charges, payments and allocations. The amounts agree with each other: pay1 allocates its 200
  // to c1, which therefore shows 200 paid of 300 and is partially_paid.
  const char* rows =
      "INSERT INTO organizations (id, name, country_code, reporting_currency, created_at, updated_at) VALUES "
      "('org', 'Agence Sud', 'BJ', 'XOF', '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z');"
      "INSERT INTO owners (id, organization_id, kind, name, first_name, is_self, created_at, updated_at) VALUES "
      "('self', 'org', 'company', 'Agence Sud', NULL, 1, '2025-01-01T00:00:00.000Z', 'x'),"
      "('awa', 'org', 'person', 'Diallo', 'Awa', 0, '2025-01-02T00:00:00.000Z', 'x');"
      "INSERT INTO properties (id, organization_id, name, category, property_type, city, country_code, currency, "
      "created_at, updated_at) VALUES ('p1', 'org', 'Villa Awa', 'single', 'apartment', 'Cotonou', 'BJ', 'XOF', 'x', 'x'),"
      "('p2', 'org', 'Studio Paris', 'single', 'apartment', 'Paris', 'FR', 'EUR', 'x', 'x');"
      "INSERT INTO property_units (id, property_id, label, unit_type, created_at, updated_at) VALUES "
      "('p1-A', 'p1', 'A', 'apartment', 'x', 'x'), ('p2-A', 'p2', 'A', 'apartment', 'x', 'x');"
      "INSERT INTO property_ownerships (id, property_id, owner_id, created_at) VALUES "
      "('po1', 'p1', 'awa', 'x'), ('po2', 'p2', 'self', 'x');"
      "INSERT INTO charges (id, property_id, category, description, currency, amount_minor, amount_paid_minor, "
      "due_date, period_start, period_end, status, created_at, updated_at) VALUES "
      "('c1', 'p1', 'rent', 'Loyer mai', 'XOF', 300, 200, '2025-05-05', '2025-05-01', '2025-05-31', 'partially_paid', 'x', 'x'),"
      "('c2', 'p1', 'rent', 'Loyer mai', 'XOF', 300, 0, '2025-05-05', '2025-05-01', '2025-05-31', 'due', 'x', 'x'),"
      "('c3', 'p1', 'rent', 'Loyer mai', 'XOF', 300, 0, '2025-05-20', '2025-05-01', '2025-05-31', 'overdue', 'x', 'x'),"
      "('c4', 'p2', 'rent', 'Loyer mai', 'EUR', 800, 0, '2025-05-05', '2025-05-01', '2025-05-31', 'due', 'x', 'x');"
      "INSERT INTO payments (id, organization_id, property_id, method, currency, amount_minor, received_on, "
      "idempotency_key, created_at) VALUES ('pay1', 'org', 'p1', 'cash', 'XOF', 200, '2025-05-06', 'k1', 'x');"
      "INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES ('pay1', 'c1', 200, 'x');";
  if (auto r = sql::exec(h, rows); !r) {
    std::fprintf(stderr, "seed: %s\n", app_error_to_wire(r.error()).c_str());
    return 1;
  }
  // The entries mirror the rows above: the 900 receivable for p1 is c1, c2 and c3 at 300 each, the
  // 200 receipt is pay1, and the 800 in EUR is c4. A change to a charge or payment needs the same
  // change here. A null property or memo means that the draft field is left unset.
  struct Entry {
    const char* date;
    const char* property;
    const char* currency;
    const char* description;
    std::vector<JournalLineDraft> lines;
    const char* memo;
  } entries[] = {
      {"2025-05-01", "p1", "XOF", "Loyers de mai", {line("tenant_receivable", 900, "411"), line("rent_revenue", -900, "706")}, nullptr},
      {"2025-05-06", "p1", "XOF", "Encaissement; loyer", {line("cash", 200, "571"), line("tenant_receivable", -200, "411")}, "=HYPERLINK(\"x\")"},
      {"2025-05-10", nullptr, "XOF", "Frais, \"banque\"", {line("expense_bank_fees", 15, "631"), line("bank", -15, "521")}, "ligne\rdeux"},
      {"2025-05-01", "p2", "EUR", "Loyer Paris", {line("tenant_receivable", 800, "411"), line("rent_revenue", -800, "706")}, nullptr},
  };
  // Posting uses the same handle as the inserts, so these entries belong to the open transaction
  // and are committed together with the rows.
  for (auto& e : entries) {
    JournalEntryDraft d;
    d.entry_date = e.date;
    d.currency = e.currency;
    d.description = e.description;
    d.source_type = "charge";
    d.source_id = "seed";
    // A null pointer can't be converted to a string, hence the test; the bank fee entry takes this
    // path and is posted without a property.
    if (e.property) d.property_id = e.property;
    d.lines = e.lines;
    // The memo goes on the first line only, which here is the debit line, so an entry with a memo
    // needs at least one line.
    if (e.memo) d.lines[0].memo = e.memo;
    auto r = post_journal_entry(h, "org", d);
    if (!r) {
      std::fprintf(stderr, "post: %s\n", app_error_to_wire(r.error()).c_str());
      return 1;
    }
  }
  if (auto r = tx->commit(); !r) return 1;
  return 0;
}

// Prints the status text as stored, without working it out from dates or amounts.
int status(const std::filesystem::path& dir, const std::string& charge) {
  auto c = sql::Connection::open((dir / "quillmere.db").string());
  if (!c) return 1;
  auto st = sql::Statement::prepare(c->get(), "SELECT status FROM charges WHERE id = ?1");
  if (!st) return 1;
  st->bind(1, charge);
  auto row = st->step();
  // A failed step and an unknown charge id both end here, with exit code 1 and nothing printed.
  if (!row || !*row) return 1;
  std::printf("%s\n", st->text(0).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The mode stays empty when no argument is given, so that call falls through to the usage text.
  std::string mode = argc > 1 ? argv[1] : "";
  // Argument counts must match exactly: seed without DIR, or with an extra argument, prints the
  // usage and returns 2, which keeps misuse distinct from the 1 of a failed run.
  if (mode == "seed" && argc == 3) return seed(argv[2]);
  if (mode == "status" && argc == 4) return status(argv[2], argv[3]);
  std::fprintf(stderr, "usage: qm_seed_journal seed DIR | status DIR CHARGE\n");
  return 2;
}
