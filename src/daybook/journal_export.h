// The journal written as a CSV file the user chose, with its audit event.
#pragma once
#include <map>
#include <optional>
#include <string>

#include "base/error.h"
#include "storage/state.h"
#include "wire/records/journal.h"

namespace qm {

// Writes the rows of `filter` as journal_csv does to `target_path`, or by default to
// <data folder>/exports/journal-YYYYMMDD-HHMMSS.csv in the machine's local time. A target whose
// extension is not .csv is refused before the database is read. The audit event "exported_csv"
// (the path and the row count) and the file go together: the file is put in place only once the
// event is written, and the event is rolled back when the file cannot be put in place.
Result<JournalExport> export_journal_csv(AppState& state, const JournalFilter& filter,
                                         const std::optional<std::string>& target_path,
                                         const std::map<std::string, std::string>* account_codes);

}  // namespace qm
