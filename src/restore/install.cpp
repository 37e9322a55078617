/*
 * Replaces the current database with a staged one in flushed steps, the first failure ending the
 * run with its error. For an encrypted database the new key file is written under an incoming name
 * before the database is renamed, and takes its final name only afterwards; for a plain one the
 * old key file is deleted last. A replaceable hook runs ahead of the steps and can make one fail.
 */
#include "restore/install.h"

#include <system_error>

#include "security/keyfile.h"
#include "security/repair.h"
#include "storage/carry_over.h"
#include "storage/files.h"
#include "storage/state.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

InstallStepHook& step_hook() {
  static InstallStepHook hook;
  return hook;
}

Status before(InstallStep step) {
  if (step_hook()) return step_hook()(step);
  return {};
}

// Renames with the file flushed before and the folder entry after.
Status move_flushed(const fs::path& from, const fs::path& to) {
  if (auto r = sync_file(from); !r) return r;
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return fail(AppError::io(ec.message()));
  return sync_folder(to.parent_path());
}

Status install_steps(const fs::path& db_path, const StagedDatabase& staged) {
  const fs::path incoming = incoming_key_file_path(db_path);
  if (staged.encrypted) {
    if (auto r = before(InstallStep::WriteIncomingKeyFile); !r) return r;
    auto sidecar = read_sidecar(staged.path);
    if (!sidecar) return fail(sidecar.error());
    // A staged file marked encrypted but without its key file is refused here, while the current
    // database and its side files are still untouched.
    if (!*sidecar) return fail(invariant("BACKUP_UNREADABLE"));
    Sidecar settled = **sidecar;
    settled.pending = false;
    auto text = sidecar_text(settled);
    if (!text) return fail(text.error());
    if (auto r = write_file_flushed(incoming, *text, 0600); !r) return r;
    if (auto r = sync_folder(db_path.parent_path()); !r) return r;
  }
  if (auto r = before(InstallStep::RemoveSideFiles); !r) return r;
  // A write-ahead log left from the old database would otherwise sit beside the new file under the
  // name SQLite looks for.
  remove_side_files(db_path);
  if (auto r = before(InstallStep::MoveIntoPlace); !r) return r;
  if (auto r = move_flushed(staged.path, db_path); !r) return r;
  if (auto r = before(InstallStep::RemoveStagedSideFiles); !r) return r;
  remove_side_files(staged.path);
  if (staged.encrypted) {
    if (auto r = before(InstallStep::InstallKeyFile); !r) return r;
    if (auto r = move_flushed(incoming, sidecar_path(db_path)); !r) return r;
    std::error_code ignored;
    fs::remove(sidecar_path(staged.path), ignored);
  } else {
    if (auto r = before(InstallStep::RemoveOldKeyFile); !r) return r;
    std::error_code ec;
    // Removing a file that does not exist sets no error, so replacing a plain database with a
    // plain one passes.
    fs::remove(sidecar_path(db_path), ec);
    if (ec) return fail(AppError::io(ec.message()));
    if (auto r = sync_folder(db_path.parent_path()); !r) return r;
  }
  return before(InstallStep::Finished);
}

}  // namespace

Status install_staged_database(const fs::path& db_path, const StagedDatabase& staged) {
  auto r = install_steps(db_path, staged);
  // Before the move the old database is whole: a new key file written for it is withdrawn so
  // that nothing waits for the repair. After the move it is kept; the repair finishes it.
  if (!r && staged.encrypted && path_exists(staged.path)) {
    // The rename takes the staged file away from its path, so finding it there means the old
    // database is still in place.
    std::error_code ignored;
    fs::remove(incoming_key_file_path(db_path), ignored);
  }
  return r;
}

void set_install_step_hook(InstallStepHook hook) { step_hook() = std::move(hook); }

}  // namespace qm
