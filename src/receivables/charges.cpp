/*
 * Stores, lists and cancels charges and keeps their rows in step with the journal. A new charge is
 * checked together with its entry, inserted with nothing paid and posted; then the batch's leases
 * go to apply_lease_advances, which calls back into recompute_charge_status and post_charge_entry.
 * The paid amount and status in a row are derived values: after a change to allocations, advance
 * returns or withheld deposits, recompute_charge_status has to run to bring them up to date.
 * insert_charges_tx begins no transaction itself, while cancel_charge begins and commits its own.
 */
#include "receivables/charges.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "base/clock.h"
#include "base/text.h"
#include "daybook/journal.h"
#include "domain/common.h"
#include "domain/ownership.h"
#include "receivables/advances.h"
#include "receivables/entry_checks.h"
#include "receivables/entry_ties.h"
#include "storage/connection_guards.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

bool is_category(std::string_view c) {
  return c == "rent" || c == "deposit" || c == "fee" || c == "utilities" || c == "other";
}

// The entry of a charge: present, in the charge's currency, raising the tenant's receivable by
// exactly the charge amount.
Status check_charge_entry(const ChargeDraft& c, const std::optional<JournalEntryDraft>& e) {
  if (!e) return fail(invariant("REQUIRED:entry"));
  if (e->currency != c.currency) return fail(invariant("charge entry currency mismatch"));
  // A charge for a period is booked on the first day of that period, any other on its due date.
  if (!entry_tied_to(*e, {c.period_start ? *c.period_start : c.due_date, c.property_id, c.lease_id}))
    return fail(invariant("CHARGE_ENTRY_MISMATCH"));
  auto credit = credited_minor(e->lines, "tenant_receivable");
  // Credits count as positive here, and a charge debits the receivable, hence the minus sign: a
  // charge of 500 needs -500. cancel_charge expects the same figure with a plus.
  if (!credit || *credit != -c.amount_minor) return fail(invariant("charge entry must record the full charge amount"));
  return {};
}

Result<std::string> property_currency(sqlite3* db, std::string_view property_id) {
  auto row = sql::one<std::string>(db, "SELECT currency FROM properties WHERE id = ?1", property_id);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("property"));
  return std::move(**row);
}


// What deposit settlements withheld to settle the charge.
Result<int64_t> deposit_withheld_for_charge(sqlite3* db, std::string_view charge_id) {
  // Gives 0 for a charge that no settlement touched.
  auto n = sql::one<int64_t>(db, "SELECT coalesce(sum(amount_minor), 0) FROM deposit_allocations WHERE charge_id = ?1",
                             charge_id);
  if (!n) return fail(n.error());
  return n->value_or(0);
}

}  // namespace

Charge read_charge_row(const sql::Statement& st) {
  // Columns are found by name, so the order in the table does not matter, but a query that uses
  // this reader has to return every column named below; the callers select *.
  auto col = [&](const char* name) { return st.column_index(name); };
  auto text = [&](const char* name) { return st.text(col(name)); };
  auto opt_text = [&](const char* name) { return st.opt_text(col(name)); };
  Charge c;
  c.id = text("id");
  c.property_id = text("property_id");
  c.unit_id = opt_text("unit_id");
  c.lease_id = opt_text("lease_id");
  c.parent_charge_id = opt_text("parent_charge_id");
  c.category = text("category");
  c.description = text("description");
  c.currency = text("currency");
  c.amount_minor = st.int64(col("amount_minor"));
  c.amount_paid_minor = st.int64(col("amount_paid_minor"));
  c.due_date = text("due_date");
  c.period_start = opt_text("period_start");
  c.period_end = opt_text("period_end");
  c.status = text("status");
  c.source = text("source");
  c.policy_basis_points = st.opt_int64(col("policy_basis_points"));
  c.created_at = text("created_at");
  c.updated_at = text("updated_at");
  c.cancelled_at = opt_text("cancelled_at");
  c.cancellation_reason = opt_text("cancellation_reason");
  return c;
}

Result<Charge> charge_by_id(sqlite3* db, std::string_view id) {
  auto row = sql::first(db, "SELECT * FROM charges WHERE id = ?1", id, read_charge_row);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("charge " + std::string(id)));
  return std::move(**row);
}

Status recompute_charge_status(sqlite3* db, std::string_view id, std::string_view as_of) {
  auto charge = charge_by_id(db, id);
  if (!charge) return fail(charge.error());
  auto withheld = deposit_withheld_for_charge(db, id);
  if (!withheld) return fail(withheld.error());
  // Both sums look at confirmed payments only. When a payment loses that status, its allocations
  // and its returns drop out together; leaving the condition off one side would make the paid
  // amount wrong.
  auto paid = sql::one<int64_t>(
      db,
      "SELECT coalesce(sum(a.amount_minor), 0) - coalesce((SELECT sum(g.amount_minor) FROM advance_returns g "
      "JOIN payments q ON q.id = g.payment_id WHERE g.charge_id = ?1 AND q.status = 'confirmed'), 0) "
      "FROM payment_allocations a JOIN payments p ON p.id = a.payment_id "
      "WHERE a.charge_id = ?1 AND p.status = 'confirmed'",
      id);
  if (!paid) return fail(paid.error());
  // With 800 allocated, 300 of it given back and 200 withheld from a deposit, the charge counts
  // 700 as paid.
  const int64_t sum = paid->value_or(0) + *withheld;
  // Reaching the exact amount is allowed, going past it is not. The failure comes before the
  // update, so the row keeps its old values.
  if (sum > charge->amount_minor)
    return fail(invariant("charge " + std::string(id) + " would be overpaid (" + std::to_string(sum) + " > " +
                          std::to_string(charge->amount_minor) + ")"));
  std::string status;
  // The order decides. Cancelled and draft charges keep their status whatever was paid. Full
  // payment comes before the date, so a charge paid late is "paid". The date comes before part
  // payment: 400 paid of 1000 with the due date past is "overdue", not "partially_paid". A charge
  // due on `as_of` itself is not yet overdue.
  if (charge->status == "cancelled" || charge->status == "draft") status = charge->status;
  else if (sum >= charge->amount_minor) status = "paid";
  else if (charge->due_date < as_of) status = "overdue";
  else if (sum > 0) status = "partially_paid";
  else status = "due";
  return sql::exec(db, "UPDATE charges SET amount_paid_minor = ?2, status = ?3, updated_at = ?4 WHERE id = ?1", id, sum,
                   status, now_timestamp());
}

Result<std::string> post_charge_entry(sqlite3* db, std::string_view organization_id, const JournalEntryDraft& entry,
                                      std::string_view property_id, std::string_view due_date) {
  // The owner on the due date is the one the charge belongs to, even when the entry is dated under
  // another. If A owned the property on the entry date and B on the due date, B is passed on by
  // name; if both dates give the same owner, nothing is passed.
  auto due_owner = owner_of_property_on(db, property_id, due_date);
  if (!due_owner) return fail(due_owner.error());
  std::optional<std::string> named;
  // Without an owner on the due date, or without a property on the entry, there is nothing to
  // compare and the entry is posted with no owner named.
  if (*due_owner && entry.property_id) {
    // The draft's date is brought into canonical form before it is used to look up the owner.
    auto date = canonical_date_field(entry.entry_date, "entryDate");
    if (!date) return fail(date.error());
    auto dated_owner = owner_of_property_on(db, *entry.property_id, *date);
    if (!dated_owner) return fail(dated_owner.error());
    if (*dated_owner != *due_owner) named = *due_owner;
  }
  // The view points into `named`, which has to live until the call returns.
  return post_journal_entry(db, organization_id, entry, named ? std::optional<std::string_view>(*named) : std::nullopt);
}

Result<ChargeInsertOutcome> insert_charges_tx(sqlite3* db, const std::vector<ChargeWithEntry>& items,
                                              std::string_view as_of) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto d = parse_date_field(as_of, "asOf"); !d) return fail(d.error());
  ChargeInsertOutcome outcome;
  // An empty batch still has its organization and `as_of` checked, but writes nothing, not even an
  // audit event.
  if (items.empty()) return outcome;
  // Every item runs the same few statements (the checks, the entry and its lines, the advances):
  // each is prepared once for the batch.
  sql::StatementCache statements(db);

  auto insert = sql::Statement::prepare(
      db,
      "INSERT INTO charges (id, property_id, unit_id, lease_id, parent_charge_id, category, description, currency, "
      "amount_minor, amount_paid_minor, due_date, period_start, period_end, status, source, policy_basis_points, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?17) "
      "ON CONFLICT DO NOTHING");
  if (!insert) return fail(insert.error());

  std::unordered_map<std::string, std::string> currencies;
  std::unordered_set<std::string> checked_scopes;
  // The leases of the stored charges, in the order they first come.
  std::vector<std::string> leases;
  std::unordered_set<std::string> seen_leases;
  for (const auto& item : items) {
    const ChargeDraft& c = item.charge;
    // Checked before anything relies on it: the status below compares this date with `as_of` as
    // text.
    if (auto d = parse_date_field(c.due_date, "dueDate"); !d) return fail(d.error());
    if (auto s = check_currency_format(c.currency); !s) return fail(s.error());
    if (trim_unicode(c.description).empty()) return fail(invariant("REQUIRED:description"));
    // The smallest charge is one minor unit; zero and negative amounts are refused.
    if (c.amount_minor < 1) return fail(invariant("MUST_BE_POSITIVE:amountMinor"));
    if (!is_category(c.category)) return fail(invariant("unknown charge category"));
    // A batch names the same few properties and leases over and over (a year of rent for every
    // lease): each property's currency and each scope is read once per batch.
    auto known = currencies.find(c.property_id);
    if (known == currencies.end()) {
      auto currency = property_currency(db, c.property_id);
      if (!currency) return fail(currency.error());
      known = currencies.emplace(c.property_id, std::move(*currency)).first;
    }
    if (known->second != c.currency) return fail(invariant("charge currency differs from property currency"));
    std::optional<std::string_view> unit, lease;
    if (c.unit_id) unit = *c.unit_id;
    if (c.lease_id) lease = *c.lease_id;
    // The separator keeps the three ids apart, so that different combinations cannot run together
    // into the same key.
    std::string scope = c.property_id + '\x1f' + c.unit_id.value_or("") + '\x1f' + c.lease_id.value_or("");
    if (!checked_scopes.contains(scope)) {
      if (auto s = check_scope(db, c.property_id, unit, lease); !s) return fail(s.error());
      checked_scopes.insert(std::move(scope));
    }
    if (auto s = check_charge_entry(c, item.entry); !s) return fail(s.error());

    // An id given by the caller is kept, so inserting the same charge again meets the existing row
    // and is skipped; a new id would not be recognised.
    const std::string id = c.id ? *c.id : new_id();
    const std::string now = now_timestamp();
    const std::string status = c.due_date < as_of ? "overdue" : "due";
    // Reset first, as the statement still stands at the end of the previous item's run.
    insert->reset();
    insert->bind(1, id)
        .bind(2, c.property_id)
        .bind(3, c.unit_id)
        .bind(4, c.lease_id)
        .bind(5, c.parent_charge_id)
        .bind(6, c.category)
        .bind(7, c.description)
        .bind(8, c.currency)
        .bind(9, c.amount_minor)
        .bind(10, int64_t{0})
        .bind(11, c.due_date)
        .bind(12, c.period_start)
        .bind(13, c.period_end)
        .bind(14, status)
        .bind(15, c.source)
        .bind(16, c.policy_basis_points)
        .bind(17, now);
    if (auto r = insert->run(); !r) return fail(r.error());
    // Zero rows changed means that the insert ran into an existing row and did nothing. This has
    // to be read right after the insert, before another write changes the count. A skipped charge
    // gets no entry, and its lease is not noted for advances.
    if (sqlite3_changes64(db) == 0) {
      ++outcome.skipped;
      continue;
    }
    // A copy, because the items are const and the id may only just have been made. Source type and
    // id are overwritten whatever the draft says: posted_code in the advances finds the charge's
    // entry by exactly these two.
    JournalEntryDraft entry = *item.entry;
    entry.source_id = id;
    entry.source_type = "charge";
    if (auto posted = post_charge_entry(db, org->id, entry, c.property_id, c.due_date); !posted)
      return fail(posted.error());
    ++outcome.inserted;
    outcome.charge_ids.push_back(id);
    // insert(...).second is true only the first time, so each lease is listed once, as
    // apply_lease_advances requires. The advances wait until the loop is done, so that they can go
    // to the oldest due charge of the whole batch and not to the first one listed.
    if (c.lease_id && seen_leases.insert(*c.lease_id).second) leases.push_back(*c.lease_id);
  }
  // A lease's advance pays its charges as they come in.
  if (auto s = apply_lease_advances(db, org->id, leases, as_of); !s) return fail(s.error());
  // A batch in which every charge was skipped leaves no audit event.
  if (outcome.inserted > 0) {
    nlohmann::json details = {{"inserted", outcome.inserted}, {"skipped", outcome.skipped}};
    if (auto s = insert_audit_event(db, "charge", std::nullopt, "batch_inserted", details); !s) return fail(s.error());
  }
  return outcome;
}

int64_t charge_list_limit(std::optional<int64_t> limit) {
  // No limit means 500. Given ones are pulled into range: 0 or -5 becomes 1, and 80,000 becomes
  // 50,000.
  if (!limit) return 500;
  return std::clamp<int64_t>(*limit, 1, 50'000);
}

Result<std::vector<Charge>> list_charges(sqlite3* db, const ChargeFilter& f) {
  std::string sql = "SELECT * FROM charges";
  // Open charges only, whatever the property, unit or lease: read in the order of their own index
  // and stopped at the limit (the engine would rather sort every open charge).
  const bool open_only = f.statuses && !f.statuses->empty() && !f.property_id && !f.unit_id && !f.lease_id &&
                         std::all_of(f.statuses->begin(), f.statuses->end(), [](const std::string& s) {
                           return s == "due" || s == "partially_paid" || s == "overdue";
                         });
  // SQLite refuses a statement whose INDEXED BY index it cannot use, so this test has to stay in
  // step with the open-status condition added further down.
  if (open_only) sql += " INDEXED BY charges_open_order_idx";
  // Always true, so that each filter below can simply start with AND.
  sql += " WHERE 1 = 1";
  std::vector<std::string> values;
  // Stores the value and returns its number, counted from 1. The filters may come in any
  // combination, because number and position in `values` grow together.
  auto placeholder = [&](std::string value) {
    values.push_back(std::move(value));
    return "?" + std::to_string(values.size());
  };
  // An empty list filters nothing, just like a missing one.
  if (f.statuses && !f.statuses->empty()) {
    // The statuses a charge can have are written into the statement as literals (any other value
    // stays a parameter and matches nothing), so that the engine can read the open charges from
    // their own index: it serves a statement only when the statement repeats the index's
    // condition, which is therefore added when every status asked for is an open one.
    static constexpr std::string_view kStatuses[] = {"draft", "due", "partially_paid", "paid", "overdue",
                                                     "cancelled"};
    bool only_open = true;
    sql += " AND status IN (";
    for (size_t i = 0; i < f.statuses->size(); ++i) {
      const std::string& wanted = (*f.statuses)[i];
      auto known = std::find(std::begin(kStatuses), std::end(kStatuses), wanted);
      sql += i ? "," : "";
      // For "due" and "x" this gives IN ('due',?1) with "x" as the first value, and only_open
      // becomes false.
      sql += known != std::end(kStatuses) ? "'" + std::string(*known) + "'" : placeholder(wanted);
      only_open = only_open && (wanted == "due" || wanted == "partially_paid" || wanted == "overdue");
    }
    sql += ")";
    if (only_open) sql += " AND status IN ('due', 'partially_paid', 'overdue')";
  }
  if (f.property_id) sql += " AND property_id = " + placeholder(*f.property_id);
  if (f.unit_id) sql += " AND unit_id = " + placeholder(*f.unit_id);
  if (f.lease_id) sql += " AND lease_id = " + placeholder(*f.lease_id);
  // Both ends of the date range are included.
  if (f.from) sql += " AND due_date >= " + placeholder(*f.from);
  if (f.to) sql += " AND due_date <= " + placeholder(*f.to);
  // Matches the owner on each charge's own due date, so after a sale the earlier charges stay with
  // the earlier owner.
  if (f.owner_id)
    sql += " AND " + owner_at_date_sql("charges.property_id", "charges.due_date") +
           " = " + placeholder(*f.owner_id);
  sql += " ORDER BY due_date DESC, created_at DESC LIMIT " + std::to_string(charge_list_limit(f.limit));

  std::vector<Charge> out;
  if (auto s = sql::each(db, sql, sql::spread(values),
                         [&](const sql::Statement& row) { out.push_back(read_charge_row(row)); });
      !s)
    return fail(s.error());
  return out;
}

Result<Charge> cancel_charge(sqlite3* db, const CancelChargeInput& in) {
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  if (auto d = parse_date_field(in.cancelled_on, "cancelledOn"); !d) return fail(d.error());
  const std::string reason(trim_unicode(in.reason));
  // The length is taken after trimming, so blanks around a short reason do not help it pass.
  if (char_count(reason) < 5) return fail(invariant("TOO_SHORT:reason|5"));
  auto charge = charge_by_id(db, in.charge_id);
  if (!charge) return fail(charge.error());
  // Applied advances and withheld deposits are part of this amount too, so a charge paid from an
  // advance needs give_back_advance before it can be cancelled.
  if (charge->amount_paid_minor > 0) return fail(invariant("cannot cancel a charge that already received payments"));
  if (charge->status == "cancelled") return fail(invariant("charge already cancelled"));
  if (!in.entry) return fail(invariant("REQUIRED:entry"));
  if (in.entry->currency != charge->currency) return fail(invariant("cancellation entry currency mismatch"));
  // The entry has to carry the day of cancellation, not the charge's own date.
  if (!entry_tied_to(*in.entry, {in.cancelled_on, charge->property_id, charge->lease_id}))
    return fail(invariant("CANCELLATION_ENTRY_MISMATCH"));
  // The mirror of check_charge_entry: a charge of 500 needs a credit of exactly 500 on the
  // receivable.
  auto released = credited_minor(in.entry->lines, "tenant_receivable");
  if (!released || *released != charge->amount_minor)
    return fail(invariant("cancellation entry must release the full charge amount"));

  // All checks on the input are done by now. From here the status, the entry and the audit event
  // belong together: a step that fails returns before the commit.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  if (auto r = sql::exec(
          db,
          "UPDATE charges SET status = 'cancelled', cancelled_at = ?2, cancellation_reason = ?3, updated_at = ?4 WHERE id = ?1",
          charge->id, in.cancelled_on, reason, now_timestamp());
      !r)
    return fail(r.error());
  JournalEntryDraft entry = *in.entry;
  entry.source_id = charge->id;
  // A source type of its own keeps this entry apart from the one that raised the charge, which is
  // looked up under "charge" for its date and account.
  entry.source_type = "charge_cancellation";
  // The due date is passed, not the day of cancellation, so the owner is judged as it was when the
  // charge was posted.
  if (auto posted = post_charge_entry(db, org->id, entry, charge->property_id, charge->due_date); !posted)
    return fail(posted.error());
  if (auto s = insert_audit_event(db, "charge", charge->id, "cancelled", {{"reason", in.reason}}); !s)
    return fail(s.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  // Read again so that the caller gets the row as stored, with its new status and timestamps.
  return charge_by_id(db, charge->id);
}

}  // namespace qm
