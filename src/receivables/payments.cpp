/*
 * Records payments, reverses them and reads them back with all that is linked to them.
 * record_payment_tx checks how the amount splits into allocations and advance, writes the payment
 * and its allocations, refreshes each charge, then posts the entry, all inside the caller's
 * transaction; reverse_payment undoes this in a transaction of its own. Rows start bare from
 * read_payment_row and are completed by load_payment_links, whose figures reverse_payment needs to
 * work out what is owed again. The caller builds the journal entries, and they are compared with
 * the payment's figures before being posted.
 */
#include "receivables/payments.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "base/clock.h"
#include "base/text.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "domain/counters.h"
#include "domain/properties.h"
#include "domain/ownership.h"
#include "receivables/advances.h"
#include "receivables/entry_checks.h"
#include "receivables/entry_ties.h"
#include "receivables/charges.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

// These are the values a payment's method may take, distinct from the journal's treasury roles
// below: "bank_transfer" is a method, "bank" a role.
bool is_method(std::string_view m) {
  return m == "cash" || m == "bank_transfer" || m == "mobile_money" || m == "card" || m == "cheque" || m == "other";
}

bool is_treasury(std::string_view role) { return role == "cash" || role == "bank" || role == "mobile_money"; }

// Writes the high half of each byte first, so the byte 0xa7 becomes "a7" and n bytes give 2n
// characters.
std::string hex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

// The NOT_FOUND:property of a property that does not exist or is archived, else its currency.
Result<std::string> open_property_currency(sqlite3* db, std::string_view property_id) {
  auto currency = active_property_currency(db, property_id);
  if (!currency) return fail(currency.error());
  if (!*currency) return fail(AppError::not_found("property"));
  return **currency;
}

Result<std::optional<std::string>> lease_tenant(sqlite3* db, std::string_view lease_id) {
  return sql::one<std::string>(db, "SELECT tenant_id FROM leases WHERE id = ?1", lease_id);
}

}  // namespace

// A non-empty key from the caller is used as it is; otherwise the key is the SHA-256 of the
// property, unit, amount, currency, date, reference and notes. Sending the same draft twice
// therefore gives the same key. Two real payments alike in all of these need keys of their own, or
// a different reference or note.
std::string payment_fingerprint(const std::optional<std::string>& key, const PaymentDraft& p) {
  if (key && !key->empty()) return *key;
  std::string text = p.property_id + "|" + p.unit_id.value_or("") + "|" + std::to_string(p.amount_minor) + "|" +
                     p.currency + "|" + p.received_on + "|" + p.reference.value_or("") + "|" + p.notes.value_or("");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return hex(digest, sizeof digest);
}

Result<std::optional<std::string>> payment_id_by_idempotency_key(sqlite3* db, std::string_view key) {
  return sql::one<std::string>(db, "SELECT id FROM payments WHERE idempotency_key = ?1", key);
}

// The year is only a label: the counter is the same whatever the year, so numbering does not
// restart in January. The value 42 with the year 2031 gives "REC-2031-000042"; a value above
// 999,999 simply takes more digits.
Result<std::string> next_receipt_number(sqlite3* db, std::string_view year) {
  auto n = next_counter_value(db, kReceiptNumberCounter);
  if (!n) return fail(n.error());
  char digits[32];
  std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(*n));
  return "REC-" + std::string(year) + "-" + digits;
}

// Debits less credits over cash, bank and mobile money, so a move between two of them counts for
// nothing: 1,000 debited to bank with 200 credited to cash gives 800.
int64_t treasury_inflow_minor(const std::vector<JournalLineDraft>& lines) {
  int64_t total = 0;
  for (const auto& l : lines) {
    if (!is_treasury(l.role)) continue;
    int64_t delta = 0;
    if (__builtin_sub_overflow(l.debit_minor, l.credit_minor, &delta) || __builtin_add_overflow(total, delta, &total))
      return std::numeric_limits<int64_t>::min();  // out of range: never equal to an amount
  }
  return total;
}

// Fills only what the payments table holds. Allocations, applied advances, the reversal and the
// refunded advance stay empty until load_payment_links runs.
Payment read_payment_row(const sql::Statement& st) {
  auto col = [&](const char* name) { return st.column_index(name); };
  Payment p;
  p.id = st.text(col("id"));
  p.organization_id = st.text(col("organization_id"));
  p.property_id = st.text(col("property_id"));
  p.unit_id = st.opt_text(col("unit_id"));
  p.lease_id = st.opt_text(col("lease_id"));
  p.tenant_id = st.opt_text(col("tenant_id"));
  p.method = st.text(col("method"));
  p.currency = st.text(col("currency"));
  p.amount_minor = st.int64(col("amount_minor"));
  p.prepayment_minor = st.int64(col("prepayment_minor"));
  p.received_on = st.text(col("received_on"));
  p.reference = st.opt_text(col("reference"));
  p.notes = st.opt_text(col("notes"));
  p.receipt_number = st.opt_text(col("receipt_number"));
  p.status = st.text(col("status"));
  p.created_at = st.text(col("created_at"));
  return p;
}

// The allocations (in the order they were written) and the reversal of every payment of
// `payments`, in one query each, whatever their number.
Status load_payment_links(sqlite3* db, std::vector<Payment>& payments) {
  if (payments.empty()) return {};
  // The keys are views into the ids of the payments and the values point at the payments
  // themselves, so the vector must not grow, shrink or be reordered while this map is in use.
  std::unordered_map<std::string_view, Payment*> by_id;
  by_id.reserve(payments.size());
  nlohmann::json ids = nlohmann::json::array();
  for (auto& p : payments) {
    // Links left from an earlier load are dropped first, since the rows below are appended.
    p.allocations.clear();
    p.advance_applied.clear();
    p.reversal.reset();
    p.advance_refunded_minor = 0;
    by_id.emplace(p.id, &p);
    ids.push_back(p.id);
  }
  // The ids travel as one JSON array in a single bound value, which json_each unfolds, so the SQL
  // text stays the same for one payment or thousands.
  const std::string id_list = ids.dump();
  if (auto s = sql::each(
          db,
          "SELECT payment_id, charge_id, amount_minor, advance_applied_on IS NOT NULL FROM payment_allocations "
          "WHERE payment_id IN (SELECT value FROM json_each(?1)) ORDER BY rowid",
          id_list,
          [&](const sql::Statement& r) {
            // Column 3 is 1 when the row has an advance_applied_on date. Such a row is advance
            // applied to a charge later; the others are the allocations made when the payment was
            // recorded.
            if (auto it = by_id.find(r.text(0)); it != by_id.end())
              (r.int64(3) ? it->second->advance_applied : it->second->allocations).push_back({r.text(1), r.int64(2)});
          });
      !s)
    return s;
  // What lease ends gave back to the advance of its applications: the application stands for what
  // is left of it, so that the payment's reversal asks back only what it still settles.
  if (auto s = sql::each(db,
                         "SELECT payment_id, charge_id, amount_minor FROM advance_returns "
                         "WHERE payment_id IN (SELECT value FROM json_each(?1))",
                         id_list,
                         [&](const sql::Statement& r) {
                           auto it = by_id.find(r.text(0));
                           if (it == by_id.end()) return;
                           // An application of 300 of which 120 was given back stands for 180. One
                           // given back in full drops to zero and is removed. This needs the
                           // applications loaded by the query before it.
                           auto& applied = it->second->advance_applied;
                           for (auto& a : applied)
                             if (a.charge_id == r.text(1)) a.amount_minor -= r.int64(2);
                           std::erase_if(applied, [](const AllocationLine& a) { return a.amount_minor <= 0; });
                         });
      !s)
    return s;
  if (auto s = sql::each(db,
                         "SELECT id, payment_id, amount_minor, reason, occurred_on, created_at, refund_charged_minor "
                         "FROM payment_reversals WHERE payment_id IN (SELECT value FROM json_each(?1))",
                         id_list, [&](const sql::Statement& r) {
                           if (auto it = by_id.find(r.text(1)); it != by_id.end()) {
                             it->second->reversal =
                                 PaymentReversal{r.text(0), r.text(1), r.int64(2), r.text(3), r.text(4), r.text(5)};
                             // A reversed payment takes its refunded advance from the figure
                             // stored with its reversal, because the settlement query below picks
                             // leases through confirmed payments only.
                             it->second->advance_refunded_minor = r.int64(6);
                           }
                         });
      !s)
    return s;
  // The advances that settlements refunded, on the few leases that had any.
  std::vector<std::string> refunded_leases;
  // Narrows the work to leases with a refunding settlement and a listed, confirmed payment that
  // carried an advance, so the per-lease call below runs once for each of those.
  if (auto s = sql::each(db,
                         "SELECT DISTINCT s.lease_id FROM deposit_settlements s WHERE s.advance_refunded_minor > 0 AND "
                         "s.lease_id IN (SELECT p.lease_id FROM payments p WHERE p.id IN (SELECT value FROM json_each(?1)) "
                         "AND p.status = 'confirmed' AND p.prepayment_minor > 0)",
                         id_list, [&](const sql::Statement& r) { refunded_leases.push_back(r.text(0)); });
      !s)
    return s;
  for (const auto& lease : refunded_leases) {
    auto refunds = advance_refunds_by_payment(db, lease);
    if (!refunds) return fail(refunds.error());
    // The refunds are worked out for a whole lease, so they may name payments outside this list;
    // those are skipped.
    for (const auto& [payment_id, amount] : *refunds)
      if (auto it = by_id.find(payment_id); it != by_id.end()) it->second->advance_refunded_minor = amount;
  }
  return {};
}

Result<Payment> payment_by_id(sqlite3* db, std::string_view id) {
  auto row = sql::first(db, "SELECT * FROM payments WHERE id = ?1", id, read_payment_row);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("payment"));
  // load_payment_links works on a vector, so the single payment is moved into one and out again.
  std::vector<Payment> one{std::move(**row)};
  if (auto s = load_payment_links(db, one); !s) return fail(s.error());
  return std::move(one.front());
}

Result<Payment> record_payment_tx(sqlite3* db, const RecordPaymentInput& in) {
  const PaymentDraft& p = in.payment;
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto d = parse_date_field(p.received_on, "receivedOn"); !d) return fail(d.error());
  if (auto s = check_currency_format(p.currency); !s) return fail(s.error());
  if (p.amount_minor <= 0) return fail(invariant("MUST_BE_POSITIVE:amountMinor"));
  if (!is_method(p.method)) return fail(invariant("UNKNOWN_VALUE:method"));
  if (in.prepayment_minor < 0) return fail(invariant("NEGATIVE:prepaymentMinor"));
  // The split must match exactly: allocations of 700 and 200 with an advance of 100 fit a payment
  // of 1,000. An overflow is remembered in sum_ok, because the wrapped sum could otherwise happen
  // to match.
  int64_t allocated = 0;
  bool sum_ok = true;
  for (const auto& a : in.allocations)
    if (__builtin_add_overflow(allocated, a.amount_minor, &allocated)) sum_ok = false;
  int64_t total = 0;
  if (!sum_ok || __builtin_add_overflow(allocated, in.prepayment_minor, &total) || total != p.amount_minor)
    return fail(invariant("allocations (" + std::to_string(allocated) + ") + prepayment (" +
                          std::to_string(in.prepayment_minor) + ") must equal payment amount (" +
                          std::to_string(p.amount_minor) + ")"));
  // This date serves both as the limit for the day of receipt and as the day on which the charges'
  // statuses are worked out.
  const std::string as_of = in.as_of ? *in.as_of : today_for_organization(db);
  if (auto d = parse_date_field(as_of, "asOf"); !d) return fail(d.error());
  if (p.received_on > as_of) return fail(invariant("PAYMENT_IN_FUTURE:receivedOn"));
  const std::string key = payment_fingerprint(p.idempotency_key, p);
  // A repeated request stops here, before anything is written, and the error carries the id of the
  // payment already recorded.
  auto earlier = payment_id_by_idempotency_key(db, key);
  if (!earlier) return fail(earlier.error());
  if (*earlier) return fail(invariant("DUPLICATE_PAYMENT:" + **earlier));
  auto currency = open_property_currency(db, p.property_id);
  if (!currency) return fail(currency.error());
  if (*currency != p.currency) return fail(invariant("payment currency differs from property currency"));
  std::optional<std::string_view> unit, lease;
  if (p.unit_id) unit = *p.unit_id;
  if (p.lease_id) lease = *p.lease_id;
  if (auto s = check_scope(db, p.property_id, unit, lease); !s) return fail(s.error());
  // The tenants are compared only when the payment names both a lease and a tenant, and the lease
  // has a tenant on record.
  if (p.lease_id && p.tenant_id) {
    auto tenant = lease_tenant(db, *p.lease_id);
    if (!tenant) return fail(tenant.error());
    if (*tenant && **tenant != *p.tenant_id) return fail(invariant("payment tenant differs from lease tenant"));
  }
  std::set<std::string> seen;
  for (const auto& a : in.allocations) {
    if (a.amount_minor <= 0) return fail(invariant("allocation must be positive"));
    // Each line is checked against the paid amount stored before any of them is written. Two lines
    // of 80 on a charge with 100 outstanding would both pass, so a charge may appear only once.
    if (!seen.insert(a.charge_id).second) return fail(invariant("duplicate allocation for the same charge"));
    auto charge = charge_by_id(db, a.charge_id);
    if (!charge) return fail(charge.error());
    if (charge->status == "cancelled" || charge->status == "draft")
      return fail(invariant("charge " + a.charge_id + " is not payable"));
    if (charge->currency != p.currency) return fail(invariant("allocation currency mismatch"));
    if (charge->property_id != p.property_id) return fail(invariant("allocation property mismatch"));
    // Both sides are optional, so a payment without a lease can settle only charges without one.
    if (charge->lease_id != p.lease_id) return fail(invariant("allocation lease mismatch"));
    // A charge of 1,000 with 400 paid leaves 600, so an allocation of 600 passes and one of 601 is
    // refused. What a tenant pays beyond that has to go into the advance.
    const int64_t outstanding = charge->amount_minor - charge->amount_paid_minor;
    if (a.amount_minor > outstanding)
      return fail(invariant("allocation " + std::to_string(a.amount_minor) + " exceeds outstanding " +
                            std::to_string(outstanding) + " on charge " + a.charge_id));
  }

  const std::string id = new_id();
  const std::string now = now_timestamp();
  auto receipt = next_receipt_number(db, std::string_view(p.received_on).substr(0, 4));
  if (!receipt) return fail(receipt.error());
  if (auto r = sql::exec(
          db,
          "INSERT INTO payments (id, organization_id, property_id, unit_id, lease_id, tenant_id, method, currency, "
          "amount_minor, prepayment_minor, received_on, reference, notes, receipt_number, idempotency_key, status, "
          "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 'confirmed', ?16)",
          id, org->id, p.property_id, p.unit_id, p.lease_id, p.tenant_id, p.method, p.currency, p.amount_minor,
          in.prepayment_minor, p.received_on, p.reference, p.notes, *receipt, key, now);
      !r)
    return fail(r.error());
  // One prepared statement serves all the allocations; it is reset before each new set of values
  // is bound.
  auto alloc = sql::Statement::prepare(
      db, "INSERT INTO payment_allocations (payment_id, charge_id, amount_minor, created_at) VALUES (?1, ?2, ?3, ?4)");
  if (!alloc) return fail(alloc.error());
  for (const auto& a : in.allocations) {
    alloc->reset();
    alloc->bind(1, id).bind(2, a.charge_id).bind(3, a.amount_minor).bind(4, now);
    if (auto r = alloc->run(); !r) return fail(r.error());
    // Runs after the allocation is inserted, since the paid amount is rebuilt from the stored
    // allocations. It also refuses an overpayment.
    if (auto s = recompute_charge_status(db, a.charge_id, as_of); !s) return fail(s.error());
  }

  JournalEntryDraft entry = in.entry;
  entry.source_id = id;
  entry.source_type = "payment";
  if (entry.currency != p.currency) return fail(invariant("journal entry currency differs from payment currency"));
  // The lease is passed even when the payment has none. The tie then holds an empty lease, which
  // differs from an unset one: receivable and advance lines must name no lease at all.
  if (!entry_tied_to(entry, {p.received_on, p.property_id, p.lease_id})) return fail(invariant("PAYMENT_ENTRY_MISMATCH"));
  // Together the three checks repeat the split in the journal: for 1,000 received with 900
  // allocated, the treasury gains 1,000, the receivable is credited 900 and the advance 100.
  if (treasury_inflow_minor(entry.lines) != p.amount_minor)
    return fail(invariant("journal entry cash movement must equal the payment amount"));
  if (credited_minor(entry.lines, "tenant_receivable") != std::optional<int64_t>(allocated))
    return fail(invariant("journal entry receivable credit must equal the allocated amount"));
  if (credited_minor(entry.lines, "tenant_prepayment") != std::optional<int64_t>(in.prepayment_minor))
    return fail(invariant("journal entry prepayment credit must equal the prepayment"));
  if (auto posted = post_journal_entry(db, org->id, entry); !posted) return fail(posted.error());
  nlohmann::json details = {{"amountMinor", p.amount_minor}, {"currency", p.currency}, {"receipt", *receipt}};
  if (auto s = insert_audit_event(db, "payment", id, "recorded", details); !s) return fail(s.error());
  // Read back from the database so that the answer carries the stored row with its allocations.
  return payment_by_id(db, id);
}

Result<Payment> reverse_payment(sqlite3* db, const ReversePaymentInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto d = parse_date_field(in.occurred_on, "occurredOn"); !d) return fail(d.error());
  const std::string reason(trim_unicode(in.reason));
  // The length is counted after trimming, so blanks at either end do not help to reach 10
  // characters.
  if (char_count(reason) < 10) return fail(invariant("TOO_SHORT:reason|10"));
  auto payment = payment_by_id(db, in.payment_id);
  if (!payment) return fail(payment.error());
  // A payment is reversed once at most: the first reversal sets its status to "reversed", which
  // fails this test.
  if (payment->status != "confirmed") return fail(invariant("only a confirmed payment can be reversed"));
  const std::string as_of = in.as_of ? *in.as_of : today_for_organization(db);
  if (auto d = parse_date_field(as_of, "asOf"); !d) return fail(d.error());

  // What the payment settled comes back as receivables: its allocations at recording, the advance
  // applied since, and the advance that settlements refunded out of it, which the tenant owes again
  // as a charge of the lease. What it still holds as an advance is given back as such.
  int64_t applied = 0, refunded = payment->advance_refunded_minor, receivable = refunded;
  for (const auto& a : payment->allocations) receivable += a.amount_minor;
  for (const auto& a : payment->advance_applied) {
    applied += a.amount_minor;
    receivable += a.amount_minor;
  }
  // Take 800 received, 300 allocated and 500 kept as advance, of which 200 was applied and 100
  // refunded. The receivable coming back is 100 + 300 + 200 = 600 and the advance still held is
  // 500 - 200 - 100 = 200, together the 800 to return.
  const int64_t held = payment->prepayment_minor - applied - refunded;

  // The writes from here to the commit form one transaction, and each check that fails returns
  // before the commit is reached.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  const std::string now = now_timestamp();
  std::optional<std::string> refund_charge;
  // The refunded part has no charge to fall back on, so one is created for it. The row goes
  // straight into the table without an entry of its own, because the reversal entry below already
  // debits this amount to the receivable.
  if (refunded > 0) {
    const bool english = org->locale.starts_with("en");
    const std::string receipt = payment->receipt_number.value_or(payment->id);
    refund_charge = new_id();
    // The new charge falls due on the day of the reversal: it starts as "overdue" when that day is
    // before as_of, and as "due" otherwise.
    if (auto r = sql::exec(
            db,
            "INSERT INTO charges (id, property_id, unit_id, lease_id, category, description, currency, amount_minor, "
            "amount_paid_minor, due_date, status, source, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, 'other', ?5, ?6, ?7, 0, ?8, ?9, 'generated', ?10, ?10)",
            *refund_charge, payment->property_id, payment->unit_id, payment->lease_id,
            (english ? "Refunded advance taken back — " : "Avance remboursée reprise — ") + receipt,
            payment->currency, refunded, in.occurred_on, in.occurred_on < as_of ? "overdue" : "due", now);
        !r)
      return fail(r.error());
  }
  // The refunded amount and the new charge are kept with the reversal; load_payment_links reads
  // that amount back once the payment is no longer confirmed.
  if (auto r = sql::exec(db,
                         "INSERT INTO payment_reversals (id, payment_id, amount_minor, reason, occurred_on, created_at, "
                         "refund_charged_minor, refund_charge_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                         new_id(), payment->id, payment->amount_minor, reason, in.occurred_on, now, refunded,
                         refund_charge);
      !r)
    return fail(r.error());
  // The status must change before the charges are recomputed: they count the allocations of
  // confirmed payments only, so in the other order they would still appear paid.
  if (auto r = sql::exec(db, "UPDATE payments SET status = 'reversed' WHERE id = ?1", payment->id); !r)
    return fail(r.error());
  // Covers both the charges settled at recording and those settled later from the advance. The
  // allocation rows stay in place; the payment's new status is what takes them out of the count.
  for (const auto* list : {&payment->allocations, &payment->advance_applied})
    for (const auto& a : *list)
      if (auto s = recompute_charge_status(db, a.charge_id, as_of); !s) return fail(s.error());
  JournalEntryDraft entry = in.entry;
  entry.source_id = payment->id;
  entry.source_type = "payment_reversal";
  if (entry.currency != payment->currency) return fail(invariant("reversal entry currency differs from payment currency"));
  if (!entry_tied_to(entry, {in.occurred_on, payment->property_id, payment->lease_id}))
    return fail(invariant("REVERSAL_ENTRY_MISMATCH"));
  if (treasury_outflow_minor(entry.lines) != payment->amount_minor)
    return fail(invariant("reversal entry must return the full payment amount"));
  // No other role may appear, so an entry cannot slip in, say, an expense line beside the expected
  // amounts.
  const bool only_its_roles = std::all_of(entry.lines.begin(), entry.lines.end(), [](const JournalLineDraft& l) {
    return is_treasury(l.role) || l.role == "tenant_receivable" || l.role == "tenant_prepayment";
  });
  // The signs are negative because a reversal debits what the payment credited. In the example of
  // 800 above, the net credit must be -600 on the receivable and -200 on the advance.
  if (!only_its_roles || credited_minor(entry.lines, "tenant_receivable") != std::optional<int64_t>(-receivable) ||
      credited_minor(entry.lines, "tenant_prepayment") != std::optional<int64_t>(-held))
    return fail(invariant("REVERSAL_ENTRY_MISMATCH"));
  if (auto posted = post_journal_entry(db, org->id, entry); !posted) return fail(posted.error());
  nlohmann::json details = {{"reason", in.reason}};
  // These two details are added only when a charge was created for a refunded advance.
  if (refund_charge) details.update({{"refundChargeId", *refund_charge}, {"refundChargedMinor", refunded}});
  if (auto s = insert_audit_event(db, "payment", payment->id, "reversed", details); !s) return fail(s.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  // Read after the commit, so the answer shows the reversed status and the reversal itself.
  return payment_by_id(db, payment->id);
}

Result<std::vector<Payment>> list_payments(sqlite3* db, const PaymentFilter& f) {
  // The condition that always holds lets each filter below add its own " AND ". Status is not
  // filtered, so reversed payments are listed too.
  std::string sql = "SELECT * FROM payments WHERE 1 = 1";
  std::vector<std::string> values;
  auto placeholder = [&](const std::string& v) {
    values.push_back(v);
    return "?" + std::to_string(values.size());
  };
  if (f.property_id) sql += " AND property_id = " + placeholder(*f.property_id);
  if (f.from) sql += " AND received_on >= " + placeholder(*f.from);
  if (f.to) sql += " AND received_on <= " + placeholder(*f.to);
  if (f.owner_id)
    sql += " AND " + owner_at_date_sql("payments.property_id", "payments.received_on") + " = " + placeholder(*f.owner_id);
  // Without a limit 500 rows are read; otherwise the limit is held between 1 and 50,000, so 0
  // gives 1.
  sql += " ORDER BY received_on DESC, created_at DESC LIMIT " +
         std::to_string(f.limit ? std::clamp<int64_t>(*f.limit, 1, 50'000) : 500);
  std::vector<Payment> out;
  if (auto s =
          sql::each(db, sql, sql::spread(values), [&](const sql::Statement& r) { out.push_back(read_payment_row(r)); });
      !s)
    return fail(s.error());
  // Called once the list is complete, because load_payment_links keeps pointers into the vector.
  // One call serves the whole list instead of a set of queries for each payment.
  if (auto s = load_payment_links(db, out); !s) return fail(s.error());
  return out;
}

}  // namespace qm
