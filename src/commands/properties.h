// The command bodies of this module: the patrimony figures of a property.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_update_property_patrimony(const Call& call);

}  // namespace qm::commands
