// The self-updater: reading the update manifest, downloading and verifying a package, installing
// it beside the running program and restarting into it. Commands reach it through one port, so
// tests can drive each step; the program's own updater speaks HTTPS through libcurl.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::updates {

// The platform key of this build in the manifest's `platforms`.
inline constexpr std::string_view kPlatformTarget = "linux-x86_64";
// How long a check or a download may take before it fails.
inline constexpr std::chrono::seconds kCheckTimeout{20};

// An update offered by a manifest: what `install_update` needs to fetch and verify it.
struct Offer {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
  std::string target;
};

// The pending-update slot holds an offer as JSON.
nlohmann::json offer_to_json(const Offer& offer);
std::optional<Offer> offer_from_json(const nlohmann::json& j);

// `UpdateInfo` of an offer (version, currentVersion, notes, pubDate, downloadUrl, target).
nlohmann::ordered_json update_info(const Offer& offer);

// A version "MAJOR.MINOR.PATCH" with an optional pre-release and build, compared the semantic
// versioning way (the build is ignored; a pre-release comes before its release).
struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};
std::optional<SemVer> parse_semver(std::string_view text);
int compare_semver(const SemVer& a, const SemVer& b);

// Reads a manifest: the offer when its version is strictly greater than `running`, none when it
// is not, an error text when the manifest is unusable (no version, no package for `target`, a
// package address that is not https).
std::expected<std::optional<Offer>, std::string> read_manifest(std::string_view body, std::string_view running,
                                                               std::string_view target);

// Checks a minisign signature (the manifest's `signature`: the signature file, base64-encoded)
// of `data` against a public key (the key file, base64-encoded): Ed25519 over the BLAKE2b-512
// digest of the data, the key identifiers equal, and the trusted comment signed too. Answers the
// trusted comment, or an error text.
std::expected<std::string, std::string> verify_minisign(std::string_view data, std::string_view signature_b64,
                                                        std::string_view public_key_b64);

// The version named by a trusted comment ("version:X" among its blank-separated words), or none.
std::optional<std::string> trusted_version(std::string_view trusted_comment);

// Unpacks a gzip-compressed tar archive into `dir` (created): regular files and folders only,
// every name relative and free of "..", so nothing lands outside `dir`. Answers an error text.
std::expected<void, std::string> unpack_tar_gz(std::string_view archive, const std::filesystem::path& dir);

// Points the link `root/current` at `root/version` by renaming a new link over it.
std::expected<void, std::string> switch_current(const std::filesystem::path& root, std::string_view version);

class Updater {
 public:
  virtual ~Updater() = default;
  // The manifest at `endpoint` (already validated https), read for this platform.
  virtual std::expected<std::optional<Offer>, std::string> check(const std::string& endpoint) = 0;
  // A refusal known before anything is fetched (a copy managed by the system's packages).
  virtual std::expected<void, std::string> can_install() = 0;
  // Downloads the package and verifies it; the verified bytes, or an error text.
  virtual std::expected<std::string, std::string> download_and_verify(const Offer& offer) = 0;
  // Unpacks the verified package beside the program and switches to it.
  virtual std::expected<void, std::string> install(const Offer& offer, const std::string& package) = 0;
  // Starts the installed program and ends this one.
  virtual void restart() = 0;
};

// Settings of the program's own updater; tests point them elsewhere.
struct HttpsUpdaterOptions {
  std::string public_key_b64;                // the key of the build configuration
  std::string running_version;               // the build's version
  std::string target{kPlatformTarget};
  std::chrono::milliseconds timeout{kCheckTimeout};
  std::optional<std::string> ca_file;        // none: the system's certificate authorities
  std::filesystem::path install_root;        // where versions are unpacked and `current` links
  std::filesystem::path program;             // the running program
  std::function<void(const std::filesystem::path&)> exec;  // restart hook; none: execv
};

std::unique_ptr<Updater> make_https_updater(HttpsUpdaterOptions options);

// The updater the commands use: the program's own, unless a test installed another.
Updater& updater();
// Replaces the updater (null: back to the program's own); for tests.
void set_updater(std::unique_ptr<Updater> replacement);

}  // namespace qm::updates
