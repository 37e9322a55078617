// Shared helpers of the core tests: temporary folders and a fresh start of the program.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/opening.h"
#include "app/startup.h"
#include "base/clock.h"

namespace qm::testing {

// The whole content of a file, as bytes (empty when it cannot be read).
inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

// The file openings of a test load the geographic reference of five countries (see
// geo_reference_limit.cpp); while this object lives they load the whole of it, as the programs do.
inline const std::vector<std::string> kTestGeoCountries = {"BJ", "FR", "TG", "CI", "SN"};
struct WholeGeoReference {
  WholeGeoReference() { limit_file_geo_reference_for_tests(std::nullopt); }
  ~WholeGeoReference() { limit_file_geo_reference_for_tests(kTestGeoCountries); }
};

// The program names the copies it writes beside the database by the second (a second copy of the
// same name in that second is refused): a test that makes another copy of the same kind waits
// here until the stamp has moved on.
inline void wait_for_the_next_file_stamp() {
  const std::string stamp = compact_timestamp_now();
  while (compact_timestamp_now() == stamp) std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
