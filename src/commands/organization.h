// The command bodies of this module: saving the organization, choosing its usage profile, and
// its three images.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_save_organization(const Call& call);
Answer cmd_set_usage_profile(const Call& call);
Answer cmd_set_organization_image(const Call& call);
Answer cmd_read_organization_image(const Call& call);

}  // namespace qm::commands
