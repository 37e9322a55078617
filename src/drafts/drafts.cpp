/*
 * Stores, reads, lists and deletes form drafts in the table `form_drafts`, one row per trimmed
 * key. Calls that take a key normalize it first, so " a " and "a" reach the same draft. Saving and
 * listing also prune by age and by number, which keeps the table bounded without a separate
 * cleanup job; a plain lookup does not prune and can still answer an old draft.
 */
#include "drafts/drafts.h"

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "storage/query.h"
#include "storage/records.h"

namespace qm {

namespace {

// The order is a contract with `read_form_draft_row`, which reads by position: a column added or
// moved here must be changed there too.
constexpr std::string_view kColumns = "key, payload, label, created_at, updated_at";

FormDraft read_form_draft_row(const sql::Statement& st) {
  FormDraft d;
  d.key = st.text(0);
  d.payload = st.text(1);
  d.label = st.opt_text(2);
  d.created_at = st.text(3);
  d.updated_at = st.text(4);
  return d;
}

// The rows the last statement changed, once it succeeded.
Result<int64_t> changed(sqlite3* db, Status done) {
  // SQLite keeps the count of the last completed change on the connection, so after a failed
  // statement it would belong to an earlier one.
  if (!done) return fail(done.error());
  return static_cast<int64_t>(sqlite3_changes64(db));
}

}  // namespace

Result<std::string> normalize_draft_key(std::string_view key) {
  auto k = trim_unicode(key);
  // The limit is in bytes after trimming: accented letters take more than one, and a key of 200
  // bytes passes while 201 is refused.
  if (k.empty() || k.size() > kDraftKeyMaxBytes) return fail(invariant("DRAFT_KEY_INVALID"));
  return std::string(k);
}

Status validate_draft_payload(std::string_view payload) {
  // Tested before the parse, so an oversized text is refused without being read through.
  if (payload.size() > kDraftPayloadMaxBytes) return fail(invariant("DRAFT_TOO_LARGE"));
  // The JSON reader skips a leading byte-order mark, which is not JSON: the page's own parser
  // would refuse such a draft when restoring it.
  if (payload.starts_with("\xEF\xBB\xBF") || !nlohmann::json::accept(payload))
    return fail(invariant("DRAFT_PAYLOAD_INVALID"));
  return {};
}

Result<std::optional<FormDraft>> find_form_draft(sqlite3* db, std::string_view key) {
  auto k = normalize_draft_key(key);
  if (!k) return fail(k.error());
  return sql::first(db, "SELECT " + std::string(kColumns) + " FROM form_drafts WHERE key = ?1", *k,
                    read_form_draft_row);
}

Status prune_form_drafts(sqlite3* db, std::chrono::system_clock::time_point now) {
  // Timestamps are compared as text, so this relies on `timestamp_text` and the stored values
  // sharing one format that sorts by time. A draft exactly at the cutoff stays.
  if (auto r = sql::exec(db, "DELETE FROM form_drafts WHERE updated_at < ?1",
                         timestamp_text(now - std::chrono::seconds(kDraftMaxAgeSeconds)));
      !r)
    return r;
  // Counts what the age rule left: of 53 remaining drafts, the 3 least recently updated go.
  return sql::exec(
      db, "DELETE FROM form_drafts WHERE key NOT IN (SELECT key FROM form_drafts ORDER BY updated_at DESC LIMIT ?1)",
      kDraftsKept);
}

Status prune_form_drafts(sqlite3* db) { return prune_form_drafts(db, std::chrono::system_clock::now()); }

Result<FormDraft> save_form_draft(sqlite3* db, std::string_view key, std::string_view payload,
                                  const std::optional<std::string>& label) {
  auto k = normalize_draft_key(key);
  if (!k) return fail(k.error());
  if (auto v = validate_draft_payload(payload); !v) return fail(v.error());
  // The first save writes the same time to both timestamps; a conflict on the key leaves
  // `created_at` out of the update, so it survives later saves.
  if (auto r = sql::exec(db,
                         "INSERT INTO form_drafts (key, payload, label, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4) "
                         "ON CONFLICT(key) DO UPDATE SET payload = excluded.payload, label = excluded.label, "
                         "updated_at = excluded.updated_at",
                         *k, payload, label, now_timestamp());
      !r)
    return fail(r.error());
  if (auto r = prune_form_drafts(db); !r) return fail(r.error());
  // Read back after pruning, so a row that pruning removed is answered as "DRAFT_NOT_FOUND".
  auto stored = find_form_draft(db, *k);
  if (!stored) return fail(stored.error());
  if (!*stored) return fail(invariant("DRAFT_NOT_FOUND"));
  return std::move(**stored);
}

Result<std::vector<FormDraft>> list_form_drafts(sqlite3* db) {
  // Pruning makes listing a write, so it needs a writable database.
  if (auto r = prune_form_drafts(db); !r) return fail(r.error());
  std::vector<FormDraft> out;
  if (auto r = sql::each(db, "SELECT " + std::string(kColumns) + " FROM form_drafts ORDER BY updated_at DESC",
                         [&](const sql::Statement& row) { out.push_back(read_form_draft_row(row)); });
      !r)
    return fail(r.error());
  return out;
}

Result<bool> delete_form_draft(sqlite3* db, std::string_view key) {
  auto k = normalize_draft_key(key);
  if (!k) return fail(k.error());
  auto n = changed(db, sql::exec(db, "DELETE FROM form_drafts WHERE key = ?1", *k));
  if (!n) return fail(n.error());
  return *n > 0;
}

Result<int64_t> clear_form_drafts(sqlite3* db) {
  auto n = changed(db, sql::exec(db, "DELETE FROM form_drafts"));
  if (!n) return fail(n.error());
  // The count was taken before this point because the audit insert replaces the connection's
  // change count.
  if (*n > 0)
    if (auto r = insert_audit_event(db, "draft", std::nullopt, "cleared", nlohmann::json{{"count", *n}}); !r)
      return fail(r.error());
  return *n;
}

}  // namespace qm
