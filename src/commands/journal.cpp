// Journal listing and export, exchange rates, dashboard figures and the text-file writer.
#include "commands/journal.h"

#include <ctime>
#include <filesystem>
#include <map>

#include "daybook/dashboard.h"
#include "daybook/fx_rates.h"
#include "daybook/journal.h"
#include "daybook/text_files.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm::commands {

namespace {

// "journal-YYYYMMDD-HHMMSS.csv" in the machine's local time.
std::string default_export_name() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return "journal-" + std::string(buf) + ".csv";
}

}  // namespace

Answer cmd_list_journal(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(filter, call.optional<JournalFilter>("filter"));
  // The whole journal can be hundreds of thousands of lines: each is written straight into the
  // answer's text as it is read.
  std::string text = "[";
  auto read = with_db(*state, [&](sqlite3* db) {
    return for_each_journal_row(db, filter.value_or(JournalFilter{}), nullptr, [&](const JournalRow& row) {
      if (text.size() > 1) text += ',';
      wire::write(row, text);
    });
  });
  if (!read) return std::unexpected(app_error_to_wire(read.error()));
  text += ']';
  return wire::prewritten(std::move(text));
}

Answer cmd_export_journal_csv(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(filter, call.optional<JournalFilter>("filter"));
  QM_TRY(target_path, call.optional<std::string>("targetPath"));
  QM_TRY(codes, (call.optional<std::map<std::string, std::string>>("accountCodes")));
  std::filesystem::path target =
      target_path ? std::filesystem::path(*target_path) : state->data_dir / "exports" / default_export_name();
  return answer([&]() -> Result<JournalExport> {
    if (auto r = check_text_target_extension(target, {"csv"}); !r) return fail(r.error());
    return with_db(*state, [&](sqlite3* db) -> Result<JournalExport> {
      auto rows = journal_rows_query(db, filter.value_or(JournalFilter{}));
      if (!rows) return fail(rows.error());
      auto staged = stage_text_file(target, journal_csv(*rows, codes ? &*codes : nullptr));
      if (!staged) return fail(staged.error());
      JournalExport out{path_text(target), static_cast<int64_t>(rows->size())};
      // The audit event and the file go together: the file is put in place only once the event
      // is written, and the event is rolled back when the file cannot be put in place.
      auto tx = sql::Transaction::begin(db);
      if (!tx) return fail(tx.error());
      if (auto r = insert_audit_event(db, "journal", std::nullopt, "exported_csv",
                                      {{"path", out.path}, {"rows", out.rows}});
          !r)
        return fail(r.error());
      if (auto r = staged->commit(); !r) return fail(r.error());
      if (auto r = tx->commit(); !r) return fail(r.error());
      return out;
    });
  }());
}

Answer cmd_write_text_file(const Call& call) {
  QM_TRY(path, call.required<std::string>("path"));
  QM_TRY(text, call.required<std::string>("text"));
  return answer(write_text_file(std::filesystem::path(path), text));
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
