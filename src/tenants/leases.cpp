// Leases: the lease query, contract references, creation and change of terms.
#include "tenants/leases.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "domain/common.h"
#include "domain/counters.h"
#include "storage/query.h"
#include "storage/records.h"
#include "storage/row_texts.h"

namespace qm {

namespace {

using nlohmann::json;

// Every column of the lease with its unit, property and tenant, and the five derived figures,
// each computed for the lease alone. Archived units, properties and tenants are included. The
// deposit charges and the payments that kept an advance aside are read from their own small
// indexes, so that a lease's figures cost a few seeks whatever its history.
constexpr std::string_view kLeaseColumns =
    "SELECT l.id, l.unit_id, l.tenant_id, u.property_id, p.currency, u.label AS unit_label, "
    "p.name AS property_name, t.first_name || ' ' || t.last_name AS tenant_name, l.status, l.starts_on, l.ends_on, "
    "l.ended_at, l.due_day, l.monthly_rent_minor, l.security_deposit_minor, l.charge_tracking_starts_on, "
    "l.prorate_first_month, l.prorate_last_month, l.late_fee_enabled, l.late_fee_basis_points, "
    "l.late_fee_after_days, l.contract_reference, l.notes, l.created_at, l.updated_at, "
    "(EXISTS (SELECT 1 FROM payments pay WHERE pay.lease_id = l.id AND pay.status = 'confirmed') "
    " OR EXISTS (SELECT 1 FROM charges c WHERE c.lease_id = l.id AND c.amount_paid_minor > 0)) AS has_history, "
    "(SELECT coalesce(sum(c.amount_paid_minor), 0) FROM charges c INDEXED BY charges_deposit_lease_idx "
    " WHERE c.lease_id = l.id AND c.category = 'deposit' AND c.status <> 'cancelled') AS deposit_collected_minor, "
    "(SELECT coalesce(sum(s.collected_minor), 0) FROM deposit_settlements s WHERE s.lease_id = l.id) "
    " AS deposit_settled_minor, "
    "(SELECT coalesce(sum(c.amount_minor - c.amount_paid_minor), 0) FROM charges c INDEXED BY charges_deposit_lease_idx "
    " WHERE c.lease_id = l.id AND c.category = 'deposit' AND c.status IN ('due', 'partially_paid', 'overdue')) "
    " AS deposit_due_minor, "
    "(SELECT max(c.period_start) FROM charges c "
    " WHERE c.lease_id = l.id AND c.category = 'rent' AND c.period_start IS NOT NULL) AS last_rent_period_start, "
    // A payment's allocations at its receipt and its advance add up to its amount; every later
    // allocation of it is an advance applied, marked with the day it was applied on. A payment
    // that kept nothing aside adds nothing to the first sum.
    "max(0, (SELECT coalesce(sum(pay.prepayment_minor), 0) FROM payments pay INDEXED BY payments_lease_prepayment_idx "
    " WHERE pay.lease_id = l.id AND pay.status = 'confirmed' AND pay.prepayment_minor > 0) ";

// The rest of the advance held, for one lease: what was applied of its payments' advances, what a
// lease end gave back to them, what settlements refunded of it, and the refunds that the reversal
// of a payment took back from the tenant as a charge; each from the lease's payments.
constexpr std::string_view kOneLeaseAdvance =
    " - (SELECT coalesce(sum(a.amount_minor), 0) FROM payments pay "
    " JOIN payment_allocations a INDEXED BY payment_allocations_advance_idx ON a.payment_id = pay.id "
    " WHERE pay.lease_id = l.id AND pay.status = 'confirmed' AND a.advance_applied_on IS NOT NULL) "
    " + (SELECT coalesce(sum(g.amount_minor), 0) FROM payments pay JOIN advance_returns g ON g.payment_id = pay.id "
    " WHERE pay.lease_id = l.id AND pay.status = 'confirmed') "
    " - (SELECT coalesce(sum(s.advance_refunded_minor), 0) FROM deposit_settlements s WHERE s.lease_id = l.id) "
    " + (SELECT coalesce(sum(r.refund_charged_minor), 0) FROM payment_reversals r "
    " JOIN payments pay ON pay.id = r.payment_id WHERE pay.lease_id = l.id)) "
    " AS advance_held_minor ";

// The list reads every lease at once: its own columns only. The two figures drawn from the rent
// charges and payments of every month (whether the lease has a history: a confirmed payment or a
// charge with something paid; and its latest rent period) are the facts the triggers of
// `lease_list_facts` keep per lease, read in one pass (`kEveryLeaseFacts`), in place of two seeks
// per lease into the largest indexes of the book. Its unit, property and tenant are matched to it
// from one pass over each of those tables (`Joined`), in place of two seeks per lease into each,
// and the list is put in order once read (`Place`): the engine's sort of rows this wide cost more
// than the rest of the read. The row id orders leases of the same group and start, as the
// engine's sort of the leases read in that order did.
constexpr std::string_view kListLeases =
    "SELECT l.rowid AS lease_rowid, l.id, l.unit_id, l.tenant_id, l.status, l.starts_on, l.ends_on, "
    "l.ended_at, l.due_day, l.monthly_rent_minor, l.security_deposit_minor, l.charge_tracking_starts_on, "
    "l.prorate_first_month, l.prorate_last_month, l.late_fee_enabled, l.late_fee_basis_points, "
    "l.late_fee_after_days, l.contract_reference, l.notes, l.created_at, l.updated_at "
    "FROM leases l";

// The history flag and the latest rent period of every lease that has either; a lease without a
// row has no history and no rent period.
constexpr std::string_view kEveryLeaseFacts =
    "SELECT lease_id, confirmed_payments > 0 OR paid_charges > 0, last_rent_period_start FROM lease_list_facts";

// The deposit figures and the advance held of every lease that has any: the deposit charges,
// the settlements, the payments that kept an advance aside, and the applications, give-backs and
// reversals of those advances are few beside the months of rent, so each is read once from its
// own rows and summed by lease, in place of a seek per lease into each. A lease with none of
// them has no row here: its four figures are 0. The sums and the advance's expression are those
// of the one-lease query, over the same rows.
constexpr std::string_view kEveryLeaseFigures =
    "SELECT lease_id, coalesce(sum(collected), 0) AS deposit_collected_minor, "
    " coalesce(sum(settled), 0) AS deposit_settled_minor, coalesce(sum(due), 0) AS deposit_due_minor, "
    " max(0, coalesce(sum(prepaid), 0) - coalesce(sum(applied), 0) + coalesce(sum(returned), 0) "
    "  - coalesce(sum(refunded), 0) + coalesce(sum(charged), 0)) AS advance_held_minor "
    "FROM ("
    " SELECT c.lease_id, CASE WHEN c.status <> 'cancelled' THEN c.amount_paid_minor END AS collected, "
    "  NULL AS settled, CASE WHEN c.status IN ('due', 'partially_paid', 'overdue') "
    "  THEN c.amount_minor - c.amount_paid_minor END AS due, NULL AS prepaid, NULL AS applied, "
    "  NULL AS returned, NULL AS refunded, NULL AS charged "
    " FROM charges c INDEXED BY charges_deposit_lease_idx WHERE c.category = 'deposit' "
    " UNION ALL SELECT s.lease_id, NULL, s.collected_minor, NULL, NULL, NULL, NULL, s.advance_refunded_minor, NULL "
    " FROM deposit_settlements s "
    " UNION ALL SELECT pay.lease_id, NULL, NULL, NULL, pay.prepayment_minor, NULL, NULL, NULL, NULL "
    " FROM payments pay INDEXED BY payments_lease_prepayment_idx "
    " WHERE pay.status = 'confirmed' AND pay.prepayment_minor > 0 "
    " UNION ALL SELECT pay.lease_id, NULL, NULL, NULL, NULL, a.amount_minor, NULL, NULL, NULL "
    " FROM payment_allocations a INDEXED BY payment_allocations_advance_idx CROSS JOIN payments pay "
    " ON pay.id = a.payment_id WHERE a.advance_applied_on IS NOT NULL AND pay.status = 'confirmed' "
    " UNION ALL SELECT pay.lease_id, NULL, NULL, NULL, NULL, NULL, g.amount_minor, NULL, NULL "
    " FROM advance_returns g CROSS JOIN payments pay ON pay.id = g.payment_id WHERE pay.status = 'confirmed' "
    " UNION ALL SELECT pay.lease_id, NULL, NULL, NULL, NULL, NULL, NULL, NULL, r.refund_charged_minor "
    " FROM payment_reversals r CROSS JOIN payments pay ON pay.id = r.payment_id) "
    "WHERE lease_id IS NOT NULL GROUP BY lease_id";

constexpr std::string_view kLeaseJoins =
    "FROM leases l "
    "JOIN property_units u ON u.id = l.unit_id "
    "JOIN properties p ON p.id = u.property_id "
    "JOIN tenants t ON t.id = l.tenant_id ";

// The column of the row named `name`; -1 when the row has none (read as NULL).
int column(const sql::Statement& row, const char* name) {
  for (int i = 0; i < row.column_count(); ++i)
    if (const char* c = sqlite3_column_name(row.get(), i); c && std::strcmp(c, name) == 0) return i;
  return -1;
}

Result<int64_t> active_leases_on_unit(sqlite3* db, std::string_view unit_id) {
  auto n = sql::one<int64_t>(db, "SELECT count(*) FROM leases WHERE unit_id = ?1 AND status = 'active'", unit_id);
  if (!n) return fail(n.error());
  return n->value_or(0);
}

// The highest number already used by a reference of the generated form, over every lease: one
// seek in the index of those numbers, whatever the number of leases.
int64_t highest_generated_number(sqlite3* db) {
  // The engine would rather range over the index of the references themselves (every reference
  // of the generated form); the index of their numbers answers the maximum in one seek. Without
  // it (never after the migrations) the same read runs on its own.
  constexpr std::string_view kCondition =
      "WHERE contract_reference GLOB 'WF-BAIL-[0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9]'";
  for (const char* index : {"INDEXED BY leases_generated_reference_number_idx ", ""}) {
    auto st = sql::Statement::prepare(
        db, "SELECT coalesce(max(CAST(substr(contract_reference, -6) AS INTEGER)), 0) FROM leases " +
                std::string(index) + std::string(kCondition));
    if (!st) continue;
    auto row = st->step();
    if (!row || !*row) return 0;
    return st->int64(0);
  }
  return 0;
}

std::string padded_number(int64_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return digits;
}

}  // namespace

// ---- the lease query -------------------------------------------------------------------------

namespace {

// The columns a Lease is read from, in the order of the lease query.
constexpr const char* kLeaseColumnNames[] = {
    "id", "unit_id", "tenant_id", "property_id", "currency", "unit_label", "property_name", "tenant_name",
    "status", "starts_on", "ends_on", "ended_at", "due_day", "monthly_rent_minor", "security_deposit_minor",
    "charge_tracking_starts_on", "prorate_first_month", "prorate_last_month", "late_fee_enabled",
    "late_fee_basis_points", "late_fee_after_days", "contract_reference", "notes", "created_at", "updated_at",
    "has_history", "deposit_collected_minor", "deposit_settled_minor", "deposit_due_minor",
    "last_rent_period_start", "advance_held_minor"};
constexpr int kLeaseColumnCount = static_cast<int>(std::size(kLeaseColumnNames));
using LeaseColumns = std::array<int, kLeaseColumnCount>;

// Where each of those columns is in the rows of `row`'s statement (-1: not there, read as NULL),
// looked up by name once per statement.
LeaseColumns lease_columns(const sql::Statement& row) {
  // A row of the lease query has its columns in this order; any other row is looked up by name.
  bool in_order = row.column_count() == kLeaseColumnCount;
  for (int i = 0; in_order && i < kLeaseColumnCount; ++i) {
    const char* c = sqlite3_column_name(row.get(), i);
    in_order = c && std::strcmp(c, kLeaseColumnNames[i]) == 0;
  }
  LeaseColumns at;
  for (int i = 0; i < kLeaseColumnCount; ++i) at[i] = in_order ? i : column(row, kLeaseColumnNames[i]);
  return at;
}

// Fills `l` from one row, each column where `at` says (-1: read as NULL), the texts copied
// straight into the lease's own strings.
void read_lease_into(const sql::Statement& row, const LeaseColumns& at, Lease& l) {
  int next = 0;
  auto text = [&](std::string& out) {
    const int i = at[next++];
    if (i < 0) return out.clear();
    out.assign(sql::column_view(row, i));
  };
  auto opt_text = [&](std::optional<std::string>& out) {
    const int i = at[next];
    if (i < 0 || row.is_null(i)) {
      ++next;
      return out.reset();
    }
    if (!out) out.emplace();
    text(*out);
  };
  auto integer = [&]() {
    const int i = at[next++];
    return i < 0 ? int64_t{0} : row.int64(i);
  };
  text(l.id);
  text(l.unit_id);
  text(l.tenant_id);
  text(l.property_id);
  text(l.currency);
  text(l.unit_label);
  text(l.property_name);
  text(l.tenant_name);
  text(l.status);
  text(l.starts_on);
  opt_text(l.ends_on);
  opt_text(l.ended_at);
  l.due_day = integer();
  l.monthly_rent_minor = integer();
  l.security_deposit_minor = integer();
  text(l.charge_tracking_starts_on);
  l.prorate_first_month = integer() != 0;
  l.prorate_last_month = integer() != 0;
  l.late_fee_enabled = integer() != 0;
  l.late_fee_basis_points = integer();
  l.late_fee_after_days = integer();
  opt_text(l.contract_reference);
  opt_text(l.notes);
  text(l.created_at);
  text(l.updated_at);
  l.has_history = integer() != 0;
  l.deposit_collected_minor = integer();
  l.deposit_settled_minor = integer();
  l.deposit_due_minor = integer();
  opt_text(l.last_rent_period_start);
  l.advance_held_minor = integer();
}

Lease read_lease(const sql::Statement& row, const LeaseColumns& at) {
  Lease l;
  read_lease_into(row, at, l);
  return l;
}

}  // namespace

Lease read_lease_row(const sql::Statement& row) { return read_lease(row, lease_columns(row)); }

Result<Lease> lease_by_id(sqlite3* db, std::string_view lease_id) {
  const std::string query =
      std::string(kLeaseColumns) + std::string(kOneLeaseAdvance) + std::string(kLeaseJoins) + "WHERE l.id = ?1";
  auto row = sql::first(db, query, lease_id, read_lease_row);
  if (!row) return fail(row.error());
  if (!*row) return fail(AppError::not_found("lease"));
  return std::move(**row);
}

namespace {

// An id as the engine matches it: a text id only to the same text, a blob only to the same blob,
// a null to nothing.
struct Id {
  int type;
  std::string_view bytes;
};

Id id_at(const sql::Statement& row, int col) {
  const int type = sqlite3_column_type(row.get(), col);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return {SQLITE_NULL, {}};
  const auto* p = reinterpret_cast<const char*>(type == SQLITE_TEXT ? sqlite3_column_text(row.get(), col)
                                                                    : sqlite3_column_blob(row.get(), col));
  return {type, p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(row.get(), col))) : std::string_view()};
}

// The texts of the rows read by the list, in one buffer.
using Texts = sql::RowTexts;

// The rows of one small table by their id (column 0 of `query`), read once and found again by
// their id (text and blob ids kept apart). Of several rows with the same id the first is kept.
template <class T>
class Joined {
 public:
  template <class Read>
  Status read(sqlite3* db, std::string_view query, Read&& value) {
    if (auto r = sql::each(db, query,
                           [&](const sql::Statement& row) {
                             Id id = id_at(row, 0);
                             if (id.type != SQLITE_NULL)
                               entries_.push_back(Entry{ids_.add(id.bytes), id.type == SQLITE_BLOB, value(row)});
                           });
        !r)
      return r;
    places_.place(entries_.size(), [&](size_t i) { return key_at(i); });
    return {};
  }
  const T* find(Id id) const {
    if (id.type == SQLITE_NULL) return nullptr;
    auto at = places_.find({id.type == SQLITE_BLOB, id.bytes}, [&](size_t i) { return key_at(i); });
    return at ? &entries_[*at].value : nullptr;
  }
  size_t size() const { return entries_.size(); }
  template <class F>
  void each(F&& f) {
    for (auto& e : entries_) f(e.value);
  }

 private:
  struct Entry {
    Texts::Span id;
    bool blob;
    T value;
  };
  sql::TextPlaces::Key key_at(size_t i) const { return {entries_[i].blob, ids_[entries_[i].id]}; }
  Texts ids_;
  std::vector<Entry> entries_;
  sql::TextPlaces places_;
};

struct ListedProperty {
  Texts::Span currency, name;
};
struct ListedUnit {
  Texts::Span property_id, label;
  int property_id_type;
  const ListedProperty* property = nullptr;
};

}  // namespace

Result<std::vector<Lease>> list_leases(sqlite3* db) {
  struct Figures {
    int64_t deposit_collected_minor, deposit_settled_minor, deposit_due_minor, advance_held_minor;
  };
  Joined<Figures> figures;
  if (auto r = figures.read(db, kEveryLeaseFigures,
                            [](const sql::Statement& row) {
                              return Figures{row.int64(1), row.int64(2), row.int64(3), row.int64(4)};
                            });
      !r)
    return fail(r.error());

  // The unit, property and tenant of a lease, as the inner joins of the one-lease query match
  // them: a lease without all three is not listed. Their texts, and the latest rent periods, are
  // kept in `texts`.
  Texts texts;
  struct Facts {
    bool has_history;
    Texts::Span last_rent_period_start;
  };
  Joined<Facts> facts;
  if (auto r = facts.read(db, kEveryLeaseFacts,
                          [&](const sql::Statement& row) { return Facts{row.int64(1) != 0, texts.add(row, 2)}; });
      !r)
    return fail(r.error());
  Joined<ListedProperty> properties;
  if (auto r = properties.read(db, "SELECT id, currency, name FROM properties",
                               [&](const sql::Statement& row) {
                                 return ListedProperty{texts.add(row, 1), texts.add(row, 2)};
                               });
      !r)
    return fail(r.error());
  Joined<ListedUnit> units;
  if (auto r = units.read(db, "SELECT id, property_id, label FROM property_units",
                          [&](const sql::Statement& row) {
                            return ListedUnit{texts.add(row, 1), texts.add(row, 2), id_at(row, 1).type};
                          });
      !r)
    return fail(r.error());
  units.each([&](ListedUnit& u) { u.property = properties.find(Id{u.property_id_type, texts[u.property_id]}); });
  Joined<Texts::Span> tenants;
  if (auto r = tenants.read(db, "SELECT id, first_name || ' ' || last_name FROM tenants",
                            [&](const sql::Statement& row) { return texts.add(row, 1); });
      !r)
    return fail(r.error());

  // The order of the list: the active leases first, then the others, each group latest start
  // first, and leases of the same group and start in the order of their row ids. The start is
  // compared as the engine compares it (bytes, and a blob after any text).
  struct Place {
    bool active;
    bool blob_start;
    int64_t rowid;
    size_t at;
  };
  // The list is read into its final place and put in order there: room for every lease is made
  // once, from their count (a walk of the smallest index of the leases, a fraction of a
  // millisecond on thousands), where a growing list would move every lease read so far each time
  // it grew, and a second list in order would double the memory written.
  std::vector<Lease> out;
  std::vector<Place> places;
  if (auto n = sql::one<int64_t>(db, "SELECT count(*) FROM leases"); n && *n && **n > 0) {
    out.reserve(static_cast<size_t>(**n));
    places.reserve(static_cast<size_t>(**n));
  }
  std::optional<LeaseColumns> at;
  int id_column = -1, unit_column = -1, tenant_column = -1, start_column = -1;
  if (auto r = sql::each(db, kListLeases,
                         [&](const sql::Statement& row) {
                           if (!at) {
                             at = lease_columns(row);
                             id_column = column(row, "id");
                             unit_column = column(row, "unit_id");
                             tenant_column = column(row, "tenant_id");
                             start_column = column(row, "starts_on");
                           }
                           const ListedUnit* unit = units.find(id_at(row, unit_column));
                           const Texts::Span* tenant = tenants.find(id_at(row, tenant_column));
                           if (!unit || !unit->property || !tenant) return;
                           Lease& l = out.emplace_back();
                           read_lease_into(row, *at, l);
                           l.property_id = texts[unit->property_id];
                           l.currency = texts[unit->property->currency];
                           l.unit_label = texts[unit->label];
                           l.property_name = texts[unit->property->name];
                           l.tenant_name = texts[*tenant];
                           const Id id = id_at(row, id_column);
                           if (const Facts* f = facts.find(id)) {
                             l.has_history = f->has_history;
                             if (!f->last_rent_period_start.null())
                               l.last_rent_period_start.emplace(texts[f->last_rent_period_start]);
                           }
                           if (const Figures* f = figures.find(id)) {
                             l.deposit_collected_minor = f->deposit_collected_minor;
                             l.deposit_settled_minor = f->deposit_settled_minor;
                             l.deposit_due_minor = f->deposit_due_minor;
                             l.advance_held_minor = f->advance_held_minor;
                           }
                           places.push_back(Place{l.status == "active",
                                                  sqlite3_column_type(row.get(), start_column) == SQLITE_BLOB,
                                                  row.int64(0), places.size()});
                         });
      !r)
    return fail(r.error());
  std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
    if (a.active != b.active) return a.active;
    if (a.blob_start != b.blob_start) return a.blob_start;
    if (int c = out[a.at].starts_on.compare(out[b.at].starts_on); c != 0) return c > 0;
    return a.rowid < b.rowid;
  });
  // Each cycle of the order is followed once: its first lease is held aside while the others
  // move into the places they take.
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i].at == i) continue;
    Lease held = std::move(out[i]);
    size_t to = i;
    while (places[to].at != i) {
      const size_t from = places[to].at;
      out[to] = std::move(out[from]);
      places[to].at = to;
      to = from;
    }
    out[to] = std::move(held);
    places[to].at = to;
  }
  return out;
}

// ---- contract references ---------------------------------------------------------------------

Result<std::string> next_lease_reference(sqlite3* db, std::string_view year) {
  if (auto r = ensure_counter(db, kLeaseReferenceCounter); !r) return fail(r.error());
  // A failed look-up of the numbers in use only loses the raise; the counter still advances.
  int64_t highest = highest_generated_number(db);
  auto n = next_counter_value_above(db, kLeaseReferenceCounter, highest);
  if (!n) return fail(n.error());
  return "WF-BAIL-" + std::string(year) + "-" + padded_number(*n);
}

Result<bool> lease_reference_taken(sqlite3* db, std::string_view reference,
                                   std::optional<std::string_view> except_lease) {
  auto row =
      sql::one<int64_t>(db, "SELECT 1 FROM leases WHERE contract_reference = ?1 AND (?2 IS NULL OR id <> ?2) LIMIT 1",
                        reference, except_lease);
  if (!row) return fail(row.error());
  return row->has_value();
}

// ---- creation --------------------------------------------------------------------------------

Result<std::optional<std::string>> unit_occupancy_status(sqlite3* db, std::string_view unit_id) {
  return sql::one<std::string>(db, "SELECT occupancy_status FROM property_units WHERE id = ?1 AND archived_at IS NULL",
                               unit_id);
}

Result<bool> active_tenant_exists(sqlite3* db, std::string_view tenant_id) {
  auto row = sql::one<std::string>(db, "SELECT id FROM tenants WHERE id = ?1 AND archived_at IS NULL", tenant_id);
  if (!row) return fail(row.error());
  return row->has_value();
}

Result<std::optional<std::string>> overlapping_lease_end(sqlite3* db, std::string_view unit_id,
                                                         std::string_view starts_on,
                                                         const std::optional<std::string>& ends_on) {
  // Both intervals are closed and an open end counts as the last day. A lease whose end is not
  // known (an active lease without planned end) refuses nothing, and is left out so that it can
  // not hide an overlapping lease whose end is known.
  auto row = sql::one<std::optional<std::string>>(
      db,
      "SELECT coalesce(ends_on, substr(ended_at, 1, 10)) AS last_day FROM leases "
      "WHERE unit_id = ?1 AND status IN ('active', 'ended') "
      "AND starts_on <= coalesce(?3, '9999-12-31') "
      "AND coalesce(ends_on, substr(ended_at, 1, 10), '9999-12-31') >= ?2 "
      "AND coalesce(ends_on, substr(ended_at, 1, 10)) IS NOT NULL "
      "ORDER BY coalesce(ends_on, substr(ended_at, 1, 10), '9999-12-31') DESC LIMIT 1",
      unit_id, starts_on, ends_on);
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>();
  return std::move(**row);
}

Result<Lease> create_lease_tx(sqlite3* db, const LeaseInput& in, const std::optional<std::string>& ended_on) {
  auto starts_on = canonical_date_field(in.starts_on, "startsOn");
  if (!starts_on) return fail(starts_on.error());
  std::optional<std::string> ends_on;
  if (in.ends_on) {
    auto e = canonical_date_field(*in.ends_on, "endsOn");
    if (!e) return fail(e.error());
    if (*e < *starts_on) return fail(invariant("ENDS_BEFORE_START:endsOn"));
    ends_on = *e;
  }
  if (in.monthly_rent_minor <= 0) return fail(invariant("MUST_BE_POSITIVE:monthlyRentMinor"));
  if (in.due_day < 1 || in.due_day > 31) return fail(invariant("OUT_OF_RANGE:dueDay"));
  auto tracking = canonical_date_field(in.charge_tracking_starts_on.value_or(*starts_on), "chargeTrackingStartsOn");
  if (!tracking) return fail(tracking.error());

  auto unit_status = unit_occupancy_status(db, in.unit_id);
  if (!unit_status) return fail(unit_status.error());
  if (!*unit_status) return fail(AppError::not_found("unit"));
  if (**unit_status == "unavailable") return fail(invariant("UNIT_UNAVAILABLE"));
  auto tenant = active_tenant_exists(db, in.tenant_id);
  if (!tenant) return fail(tenant.error());
  if (!*tenant) return fail(AppError::not_found("tenant"));

  auto active = active_leases_on_unit(db, in.unit_id);
  if (!active) return fail(active.error());
  if (!ended_on) {
    if (*active > 0) return fail(invariant("unit already has an active lease"));
  } else if (*ended_on < *starts_on) {
    return fail(invariant("ENDS_BEFORE_START:endedOn"));
  }
  if (!ends_on) ends_on = ended_on;

  auto overlap = overlapping_lease_end(db, in.unit_id, *starts_on, ends_on);
  if (!overlap) return fail(overlap.error());
  if (*overlap) return fail(invariant("LEASE_OVERLAP:" + **overlap));

  std::string id = new_id();
  std::string now = now_timestamp();
  std::string reference;
  if (in.contract_reference) {
    reference = *in.contract_reference;
  } else {
    auto generated = next_lease_reference(db, now.substr(0, 4));
    if (!generated) return fail(generated.error());
    reference = std::move(*generated);
  }
  auto taken = lease_reference_taken(db, reference);
  if (!taken) return fail(taken.error());
  if (*taken) return fail(invariant("LEASE_REFERENCE_TAKEN:" + reference));

  // A lease imported as already ended is written ended at once: it never passes through
  // "active", so a past lease of a unit let again since can be stored.
  if (auto r = sql::exec(
          db,
          "INSERT INTO leases (id, unit_id, tenant_id, status, starts_on, ends_on, ended_at, due_day, monthly_rent_minor, "
          "security_deposit_minor, charge_tracking_starts_on, prorate_first_month, prorate_last_month, late_fee_enabled, "
          "late_fee_basis_points, late_fee_after_days, contract_reference, notes, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?19)",
          id, in.unit_id, in.tenant_id, ended_on ? "ended" : "active", *starts_on, ends_on, ended_on, in.due_day,
          in.monthly_rent_minor, in.security_deposit_minor, *tracking, in.prorate_first_month, in.prorate_last_month,
          in.late_fee_enabled, in.late_fee_basis_points, in.late_fee_after_days, reference, in.notes, now);
      !r)
    return fail(r.error());
  if (auto r = insert_audit_event(db, "lease", id, "created", json{{"tenantId", in.tenant_id}, {"unitId", in.unit_id}});
      !r)
    return fail(r.error());

  if (!ended_on) {
    if (auto r = sql::exec(
            db,
            "UPDATE property_units SET occupancy_status = 'occupied', monthly_rent_minor = ?2, security_deposit_minor = ?3, "
            "updated_at = ?4 WHERE id = ?1",
            in.unit_id, in.monthly_rent_minor, in.security_deposit_minor, now);
        !r)
      return fail(r.error());
  } else {
    json details = {{"cancelledCharges", 0}, {"endedOn", *ended_on}, {"imported", true}};
    if (auto r = insert_audit_event(db, "lease", id, "ended", details); !r) return fail(r.error());
  }
  return lease_by_id(db, id);
}

Result<Lease> import_ended_lease(sqlite3* db, const LeaseInput& input, std::string_view ended_on) {
  auto date = canonical_date_field(ended_on, "endedOn");
  if (!date) return fail(date.error());
  return create_lease_tx(db, input, *date);
}

// ---- change of terms -------------------------------------------------------------------------

Result<Lease> update_lease_tx(sqlite3* db, std::string_view lease_id, const LeaseUpdateInput& in) {
  auto lease = lease_by_id(db, lease_id);
  if (!lease) return fail(lease.error());
  if (lease->status != "active") return fail(invariant("LEASE_NOT_ACTIVE"));
  if (in.monthly_rent_minor <= 0) return fail(invariant("MUST_BE_POSITIVE:monthlyRentMinor"));
  if (in.due_day < 1 || in.due_day > 31) return fail(invariant("OUT_OF_RANGE:dueDay"));
  if (in.security_deposit_minor < 0) return fail(invariant("NEGATIVE:securityDepositMinor"));
  if (in.late_fee_basis_points < 0 || in.late_fee_basis_points > 10000)
    return fail(invariant("OUT_OF_RANGE:lateFeeBasisPoints"));
  if (in.late_fee_after_days < 1 || in.late_fee_after_days > 365)
    return fail(invariant("OUT_OF_RANGE:lateFeeAfterDays"));
  std::optional<std::string> ends_on;
  if (in.ends_on) {
    auto e = canonical_date_field(*in.ends_on, "endsOn");
    if (!e) return fail(e.error());
    if (*e < lease->starts_on) return fail(invariant("ENDS_BEFORE_START:endsOn"));
    ends_on = *e;
  }
  // A given reference must not be another lease's, as at creation; the lease's own passes.
  if (in.contract_reference) {
    auto taken = lease_reference_taken(db, *in.contract_reference, lease_id);
    if (!taken) return fail(taken.error());
    if (*taken) return fail(invariant("LEASE_REFERENCE_TAKEN:" + *in.contract_reference));
  }

  std::string now = now_timestamp();
  if (auto r = sql::exec(
          db,
          "UPDATE leases SET due_day = ?2, ends_on = ?3, monthly_rent_minor = ?4, security_deposit_minor = ?5, "
          "prorate_last_month = ?6, late_fee_enabled = ?7, late_fee_basis_points = ?8, late_fee_after_days = ?9, "
          "contract_reference = coalesce(?10, contract_reference), notes = ?11, updated_at = ?12 WHERE id = ?1",
          lease_id, in.due_day, ends_on, in.monthly_rent_minor, in.security_deposit_minor, in.prorate_last_month,
          in.late_fee_enabled, in.late_fee_basis_points, in.late_fee_after_days, in.contract_reference, in.notes, now);
      !r)
    return fail(r.error());
  if (auto r = sql::exec(
          db,
          "UPDATE property_units SET monthly_rent_minor = ?2, security_deposit_minor = ?3, updated_at = ?4 WHERE id = ?1",
          lease->unit_id, in.monthly_rent_minor, in.security_deposit_minor, now);
      !r)
    return fail(r.error());
  json details = {{"currency", lease->currency}, {"dueDay", in.due_day}, {"monthlyRentMinor", in.monthly_rent_minor}};
  if (auto r = insert_audit_event(db, "lease", std::string_view(lease_id), "updated", details); !r)
    return fail(r.error());
  return lease_by_id(db, lease_id);
}

}  // namespace qm
