/*
 * Turns a document model into a registered receipt PDF. The export opens one transaction, and the
 * planner for the model's kind checks the model against the stored payment or charge and settles
 * the number and links. Rendering has to follow planning, because a rent receipt's number is
 * written into the model's texts at that step. The bytes are then staged beside the target, the
 * row and its audit event are committed, and last the file is put in place. Listing and peeking
 * read the same tables without changing them.
 */
#include "documents/receipts.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "documents/files.h"
#include "domain/common.h"
#include "domain/counters.h"
#include "pdf/branding.h"
#include "pdf/render.h"
#include "receivables/charges.h"
#include "receivables/payments.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

void replace_all(std::string& text, const std::string& number) {
  static const std::string placeholder = "{{number}}";
  // The search resumes after the inserted number, so a number that itself contained the
  // placeholder could not make the loop run forever.
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + number.size())) {
    text.replace(at, placeholder.size(), number);
  }
}

// The year of a charge's receipt: its period start, else its due date.
std::string charge_year(const Charge& c) { return c.period_start.value_or(c.due_date).substr(0, 4); }

// What the checks of one receipt decide: its number, links and whether it is a reprint.
struct ReceiptPlan {
  std::string number;
  std::string property_id;
  // A payment receipt sets payment_id and a rent receipt sets charge_id; the other one stays empty
  // and is stored as NULL.
  std::optional<std::string> unit_id, lease_id, payment_id, charge_id;
  bool reprint = false;
};

// The number of a payment receipt belongs to the payment, so the model must arrive with it already
// filled in. It is only compared here, and the model is left unchanged, unlike in the rent plan.
Result<ReceiptPlan> plan_payment_receipt(sqlite3* db, const ExportDocumentInput& in) {
  if (!in.payment_id) return fail(invariant("DOCUMENT_PAYMENT_REQUIRED"));
  auto payment = payment_by_id(db, *in.payment_id);
  if (!payment) return fail(payment.error());
  if (!payment->receipt_number) return fail(invariant("DOCUMENT_RECEIPT_NUMBER_MISSING"));
  if (!in.model.number || *in.model.number != *payment->receipt_number) return fail(invariant("DOCUMENT_NUMBER_MISMATCH"));
  const auto& v = in.model.verification;
  if (v.amount_minor != payment->amount_minor || v.currency != payment->currency) {
    return fail(invariant("DOCUMENT_AMOUNT_MISMATCH"));
  }
  // Allocations with advance_applied_on set are left out, and the rest plus the payment's
  // prepayment_minor must give the whole amount: 80000 allocated and 20000 prepaid fit a receipt
  // of 100000. A payment without allocations sums to 0 and must be entirely prepayment.
  auto sum = sql::one<int64_t>(db,
                               "SELECT COALESCE(SUM(amount_minor), 0) FROM payment_allocations WHERE payment_id = ?1 "
                               "AND advance_applied_on IS NULL",
                               *in.payment_id);
  if (!sum) return fail(sum.error());
  int64_t allocated = sum->value_or(0);
  if (allocated + payment->prepayment_minor != v.amount_minor) return fail(invariant("DOCUMENT_ALLOCATIONS_MISMATCH"));
  // Checked in both directions: a reversed payment needs a watermark on its receipt, and a payment
  // that is not reversed must not carry one.
  if ((payment->status == "reversed") != in.model.watermark.has_value()) return fail(invariant("DOCUMENT_REVERSAL_MISMATCH"));
  // An earlier receipt does not block the export. It only marks this one as a reprint, which gets
  // its own row under the same number.
  auto count = sql::one<int64_t>(
      db, "SELECT count(*) FROM documents WHERE payment_id = ?1 AND kind = 'payment_receipt'", *in.payment_id);
  if (!count) return fail(count.error());
  ReceiptPlan plan;
  plan.reprint = count->value_or(0) > 0;
  plan.number = *payment->receipt_number;
  plan.property_id = payment->property_id;
  plan.unit_id = payment->unit_id;
  plan.lease_id = payment->lease_id;
  plan.payment_id = in.payment_id;
  return plan;
}

// Takes the input by reference because it writes the number into the model, which the caller
// renders afterwards.
Result<ReceiptPlan> plan_rent_receipt(sqlite3* db, ExportDocumentInput& in) {
  if (!in.charge_id) return fail(invariant("DOCUMENT_CHARGE_REQUIRED"));
  auto charge = charge_by_id(db, *in.charge_id);
  if (!charge) return fail(charge.error());
  if (charge->category != "rent") return fail(invariant("DOCUMENT_NOT_RENT"));
  // Both the status and the amounts must say the charge is settled, so a charge marked paid with
  // 90000 of 100000 received is refused.
  if (charge->status != "paid" || charge->amount_paid_minor != charge->amount_minor) {
    return fail(invariant("DOCUMENT_RENT_NOT_SETTLED"));
  }
  const auto& v = in.model.verification;
  if (v.amount_minor != charge->amount_paid_minor || v.currency != charge->currency) {
    return fail(invariant("DOCUMENT_AMOUNT_MISMATCH"));
  }
  ReceiptPlan plan;
  // A charge keeps its first number: when one is registered it is reused and the counter does not
  // move. A new number is taken only after the checks above have passed.
  auto existing = existing_rent_receipt_number(db, *in.charge_id);
  if (!existing) return fail(existing.error());
  if (*existing) {
    plan.number = **existing;
    plan.reprint = true;
  } else {
    auto next = next_rent_receipt_number(db, charge_year(*charge));
    if (!next) return fail(next.error());
    plan.number = *next;
  }
  apply_document_number(in.model, plan.number);
  plan.property_id = charge->property_id;
  plan.unit_id = charge->unit_id;
  plan.lease_id = charge->lease_id;
  plan.charge_id = in.charge_id;
  return plan;
}

Result<Document> document_by_id(sqlite3* db, const std::string& id) {
  auto row = sql::first(db, "SELECT * FROM documents WHERE id = ?1", id, read_document_row);
  if (!row) return fail(row.error());
  // A query that worked but found no row becomes a not-found error, apart from a failure of the
  // query itself.
  if (!*row) return fail(AppError::not_found("document"));
  return std::move(**row);
}

}  // namespace

std::string format_rent_receipt_number(std::string_view year, int64_t value) {
  char digits[32];
  // The width pads but never cuts: 42 in 2024 gives QUI-2024-000042, and 1234567 keeps its seven
  // digits. The buffer has room for any 64-bit value.
  std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(value));
  return "QUI-" + std::string(year) + "-" + digits;
}

// Reprints add rows with the same number, so several can match and the oldest one is taken. Rows
// without a number are passed over, and no match is an empty optional, not an error.
Result<std::optional<std::string>> existing_rent_receipt_number(sqlite3* db, std::string_view charge_id) {
  return sql::one<std::string>(db,
                               "SELECT number FROM documents WHERE charge_id = ?1 AND kind = 'rent_receipt' AND "
                               "number IS NOT NULL ORDER BY created_at LIMIT 1",
                               charge_id);
}

// One counter serves all years: the year only goes into the text, so the sequence does not restart
// in January. The counter is ensured first, so that the step after it has something to advance.
Result<std::string> next_rent_receipt_number(sqlite3* db, std::string_view year) {
  if (auto e = ensure_counter(db, kRentReceiptNumberCounter); !e) return fail(e.error());
  auto value = next_counter_value(db, kRentReceiptNumberCounter);
  if (!value) return fail(value.error());
  return format_rent_receipt_number(year, *value);
}

void apply_document_number(pdf::DocumentModel& model, const std::string& number) {
  model.number = number;
  replace_all(model.title, number);
  replace_all(model.footer, number);
  for (auto& section : model.sections) {
    // The branch is picked at compile time for each section type. A type without a branch passes
    // through unchanged and without an error, so a new section that prints the number needs its
    // own branch here.
    std::visit(
        [&](auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, pdf::MetaSection>) {
            for (auto& item : s.items) replace_all(item.value, number);
          } else if constexpr (std::is_same_v<S, pdf::PartySection>) {
            for (auto& line : s.lines) replace_all(line, number);
          } else if constexpr (std::is_same_v<S, pdf::TableSection>) {
            for (auto& r : s.table.rows)
              for (auto& cell : r) replace_all(cell, number);
            // The total row is optional and stored apart from the ordinary rows, so the loop above
            // does not reach it.
            if (s.table.total_row)
              for (auto& cell : *s.table.total_row) replace_all(cell, number);
          } else if constexpr (std::is_same_v<S, pdf::AmountSection>) {
            replace_all(s.label, number);
            replace_all(s.value, number);
            replace_all(s.words, number);
          } else if constexpr (std::is_same_v<S, pdf::ParagraphSection> || std::is_same_v<S, pdf::NoteSection>) {
            replace_all(s.text, number);
          } else if constexpr (std::is_same_v<S, pdf::SignatureSection>) {
            replace_all(s.label, number);
          }
        },
        section.body);
  }
}

// Columns are found by name, so the result does not depend on their order in the table. Fields
// read through opt_text, and bytes, become empty when the column is absent; id, label, file_path
// and created_at are read without that check and must be in the query.
Document read_document_row(const sql::Statement& row) {
  auto col = [&](std::string_view name) { return row.column_index(name); };
  auto opt_text = [&](std::string_view name) {
    int i = col(name);
    return i < 0 ? std::nullopt : row.opt_text(i);
  };
  Document d;
  d.id = row.text(col("id"));
  d.kind = opt_text("kind");
  d.number = opt_text("number");
  d.label = row.text(col("label"));
  d.file_path = row.text(col("file_path"));
  d.sha256 = opt_text("sha256");
  if (int i = col("bytes"); i >= 0) d.bytes = row.opt_int64(i);
  d.issued_on = opt_text("issued_on");
  d.created_at = row.text(col("created_at"));
  d.payment_id = opt_text("payment_id");
  d.charge_id = opt_text("charge_id");
  d.lease_id = opt_text("lease_id");
  return d;
}

Result<Document> export_document_pdf(sqlite3* db, const std::filesystem::path& data_dir, ExportDocumentInput in) {
  // Begun before any read, so that the checks, the counter step, the row and the audit event
  // belong to one transaction.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto org = require_organization(db);
  if (!org) return fail(org.error());
  // The issue date is the civil day in the organization's time zone, or the machine's own date
  // when no usable zone is set.
  const std::string today = today_for_organization(db);

  // Only the planner of the matching kind runs, so exporting a payment receipt leaves the rent
  // receipt counter alone.
  Result<ReceiptPlan> plan = in.model.kind == "payment_receipt" ? plan_payment_receipt(db, in)
                             : in.model.kind == "rent_receipt"  ? plan_rent_receipt(db, in)
                                                                : fail(invariant("DOCUMENT_KIND_UNKNOWN:" + in.model.kind));
  if (!plan) return fail(plan.error());

  pdf::DocumentImages images;
  images.logo = pdf::load_branding_image(data_dir, org->logo_path);
  images.signature = pdf::load_branding_image(data_dir, org->signature_path);
  images.stamp = pdf::load_branding_image(data_dir, org->stamp_path);
  auto bytes = pdf::render_pdf(in.model, images);
  if (!bytes) return fail(invariant("DOCUMENT_RENDER:" + bytes.error()));
  // Checked before staging, so a target with another extension is refused before anything is
  // written to disk.
  if (!has_pdf_extension(in.target_path)) return fail(invariant("DOCUMENT_TARGET_NOT_PDF"));

  // The bytes wait beside the target until the register is committed.
  auto staged = StagedDocumentFile::stage(std::filesystem::path(in.target_path), *bytes);
  if (!staged) return fail(staged.error());

  const std::string id = new_id();
  // Hash and size come from the same bytes in memory that were staged, so the row describes
  // exactly what was written.
  const std::string sha = sha256_hex(*bytes);
  const auto size = static_cast<int64_t>(bytes->size());
  const std::string label = in.model.title + " " + in.model.number_label + " " + plan->number;
  // Both kinds are stored with doc_type 'receipt'; the kind column tells them apart. A reprint
  // inserts a new row too and does not update the earlier one.
  if (auto r = sql::exec(
          db,
          "INSERT INTO documents (id, organization_id, property_id, unit_id, lease_id, doc_type, label, file_path, sha256, "
          "issued_on, expires_on, created_at, kind, payment_id, charge_id, number, bytes) "
          "VALUES (?1, ?2, ?3, ?4, ?5, 'receipt', ?6, ?7, ?8, ?9, NULL, ?10, ?11, ?12, ?13, ?14, ?15)",
          id, org->id, plan->property_id, plan->unit_id, plan->lease_id, label, in.target_path, sha, today,
          now_timestamp(), in.model.kind, plan->payment_id, plan->charge_id, plan->number, size);
      !r)
    return fail(r.error());
  nlohmann::json details = {{"kind", in.model.kind},       {"number", plan->number},
                            {"path", in.target_path},      {"sha256", sha},
                            {"bytes", size},               {"paymentId", json_or_null(plan->payment_id)},
                            {"chargeId", json_or_null(plan->charge_id)}};
  if (auto a = insert_audit_event(db, "document", id, plan->reprint ? "reprinted" : "generated", details); !a) {
    return fail(a.error());
  }
  // The order matters: renaming first could leave a receipt at the target whose number was rolled
  // back and then given to another charge.
  if (auto c = tx->commit(); !c) return fail(c.error());
  if (auto m = staged->commit(); !m) return fail(m.error());

  auto doc = document_by_id(db, id);
  if (!doc) return fail(doc.error());
  // The row does not record whether it was a reprint, so the flag is carried over from the plan.
  doc->reprint = plan->reprint;
  return doc;
}

Result<std::vector<Document>> list_documents(sqlite3* db, const std::optional<DocumentFilter>& filter) {
  DocumentFilter f = filter.value_or(DocumentFilter{});
  std::string sql = "SELECT * FROM documents WHERE 1 = 1";
  std::vector<std::string> values;
  // The value is pushed before its placeholder is built, so the list size is its 1-based position.
  // With only charge_id and lease_id set, they become ?1 and ?2. Column names are joined into the
  // text and must stay literals from this function.
  auto add = [&](const std::optional<std::string>& v, std::string_view column) {
    if (!v) return;
    values.push_back(*v);
    sql += " AND " + std::string(column) + " = ?" + std::to_string(values.size());
  };
  add(f.payment_id, "payment_id");
  add(f.charge_id, "charge_id");
  add(f.lease_id, "lease_id");
  // A limit of 0 becomes 1 and 5000 becomes 2000, so a request cannot ask for an unlimited list.
  int64_t limit = f.limit ? std::clamp<int64_t>(*f.limit, 1, 2000) : 200;
  sql += " ORDER BY created_at DESC LIMIT " + std::to_string(limit);
  std::vector<Document> out;
  if (auto r = sql::each(db, sql, sql::spread(values),
                         [&](const sql::Statement& row) { out.push_back(read_document_row(row)); });
      !r)
    return fail(r.error());
  return out;
}

// The number is not reserved: a receipt issued for another charge in the meantime takes it. Nor is
// the charge checked for being rent or settled, as the export does.
Result<std::string> peek_rent_receipt_number(sqlite3* db, std::string_view charge_id) {
  auto charge = charge_by_id(db, charge_id);
  if (!charge) return fail(charge.error());
  auto existing = existing_rent_receipt_number(db, charge_id);
  if (!existing) return fail(existing.error());
  if (*existing) return **existing;
  // Reads the counter without creating it. A missing row counts as 0, so the first number shown
  // ends in 000001.
  auto value = sql::query_int(db, "SELECT value FROM counters WHERE name = 'rent_receipt_number'");
  if (!value) return fail(value.error());
  return format_rent_receipt_number(charge_year(*charge), value->value_or(0) + 1);
}

}  // namespace qm
