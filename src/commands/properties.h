// The command bodies of this module: properties and their units (list, create, edit, archive,
// restore, delete) and the patrimony figures of a property.
#pragma once
#include "commands/call.h"
#include "wire/records/properties.h"

namespace qm::commands {

// The answer of a delete command: the outcome encoded, or the error rendered.
Answer respond_delete_outcome(Result<DeleteOutcome> outcome);

Answer cmd_list_properties(const Call& call);
Answer cmd_create_property(const Call& call);
Answer cmd_update_property(const Call& call);
Answer cmd_delete_property(const Call& call);
Answer cmd_archive_property(const Call& call);
Answer cmd_unarchive_property(const Call& call);
Answer cmd_create_unit(const Call& call);
Answer cmd_update_unit(const Call& call);
Answer cmd_delete_unit(const Call& call);
Answer cmd_archive_unit(const Call& call);
Answer cmd_unarchive_unit(const Call& call);
// The change of a property's category, in one transaction with the leases it ends.
Answer cmd_restructure_property(const Call& call);
Answer cmd_update_property_patrimony(const Call& call);

}  // namespace qm::commands
