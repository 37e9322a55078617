/*
 * Reads the filtered journal lines, builds the whole CSV text in memory and stages it beside the
 * target, then records the audit event and renames the file into place. Listing and staging come
 * before the write transaction begins, so it spans only the event insert and the rename.
 */
#include "daybook/journal_export.h"

#include <filesystem>

#include "base/clock.h"
#include "daybook/journal.h"
#include "daybook/text_files.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

// "journal-YYYYMMDD-HHMMSS.csv" in the machine's local time.
std::string default_export_name() { return "journal-" + compact_timestamp_now() + ".csv"; }

}  // namespace

Result<JournalExport> export_journal_csv(AppState& state, const JournalFilter& filter,
                                         const std::optional<std::string>& target_path,
                                         const std::map<std::string, std::string>* account_codes) {
  // The default path is made absolute because staging refuses a relative one; a given path is
  // passed on unchanged.
  std::filesystem::path target = target_path
                                     ? std::filesystem::path(*target_path)
                                     : std::filesystem::absolute(state.data_dir / "exports" / default_export_name());
  if (auto r = check_text_target_extension(target, {"csv"}); !r) return fail(r.error());
  return with_db(state, [&](sqlite3* db) -> Result<JournalExport> {
    auto rows = journal_rows_query(db, filter);
    if (!rows) return fail(rows.error());
    auto staged = stage_text_file(target, journal_csv(*rows, account_codes));
    if (!staged) return fail(staged.error());
    // Counts journal lines, not entries: one entry with two matching lines adds 2.
    JournalExport out{path_text(target), static_cast<int64_t>(rows->size())};
    auto tx = sql::Transaction::begin(db);
    if (!tx) return fail(tx.error());
    if (auto r =
            insert_audit_event(db, "journal", std::nullopt, "exported_csv", {{"path", out.path}, {"rows", out.rows}});
        !r)
      return fail(r.error());
    // Must stay between the insert and the database commit: a failed rename returns while `tx` is
    // uncommitted, so no event is kept for it.
    if (auto r = staged->commit(); !r) return fail(r.error());
    if (auto r = tx->commit(); !r) return fail(r.error());
    return out;
  });
}

}  // namespace qm
