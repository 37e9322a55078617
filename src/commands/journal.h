// The command bodies of the journal, the exchange rates and the dashboard, and the plain text
// file writer the screens save their exports with.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_list_journal(const Call& call);
Answer cmd_journal_sums(const Call& call);
// Worker thread: the read lock and the connection mutex are held while the file is written.
Answer cmd_export_journal_csv(const Call& call);
// Takes no state and no lock: works while the database is locked.
Answer cmd_write_text_file(const Call& call);
Answer cmd_save_fx_rate(const Call& call);
Answer cmd_list_fx_rates(const Call& call);
Answer cmd_dashboard_summary(const Call& call);

}  // namespace qm::commands
