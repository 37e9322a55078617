/*
 * Reads and saves the update settings, runs the check for updates and starts the installation. The
 * first three get a ready wire object from the updates functions and pass it through answer_out.
 */
#include "commands/updates.h"

#include "app/opening.h"
#include "updates/checks.h"
#include "updates/settings.h"

namespace qm::commands {

namespace {

// An error is put into its wire form; a success is moved out unchanged.
Answer answer_out(Result<wire::Out> r) {
  if (!r) return std::unexpected(app_error_to_wire(r.error()));
  return std::move(*r);
}

}  // namespace

Answer cmd_update_settings(const Call& call) {
  QM_TRY(state, call.state());
  return answer_out(updates::read_update_settings_locked(*state));
}

Answer cmd_set_update_settings(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(auto_check, call.required<bool>("autoCheck"));
  QM_TRY(endpoint, call.required<std::string>("endpoint"));
  return answer_out(with_db(*state, [&](sqlite3* db) { return updates::save_update_settings(db, auto_check, endpoint); }));
}

Answer cmd_check_for_updates(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(trigger, call.optional<std::string>("trigger"));
  // A call that names no trigger counts as "manual".
  return answer_out(updates::check_for_updates(*state, trigger.value_or("manual")));
}

Answer cmd_install_update(const Call& call) {
  QM_TRY(state, call.state());
  // Closing the database is handed over as a callback, so install_pending_update chooses the
  // moment to run it.
  return answer(updates::install_pending_update(*state, [&] { (void)close_database(*state); }));
}

}  // namespace qm::commands
