// The command bodies of this module: charges (insertion, listing, cancellation, the overdue
// refresh), payments (recording, reversal, listing) and expenses (recording, listing).
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_insert_charges(const Call& call);
Answer cmd_list_charges(const Call& call);
Answer cmd_cancel_charge(const Call& call);
Answer cmd_refresh_overdue_statuses(const Call& call);
Answer cmd_record_payment(const Call& call);
Answer cmd_reverse_payment(const Call& call);
Answer cmd_list_payments(const Call& call);
Answer cmd_record_expense(const Call& call);
Answer cmd_list_expenses(const Call& call);

}  // namespace qm::commands
