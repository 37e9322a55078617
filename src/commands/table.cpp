// The command table: every command of the program with its thread and body.
#include "commands/dispatch.h"

#include "commands/bootstrap.h"
#include "commands/daybook.h"
#include "commands/drafts.h"
#include "commands/geography.h"
#include "commands/organization.h"
#include "commands/owners.h"
#include "commands/properties.h"
#include "commands/receivables.h"
#include "commands/reveal.h"
#include "commands/time.h"

namespace qm::commands {

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
      {"reveal_path", Thread::Main, &cmd_reveal_path},
      {"bootstrap", Thread::Main, &cmd_bootstrap},
      {"current_date", Thread::Main, &cmd_current_date},
      {"list_time_zones", Thread::Main, &cmd_list_time_zones},
      {"dismiss_geo_notice", Thread::Main, &cmd_dismiss_geo_notice},
      {"search_cities", Thread::Main, &cmd_search_cities},
      {"list_countries", Thread::Main, &cmd_list_countries},
      {"save_organization", Thread::Main, &cmd_save_organization},
      {"set_usage_profile", Thread::Main, &cmd_set_usage_profile},
      {"update_property_patrimony", Thread::Main, &cmd_update_property_patrimony},
      {"day_operations", Thread::Main, &cmd_day_operations},
      {"create_owner", Thread::Main, &cmd_create_owner},
      {"update_owner", Thread::Main, &cmd_update_owner},
      {"archive_owner", Thread::Main, &cmd_archive_owner},
      {"property_ownerships", Thread::Main, &cmd_property_ownerships},
      {"end_mandate", Thread::Main, &cmd_end_mandate},
      {"save_form_draft", Thread::Main, &cmd_save_form_draft},
      {"get_form_draft", Thread::Main, &cmd_get_form_draft},
      {"list_form_drafts", Thread::Main, &cmd_list_form_drafts},
      {"delete_form_draft", Thread::Main, &cmd_delete_form_draft},
      {"clear_form_drafts", Thread::Main, &cmd_clear_form_drafts},
      // receivables
      {"insert_charges", Thread::Main, &cmd_insert_charges},
      {"list_charges", Thread::Main, &cmd_list_charges},
      {"cancel_charge", Thread::Main, &cmd_cancel_charge},
      {"refresh_overdue_statuses", Thread::Main, &cmd_refresh_overdue_statuses},
      {"record_payment", Thread::Main, &cmd_record_payment},
      {"reverse_payment", Thread::Main, &cmd_reverse_payment},
      {"list_payments", Thread::Main, &cmd_list_payments},
      {"record_expense", Thread::Main, &cmd_record_expense},
      {"list_expenses", Thread::Main, &cmd_list_expenses},
  };
  return table;
}

}  // namespace qm::commands
