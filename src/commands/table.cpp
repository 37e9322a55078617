// The command table: every command of the program with its thread and body.
#include "commands/dispatch.h"

#include "commands/audit.h"
#include "commands/bootstrap.h"
#include "commands/daybook.h"
#include "commands/documents.h"
#include "commands/drafts.h"
#include "commands/geography.h"
#include "commands/import.h"
#include "commands/import_batches.h"
#include "commands/journal.h"
#include "commands/lease_end.h"
#include "commands/leases.h"
#include "commands/organization.h"
#include "commands/owners.h"
#include "commands/properties.h"
#include "commands/receivables.h"
#include "commands/restore.h"
#include "commands/reveal.h"
#include "commands/security.h"
#include "commands/tenants.h"
#include "commands/time.h"
#include "commands/updates.h"

namespace qm::commands {

// Each row ties the name of a command to the thread it runs on and to the function that answers
// it. A new command needs its declaration in one of the headers included above and a row here. The
// functions share one signature, taking a const Call& and returning an Answer, so that their
// addresses fit the same field. A misspelt function name does not compile, but the command name is
// plain text: a typing slip there still compiles and registers the command under the wrong name.
// Keep the names unique, since nothing in this function checks for duplicates.
const std::vector<Command>& command_table() {
  // Built once, on the first call; the language makes other threads that arrive meanwhile wait
  // until it is complete. Thread::Main rows share the command thread, where a long command holds
  // up those behind it, so the PDF and CSV exports, the import file readers, the backups and the
  // password changes are on Thread::Worker. For example, unlock_database is a worker command while
  // lock_database is a main one. Before moving a row to the workers, check that its body takes the
  // locks it needs, as it may then run alongside a command on the main thread.
  static const std::vector<Command> table = {
      {"reveal_path", Thread::Main, &cmd_reveal_path},
      {"bootstrap", Thread::Main, &cmd_bootstrap},
      // Needs no database: on the workers, so that it never queues behind a long command.
      {"current_date", Thread::Worker, &cmd_current_date},
      {"list_time_zones", Thread::Main, &cmd_list_time_zones},
      {"dismiss_geo_notice", Thread::Main, &cmd_dismiss_geo_notice},
      {"search_cities", Thread::Main, &cmd_search_cities},
      {"list_countries", Thread::Main, &cmd_list_countries},
      {"save_organization", Thread::Main, &cmd_save_organization},
      {"set_usage_profile", Thread::Main, &cmd_set_usage_profile},
      // organization images and audit log
      {"set_organization_image", Thread::Main, &cmd_set_organization_image},
      {"read_organization_image", Thread::Main, &cmd_read_organization_image},
      {"list_audit_events", Thread::Main, &cmd_list_audit_events},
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
      // journal
      {"list_journal", Thread::Main, &cmd_list_journal},
      {"journal_sums", Thread::Main, &cmd_journal_sums},
      {"dashboard_summary", Thread::Main, &cmd_dashboard_summary},
      {"save_fx_rate", Thread::Main, &cmd_save_fx_rate},
      {"list_fx_rates", Thread::Main, &cmd_list_fx_rates},
      {"write_text_file", Thread::Main, &cmd_write_text_file},
      {"export_journal_csv", Thread::Worker, &cmd_export_journal_csv},
      // properties
      {"list_properties", Thread::Main, &cmd_list_properties},
      {"create_property", Thread::Main, &cmd_create_property},
      {"update_property", Thread::Main, &cmd_update_property},
      {"delete_property", Thread::Main, &cmd_delete_property},
      {"archive_property", Thread::Main, &cmd_archive_property},
      {"unarchive_property", Thread::Main, &cmd_unarchive_property},
      {"create_unit", Thread::Main, &cmd_create_unit},
      {"update_unit", Thread::Main, &cmd_update_unit},
      {"delete_unit", Thread::Main, &cmd_delete_unit},
      {"archive_unit", Thread::Main, &cmd_archive_unit},
      {"unarchive_unit", Thread::Main, &cmd_unarchive_unit},
      // tenants
      {"create_tenant", Thread::Main, &cmd_create_tenant},
      {"update_tenant", Thread::Main, &cmd_update_tenant},
      {"delete_tenant", Thread::Main, &cmd_delete_tenant},
      {"list_tenants", Thread::Main, &cmd_list_tenants},
      {"update_tenant_details", Thread::Main, &cmd_update_tenant_details},
      {"tenant_facts", Thread::Main, &cmd_tenant_facts},
      {"all_tenant_facts", Thread::Main, &cmd_all_tenant_facts},
      // leases
      {"list_leases", Thread::Main, &cmd_list_leases},
      {"create_lease", Thread::Main, &cmd_create_lease},
      {"update_lease", Thread::Main, &cmd_update_lease},
      // lease end
      {"lease_end_preview", Thread::Main, &cmd_lease_end_preview},
      {"end_lease", Thread::Main, &cmd_end_lease},
      {"cancel_lease", Thread::Main, &cmd_cancel_lease},
      {"settle_deposit", Thread::Main, &cmd_settle_deposit},
      {"list_deposit_settlements", Thread::Main, &cmd_list_deposit_settlements},
      // restructure
      {"restructure_property", Thread::Main, &cmd_restructure_property},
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
      // documents
      {"export_document_pdf", Thread::Worker, &cmd_export_document_pdf},
      {"list_documents", Thread::Main, &cmd_list_documents},
      {"peek_rent_receipt_number", Thread::Main, &cmd_peek_rent_receipt_number},
      {"export_cash_point_pdf", Thread::Worker, &cmd_export_cash_point_pdf},
      {"export_owner_statement_pdf", Thread::Worker, &cmd_export_owner_statement_pdf},
      // import
      {"read_import_file", Thread::Worker, &cmd_read_import_file},
      {"read_import_workbook", Thread::Worker, &cmd_read_import_workbook},
      {"write_import_template", Thread::Worker, &cmd_write_import_template},
      // updates
      {"update_settings", Thread::Main, &cmd_update_settings},
      {"set_update_settings", Thread::Main, &cmd_set_update_settings},
      {"check_for_updates", Thread::Worker, &cmd_check_for_updates},
      {"install_update", Thread::Worker, &cmd_install_update},
      // security
      {"security_status", Thread::Main, &cmd_security_status},
      {"unlock_database", Thread::Worker, &cmd_unlock_database},
      {"lock_database", Thread::Main, &cmd_lock_database},
      {"set_auto_lock", Thread::Main, &cmd_set_auto_lock},
      // security: password, recovery code, encryption on and off, recovery sheet
      {"change_database_password", Thread::Worker, &cmd_change_database_password},
      {"recover_database", Thread::Worker, &cmd_recover_database},
      {"rotate_recovery_code", Thread::Worker, &cmd_rotate_recovery_code},
      {"confirm_recovery_code", Thread::Worker, &cmd_confirm_recovery_code},
      {"enable_encryption", Thread::Worker, &cmd_enable_encryption},
      {"disable_encryption", Thread::Worker, &cmd_disable_encryption},
      {"delete_plaintext_backup", Thread::Main, &cmd_delete_plaintext_backup},
      {"write_recovery_sheet", Thread::Worker, &cmd_write_recovery_sheet},
      // restore
      {"backup_database", Thread::Worker, &cmd_backup_database},
      {"inspect_backup", Thread::Worker, &cmd_inspect_backup},
      {"restore_backup", Thread::Worker, &cmd_restore_backup},
      // owners
      {"list_owners", Thread::Main, &cmd_list_owners},
      {"unarchive_owner", Thread::Main, &cmd_unarchive_owner},
      {"reassignment_preview", Thread::Main, &cmd_reassignment_preview},
      {"assign_property_owner", Thread::Main, &cmd_assign_property_owner},
      {"create_mandate", Thread::Main, &cmd_create_mandate},
      {"list_mandates", Thread::Main, &cmd_list_mandates},
      {"record_owner_movement", Thread::Main, &cmd_record_owner_movement},
      {"list_owner_movements", Thread::Main, &cmd_list_owner_movements},
      {"owner_statement_data", Thread::Main, &cmd_owner_statement_data},
      {"list_owner_closings", Thread::Main, &cmd_list_owner_closings},
      {"close_owner_period", Thread::Main, &cmd_close_owner_period},
      {"closing_expenses", Thread::Main, &cmd_closing_expenses},
      {"cancel_owner_closing", Thread::Main, &cmd_cancel_owner_closing},
      // import batches
      {"import_snapshot", Thread::Worker, &cmd_import_snapshot},
      {"import_batch", Thread::Worker, &cmd_import_batch},
      // On a worker: it reads no database, and on the command thread it would wait behind any
      // command there that waits for the connection the batch holds.
      {"import_batch_progress", Thread::Worker, &cmd_import_batch_progress},
      {"list_import_batches", Thread::Main, &cmd_list_import_batches},
      {"undo_import_batch", Thread::Main, &cmd_undo_import_batch},
  };
  // The reference stays valid after the return because the table is static, and later calls give
  // the same object. Since it is const and is not changed after it is built, several threads may
  // read it without a lock. Callers should bind it to a const reference: a plain `auto` would copy
  // every row.
  return table;
}

}  // namespace qm::commands
