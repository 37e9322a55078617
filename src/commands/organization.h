// The command bodies of this module: saving the organization, choosing its usage profile, and
// its three images.
#pragma once
#include <expected>
#include <string>

#include "commands/call.h"
#include "domain/organization.h"
#include "storage/state.h"
#include "wire/records/organization.h"

namespace qm {

// Checks, stores and audits the organization in one transaction (taking the database itself)
// and answers it as stored, or a ready error string.
std::expected<Organization, std::string> upsert_organization(AppState& st, const OrganizationInput& in);

}  // namespace qm

namespace qm::commands {

Answer cmd_save_organization(const Call& call);
Answer cmd_set_usage_profile(const Call& call);
Answer cmd_set_organization_image(const Call& call);
Answer cmd_read_organization_image(const Call& call);

}  // namespace qm::commands
