// The command bodies of this module: the tenant directory, personal details and tenant facts.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_create_tenant(const Call& call);
Answer cmd_update_tenant(const Call& call);
Answer cmd_delete_tenant(const Call& call);
Answer cmd_list_tenants(const Call& call);
Answer cmd_update_tenant_details(const Call& call);
Answer cmd_tenant_facts(const Call& call);
Answer cmd_all_tenant_facts(const Call& call);

}  // namespace qm::commands
