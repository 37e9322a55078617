#include "geography/reference.h"

namespace qm {

Result<bool> refresh_geo_reference(sqlite3*, const std::optional<std::vector<std::string>>&) { return false; }

}  // namespace qm
