// The command bodies of this module: time zones, the geographic reference and its notice, city search and countries.
#pragma once
#include "commands/call.h"

namespace qm::commands {

Answer cmd_list_time_zones(const Call& call);
Answer cmd_dismiss_geo_notice(const Call& call);
Answer cmd_search_cities(const Call& call);
Answer cmd_list_countries(const Call& call);

}  // namespace qm::commands
