// Whether the journal entry sent with a write belongs to the record it is posted for: the entry
// the screen built is checked against the stored facts before it is posted, so that a payment,
// an expense or a charge and its entry can never tell two stories.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/civil_date.h"
#include "wire/records/journal.h"

namespace qm {

struct EntryTie {
  std::string_view date;         // the record's date, canonical
  std::string_view property_id;  // the record's property
  // The record's lease (none: a record of no lease): every "tenant_receivable" and
  // "tenant_prepayment" line names exactly this one, so that each lease's receivable and advance in
  // the journal follow its records (not checked when unset: a record that is no lease's).
  std::optional<std::optional<std::string>> lease_id = std::nullopt;
};

// Each receivable and advance line of the entry names `lease_id` (no lease when it is none).
inline bool lines_name_lease(const JournalEntryDraft& e, const std::optional<std::string>& lease_id) {
  for (const auto& line : e.lines)
    if ((line.role == "tenant_receivable" || line.role == "tenant_prepayment") && line.lease_id != lease_id)
      return false;
  return true;
}

// The entry is dated on the record's date, names the record's property, and each of its
// receivable and advance lines names the record's lease (no lease when the record has none).
inline bool entry_tied_to(const JournalEntryDraft& e, const EntryTie& tie) {
  const std::string date = canonical_civil_date(e.entry_date).value_or(e.entry_date);
  const std::string record_date = canonical_civil_date(tie.date).value_or(std::string(tie.date));
  if (date != record_date) return false;
  if (!e.property_id || *e.property_id != tie.property_id) return false;
  return !tie.lease_id || lines_name_lease(e, *tie.lease_id);
}

}  // namespace qm
