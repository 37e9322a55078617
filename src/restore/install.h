// Moving a verified staged copy of the database into place.
#pragma once
#include <filesystem>
#include <functional>

#include "base/error.h"

namespace qm {

// A copy ready beside the database ("<db>.restoring") and whether it carries a key file.
struct StagedDatabase {
  std::filesystem::path path;
  bool encrypted = false;
};

// The database must be closed. An encrypted copy's key file is first written as
// "<db>.security.json.new" (the live key file stays untouched until the move), the copy is moved
// over the database, then the new key file over the old one. A plain copy deletes the old key
// file after the move. A caller that runs beside other commands holds `database_swap_mutex`.
// Every step is settled at the next start or unlock if it is cut short.
Status install_staged_database(const std::filesystem::path& db_path, const StagedDatabase& staged);

// Test seam: the steps of an installation, in order. A hook, when set, runs before each step;
// an error it returns makes that step fail as if the system had refused it.
enum class InstallStep {
  WriteIncomingKeyFile,  // encrypted only
  RemoveSideFiles,
  MoveIntoPlace,
  RemoveStagedSideFiles,
  InstallKeyFile,        // encrypted only: the new key file over the old one
  RemoveOldKeyFile,      // plain only
  Finished,
};
using InstallStepHook = std::function<Status(InstallStep)>;
void set_install_step_hook(InstallStepHook hook);

}  // namespace qm
