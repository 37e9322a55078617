// The command bodies that live with the dispatcher: start-up payload, today's date and time
// zones, the geographic reference, the organization and its usage profile, patrimony figures, a day's operations, owner
// records, ownership periods and the end of a mandate.
#pragma once
#include "commands/dispatch.h"

namespace qm::commands {

Answer cmd_bootstrap(const Call& call);
Answer cmd_current_date(const Call& call);
Answer cmd_list_time_zones(const Call& call);
Answer cmd_dismiss_geo_notice(const Call& call);
Answer cmd_search_cities(const Call& call);
Answer cmd_list_countries(const Call& call);
Answer cmd_save_organization(const Call& call);
Answer cmd_set_usage_profile(const Call& call);
Answer cmd_update_property_patrimony(const Call& call);
Answer cmd_day_operations(const Call& call);
Answer cmd_create_owner(const Call& call);
Answer cmd_update_owner(const Call& call);
Answer cmd_archive_owner(const Call& call);
Answer cmd_property_ownerships(const Call& call);
Answer cmd_end_mandate(const Call& call);

}  // namespace qm::commands
