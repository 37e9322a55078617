// Shared helpers of the core tests: temporary folders and a fresh start of the program.
#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/startup.h"

namespace qm::testing {

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("qm-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& s) const { return path_ / s; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// An environment with QUILLMERE_DATA_DIR set to `dir`.
inline StartupEnv env_with_data_dir(const std::filesystem::path& dir) {
  StartupEnv env;
  env.data_dir_override = dir.string();
  env.user_data_dir = []() -> Result<std::filesystem::path> { return fail(AppError::io("no per-user folder")); };
  return env;
}

// Starts the program afresh on `dir` and answers the registered state.
inline AppState& start_on(const std::filesystem::path& dir) {
  reset_app_state_for_tests();
  auto r = setup_app(env_with_data_dir(dir));
  if (!r) throw std::runtime_error(app_error_to_wire(r.error()));
  return *registered_state();
}

}  // namespace qm::testing
