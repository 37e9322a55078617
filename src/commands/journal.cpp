// Journal listing and export, exchange rates, dashboard figures and the text-file writer.
#include "commands/journal.h"

#include <filesystem>
#include <map>
#include <string_view>
#include <unordered_map>

#include "daybook/dashboard.h"
#include "daybook/fx_rates.h"
#include "daybook/journal.h"
#include "daybook/journal_export.h"
#include "daybook/text_files.h"
#include "storage/sqlite.h"

namespace qm::commands {

namespace {

// The same rows as a table, for the screens that read many of them (a seventh of the text of
// the list of rows, which a page takes seconds to receive and read once it reaches 100 MB):
//   {"texts": [...], "entries": [[...], ...], "lines": [[...], ...]}
// "entries": [entryId, entryDate, propertyId, currency, sourceType, sourceId, description, ownerId]
// "lines": [entry, unitId, leaseId, role, accountCode, debitMinor, creditMinor, memo], in the
// listing's order, `entry` being the line's row in "entries". The ids, codes, dates and other
// texts that repeat stand as their place in "texts" (entryDate, propertyId, currency,
// sourceType, ownerId, unitId, leaseId, role, accountCode); an absent value is null. The entry
// ids, source ids, descriptions and memos are written as they are.
// With `page` ({offset, limit}, counted in entries): one page of the matching entries in the same
// form, followed by "total", how many entries match in all.
class JournalTableWriter {
 public:
  void add(const JournalRow& row) {
    // A line starts a new entry row whenever any field of its entry differs from the previous
    // line's: the table always gives back exactly the rows listed.
    if (entries_count_ == 0 || !same_entry(row)) {
      cells(entries_, entries_count_++, Plain{row.entry_id}, row.entry_date, row.property_id, row.currency,
            row.source_type, Plain{row.source_id}, Plain{row.description}, row.owner_id);
      entry_ = row;
    }
    cells(lines_, lines_count_++, static_cast<int64_t>(entries_count_ - 1), row.unit_id, row.lease_id, row.role,
          row.account_code, row.debit_minor, row.credit_minor, PlainOrNull{row.memo});
  }

  // The table; with `total`, a page of it, followed by the count of matching entries.
  std::string finish(std::optional<int64_t> total = std::nullopt) {
    std::string out;
    out.reserve(texts_.size() + entries_.size() + lines_.size() + 60);
    out += "{\"texts\":[";
    out += texts_;
    out += "],\"entries\":[";
    out += entries_;
    out += "],\"lines\":[";
    out += lines_;
    out += ']';
    if (total) {
      out += ",\"total\":";
      wire::write(*total, out);
    }
    out += '}';
    return out;
  }

 private:
  // A text written as it is rather than by its place in "texts".
  struct Plain {
    const std::string& text;
  };
  struct PlainOrNull {
    const std::optional<std::string>& text;
  };

  bool same_entry(const JournalRow& row) const {
    return row.entry_id == entry_.entry_id && row.entry_date == entry_.entry_date &&
           row.property_id == entry_.property_id && row.currency == entry_.currency &&
           row.source_type == entry_.source_type && row.source_id == entry_.source_id &&
           row.description == entry_.description && row.owner_id == entry_.owner_id;
  }

  // One array of `cells` appended to `out`, after a comma unless it is the first (`index` 0).
  template <class... Cells>
  void cells(std::string& out, size_t index, const Cells&... cells) {
    out += index ? ",[" : "[";
    bool first = true;
    ((out += first ? "" : ",", first = false, cell(out, cells)), ...);
    out += ']';
  }

  void cell(std::string& out, int64_t v) { wire::write(v, out); }
  void cell(std::string& out, const Plain& v) { wire::write(v.text, out); }
  void cell(std::string& out, const PlainOrNull& v) { wire::write(v.text, out); }
  // A repeated text: its place in "texts", added there the first time it is met.
  void cell(std::string& out, const std::string& text) {
    auto [it, added] = index_.try_emplace(text, index_.size());
    if (added) {
      if (it->second) texts_ += ',';
      wire::append_string(text, texts_);
    }
    cell(out, static_cast<int64_t>(it->second));
  }
  void cell(std::string& out, const std::optional<std::string>& text) {
    if (text) cell(out, *text);
    else out += "null";
  }

  std::string texts_, entries_, lines_;
  std::unordered_map<std::string, size_t> index_;
  size_t entries_count_ = 0, lines_count_ = 0;
  JournalRow entry_;
};

}  // namespace

Answer cmd_list_journal(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(filter, call.optional<JournalFilter>("filter"));
  QM_TRY(compact, call.flag("compact"));
  QM_TRY(page, call.optional<JournalPage>("page"));
  if (page) {
    // A page of entries, always in the table form, with the count of every matching entry.
    JournalTableWriter table;
    auto total = with_db(*state, [&](sqlite3* db) {
      return for_each_journal_page_row(db, filter.value_or(JournalFilter{}), *page,
                                       [&](const JournalRow& row) { table.add(row); });
    });
    if (!total) return std::unexpected(app_error_to_wire(total.error()));
    return wire::prewritten(table.finish(*total));
  }
  // The whole journal can be hundreds of thousands of lines: each is written straight into the
  // answer's text as it is read.
  std::string text = "[";
  JournalTableWriter table;
  auto read = with_db(*state, [&](sqlite3* db) {
    return for_each_journal_row(db, filter.value_or(JournalFilter{}), nullptr, [&](const JournalRow& row) {
      if (compact) {
        table.add(row);
        return;
      }
      if (text.size() > 1) text += ',';
      wire::write(row, text);
    });
  });
  if (!read) return std::unexpected(app_error_to_wire(read.error()));
  if (compact) return wire::prewritten(table.finish());
  text += ']';
  return wire::prewritten(std::move(text));
}

Answer cmd_journal_sums(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(period, call.required<PeriodInput>("period"));
  return answer(with_db(*state, [&](sqlite3* db) { return journal_sums(db, period); }));
}

Answer cmd_export_journal_csv(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(filter, call.optional<JournalFilter>("filter"));
  QM_TRY(target_path, call.optional<std::string>("targetPath"));
  QM_TRY(codes, (call.optional<std::map<std::string, std::string>>("accountCodes")));
  return answer(export_journal_csv(*state, filter.value_or(JournalFilter{}), target_path, codes ? &*codes : nullptr));
}

Answer cmd_write_text_file(const Call& call) {
  QM_TRY(path, call.required<std::string>("path"));
  QM_TRY(text, call.required<std::string>("text"));
  auto written = write_text_file(std::filesystem::path(path), text);
  if (!written) return std::unexpected(app_error_to_wire(written.error()));
  return wire::Out(nullptr);
}

Answer cmd_save_fx_rate(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<FxRateInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return save_fx_rate(db, input); }));
}

Answer cmd_list_fx_rates(const Call& call) {
  QM_TRY(state, call.state());
  return answer(with_db(*state, [&](sqlite3* db) { return list_fx_rates(db); }));
}

Answer cmd_dashboard_summary(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(period, call.required<PeriodInput>("period"));
  QM_TRY(as_of, call.required<std::string>("asOf"));
  QM_TRY(owner_id, call.optional<std::string>("ownerId"));
  return answer(with_db(*state, [&](sqlite3* db) { return dashboard_summary(db, period, as_of, owner_id); }));
}

}  // namespace qm::commands
