#include "storage/carry_over.h"

namespace qm {

Result<MigrationReport> carry_over_legacy_database(const std::filesystem::path&, const std::filesystem::path&) {
  return fail(AppError::io("carry-over of a former installation is not available in this build"));
}

}  // namespace qm
