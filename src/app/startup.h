// Start-up: the data directory, the carry-over of a former installation, the choice of the
// database the program works on, and the registration of the shared state.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "storage/state.h"

namespace qm {

struct StartupEnv {
  // The value of QUILLMERE_DATA_DIR when the variable is present (an empty value included).
  std::optional<std::string> data_dir_override;
  // The per-user application-data folder of the identifier, or the shell's error.
  std::function<Result<std::filesystem::path>()> user_data_dir;
  // A plain file that needs its damage check (the last session did not end cleanly) is checked
  // on a thread of its own while the window shows "checking" (start_database_check); otherwise
  // the start waits for the check. The programs check in the background, the tests choose.
  bool check_in_background = false;

  // The process environment: QUILLMERE_DATA_DIR, else $XDG_DATA_HOME/com.vorta.quillmere,
  // else ~/.local/share/com.vorta.quillmere. Checks in the background.
  static StartupEnv from_process();
};

// The work of the setup hook: builds the state (never fails for a problem with the user's data).
Result<std::unique_ptr<AppState>> build_app_state(const StartupEnv& env);
// Start-up's first look at the database files: settles an encryption change or a restore cut
// short, removes a staged copy left behind, and answers whether the database is encrypted.
bool settle_database_files(const std::filesystem::path& db_path);
// The setup hook: builds the state and registers it.
Status setup_app(const StartupEnv& env);

// Registers the state; a second registration is dropped and the first one stays.
void manage_app_state(std::unique_ptr<AppState> state);
// The registered state, or null before start-up.
AppState* registered_state();
// Drops the registered state (tests only: each test starts the program afresh).
void reset_app_state_for_tests();

}  // namespace qm
