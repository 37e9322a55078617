// The command bodies of the documents: the receipt export with its register, the listing of the
// register and the peek at a rent receipt number, and the two model exports that are not
// registered (the daily cash report, the owner statement).
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_export_document_pdf(const Call& call);
Answer cmd_list_documents(const Call& call);
Answer cmd_peek_rent_receipt_number(const Call& call);
Answer cmd_export_cash_point_pdf(const Call& call);
Answer cmd_export_owner_statement_pdf(const Call& call);

}  // namespace qm::commands
