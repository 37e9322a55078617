// The command bodies of form drafts (all on the main thread).
#pragma once
#include "commands/dispatch.h"

namespace qm::commands {

Answer cmd_save_form_draft(const Call& call);
Answer cmd_get_form_draft(const Call& call);
Answer cmd_list_form_drafts(const Call& call);
Answer cmd_delete_form_draft(const Call& call);
Answer cmd_clear_form_drafts(const Call& call);

}  // namespace qm::commands
