#include "storage/migrations.h"

namespace qm {

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list;
  return list;
}

Status run_migrations(sqlite3*) { return {}; }

}  // namespace qm
