// The command bodies of this module: owner records, ownership periods and reassignment,
// mandates and owner movements.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_create_owner(const Call& call);
Answer cmd_update_owner(const Call& call);
Answer cmd_archive_owner(const Call& call);
Answer cmd_property_ownerships(const Call& call);
Answer cmd_end_mandate(const Call& call);
Answer cmd_list_owners(const Call& call);
Answer cmd_unarchive_owner(const Call& call);
// Needs `propertyId`; `ownerId` and `from` may be left out, and a blank `from` counts as left out.
Answer cmd_reassignment_preview(const Call& call);
Answer cmd_assign_property_owner(const Call& call);
Answer cmd_create_mandate(const Call& call);
// `ownerId` is optional here and in cmd_list_owner_closings, but required by
// cmd_list_owner_movements and cmd_owner_statement_data.
Answer cmd_list_mandates(const Call& call);
Answer cmd_record_owner_movement(const Call& call);
Answer cmd_list_owner_movements(const Call& call);
Answer cmd_owner_statement_data(const Call& call);
Answer cmd_list_owner_closings(const Call& call);
// Argument `input` (CloseInput); cmd_cancel_owner_closing takes a CancelClosingInput under the
// same name.
Answer cmd_close_owner_period(const Call& call);
Answer cmd_closing_expenses(const Call& call);
Answer cmd_cancel_owner_closing(const Call& call);

}  // namespace qm::commands
