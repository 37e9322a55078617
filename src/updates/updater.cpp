/*
 * Looks for a newer version in an https manifest, downloads its package, checks the signature and
 * switches the installation over to it. A check runs fetch, then read_manifest, and yields an
 * Offer or nothing. The Offer goes to download_and_verify, whose returned bytes are what install
 * expects; restart then runs the program behind the `current` link. Failures travel back as
 * readable texts in std::expected rather than as exceptions. The process shares one updater behind
 * a mutex, built on first use and replaceable through set_updater.
 */
#include "updates/updater.h"

#include <curl/curl.h>
#include <sodium.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>

#include "base/config.h"
#include "base/shared_library.h"

namespace qm::updates {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- offers ---------------------------------------------------------------------------------

json offer_to_json(const Offer& o) {
  // An absent note or date is written as null, which offer_from_json reads back as absent, so an
  // offer survives the round trip. The signature has to be kept here because download_and_verify
  // needs it later.
  return {{"version", o.version},
          {"notes", o.notes ? json(*o.notes) : json(nullptr)},
          {"pubDate", o.pub_date ? json(*o.pub_date) : json(nullptr)},
          {"url", o.url},
          {"signature", o.signature},
          {"target", o.target}};
}

// The four required fields decide: if one is missing or is not a string, there is no offer at all.
// Notes and date may be missing, null or of another type and then simply stay empty.
std::optional<Offer> offer_from_json(const json& j) {
  if (!j.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto version = text("version"), url = text("url"), signature = text("signature"), target = text("target");
  if (!version || !url || !signature || !target) return std::nullopt;
  return Offer{*version, text("notes"), text("pubDate"), *url, *signature, *target};
}

// The ordered JSON type keeps the keys in the order they are added here, where the plain type
// would sort them. Unlike offer_to_json this leaves the signature out and adds the running
// version.
nlohmann::ordered_json update_info(const Offer& o) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["version"] = o.version;
  j["currentVersion"] = std::string(config::kVersion);
  j["notes"] = o.notes ? nlohmann::ordered_json(*o.notes) : nlohmann::ordered_json(nullptr);
  j["pubDate"] = o.pub_date ? nlohmann::ordered_json(*o.pub_date) : nlohmann::ordered_json(nullptr);
  j["downloadUrl"] = o.url;
  j["target"] = o.target;
  return j;
}

// ---- versions -------------------------------------------------------------------------------

namespace {

// Accepts "0" and "10" but not "", "01" or "1a". A number too large for 64 bits is refused as
// well, since from_chars reports it through ec; the comparison of p catches text left over after
// the digits.
std::optional<uint64_t> numeric_identifier(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

// Returns at least one part, and empty parts are kept: "1..2" gives "1", "" and "2". Callers rely
// on that to refuse doubled dots. The parts are views into s, so they must not outlive its text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    // For the last part `at` is npos, and substr cuts the oversized length down to the rest of the
    // text.
    parts.push_back(s.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// Works from the back: build metadata is cut off at '+', then the pre-release at '-', and what
// remains must be three numbers. "1.2.3-rc.1+b-7" becomes 1, 2, 3 with the pre-release parts "rc"
// and "1".
std::optional<SemVer> parse_semver(std::string_view text) {
  std::string_view s = text;
  // The '+' must be handled before the '-', because build metadata may itself contain a dash: in
  // "1.0.0+a-b" there is no pre-release. The metadata is checked for form and then dropped, so it
  // has no part in comparisons.
  if (size_t plus = s.find('+'); plus != std::string_view::npos) {
    for (auto id : split(s.substr(plus + 1), '.'))
      if (!is_identifier(id)) return std::nullopt;
    s = s.substr(0, plus);
  }
  SemVer v;
  if (size_t dash = s.find('-'); dash != std::string_view::npos) {
    for (auto id : split(s.substr(dash + 1), '.')) {
      // A part made of digits alone must also be a valid number, so "rc.01" is refused while
      // "rc.0a" passes as text.
      if (!is_identifier(id) || (all_digits(id) && !numeric_identifier(id))) return std::nullopt;
      v.pre.emplace_back(id);
    }
    s = s.substr(0, dash);
  }
  auto core = split(s, '.');
  if (core.size() != 3) return std::nullopt;
  auto a = numeric_identifier(core[0]), b = numeric_identifier(core[1]), c = numeric_identifier(core[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a;
  v.minor = *b;
  v.patch = *c;
  return v;
}

// Negative when a is older, positive when it is newer, 0 when they rank the same. Major, minor and
// patch decide first; the pre-release parts matter only when those three are equal.
int compare_semver(const SemVer& a, const SemVer& b) {
  auto cmp = [](uint64_t x, uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A version without a pre-release ranks above one that has it: 1.0.0 is newer than 1.0.0-rc.1.
  // With neither side having one, the versions are equal.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : a.pre.empty() ? 1 : -1;
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    // Two numeric parts are compared by value, so rc.10 is newer than rc.2, though as text "10"
    // would sort before "2".
    auto x = numeric_identifier(a.pre[i]), y = numeric_identifier(b.pre[i]);
    if (x && y) {
      if (int c = cmp(*x, *y)) return c;
    } else if (x || y) {
      return x ? -1 : 1;  // numeric identifiers come first
    } else if (a.pre[i] != b.pre[i]) {
      return a.pre[i] < b.pre[i] ? -1 : 1;
    }
  }
  // The shared parts were all equal, so the longer list wins: 1.0.0-alpha.1 is newer than
  // 1.0.0-alpha.
  return cmp(a.pre.size(), b.pre.size());
}

// ---- the manifest ---------------------------------------------------------------------------

namespace {

bool starts_with_https(std::string_view url) {
  if (url.size() < 8) return false;
  std::string scheme(url.substr(0, 8));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https://";
}

}  // namespace

// Has three outcomes: an error text, an empty optional when the offered version is not newer than
// the running one, or an offer. The address is checked here so that an offer with a plain http
// address is not handed on.
std::expected<std::optional<Offer>, std::string> read_manifest(std::string_view body, std::string_view running,
                                                               std::string_view target) {
  // With false as the last argument the parser does not throw on bad input but returns a discarded
  // value, tested on the next line.
  auto j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::unexpected("the manifest is not a JSON object");
  auto version_it = j.find("version");
  if (version_it == j.end() || !version_it->is_string()) return std::unexpected("the manifest has no version");
  std::string version = version_it->get<std::string>();
  auto offered = parse_semver(version);
  if (!offered) return std::unexpected("the manifest's version is not a semantic version: " + version);
  auto current = parse_semver(running);
  if (!current) return std::unexpected("the running version is not a semantic version");
  // This comes before the package lookup, so a manifest for the same or an older version counts as
  // "nothing new" even when it has no package for this target.
  if (compare_semver(*offered, *current) <= 0) return std::optional<Offer>();

  const json* package = nullptr;
  if (auto platforms = j.find("platforms"); platforms != j.end() && platforms->is_object()) {
    if (auto it = platforms->find(std::string(target)); it != platforms->end()) package = &*it;
  }
  // The top-level url serves as a fallback only when `platforms` has no entry for the target. An
  // entry that exists but is not an object is an error and does not fall back.
  if (!package && j.contains("url")) package = &j;
  if (!package || !package->is_object()) return std::unexpected("the manifest has no package for " + std::string(target));
  auto url = package->find("url");
  auto signature = package->find("signature");
  if (url == package->end() || !url->is_string() || signature == package->end() || !signature->is_string())
    return std::unexpected("the package of " + std::string(target) + " lacks its url or signature");
  if (!starts_with_https(url->get<std::string>())) return std::unexpected("the package address is not https");
  // Notes and date are read from the top level of the manifest even when the package came from
  // `platforms`. A value that is not a string is treated as absent.
  auto optional_text = [&](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
  };
  return Offer{version, optional_text("notes"), optional_text("pub_date"), url->get<std::string>(),
               signature->get<std::string>(), std::string(target)};
}

// ---- signatures -----------------------------------------------------------------------------

namespace {

// Decoded data is shorter than its base64 text, so a buffer of the text's size is large enough.
// Blanks and line ends are skipped; with no end pointer passed, other stray characters make the
// decoding fail.
std::optional<std::string> base64_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// Empty lines at the end are removed, so the callers' minimum line counts cannot be met by
// trailing line breaks. Windows line ends are accepted.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (auto line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A minisign file given as base64 of its text, or as the text itself.
std::optional<std::vector<std::string>> minisign_file(std::string_view b64) {
  std::string_view prefix = "untrusted comment:";
  if (b64.substr(0, prefix.size()) == prefix) return lines_of(b64);
  auto text = base64_decode(b64);
  if (!text) return std::nullopt;
  return lines_of(*text);
}

}  // namespace

// Returns the trusted comment, and only once both signatures hold: the first covers the package
// digest, the second covers the first signature plus the comment. Callers may therefore rely on
// the returned text, such as the version in it.
std::expected<std::string, std::string> verify_minisign(std::string_view data, std::string_view signature_b64,
                                                        std::string_view public_key_b64) {
  if (sodium_init() < 0) return std::unexpected("the signature library is unavailable");
  auto key_lines = minisign_file(public_key_b64);
  if (!key_lines || key_lines->size() < 2) return std::unexpected("the public key is unreadable");
  auto key = base64_decode((*key_lines)[1]);
  // The decoded key is a 2-byte algorithm mark, an 8-byte key id and the 32-byte key, 42 bytes in
  // all. The length test must come first, since later code reads at fixed offsets; the key itself
  // starts at offset 10.
  if (!key || key->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || key->substr(0, 2) != "Ed")
    return std::unexpected("the public key is unreadable");

  auto sig_lines = minisign_file(signature_b64);
  if (!sig_lines || sig_lines->size() < 4) return std::unexpected("the signature is unreadable");
  auto sig = base64_decode((*sig_lines)[1]);
  // Same layout as the key, but with a 64-byte signature after the mark and the key id: 74 bytes.
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) return std::unexpected("the signature is unreadable");
  // Only the prehashed form: Ed25519 over the BLAKE2b-512 digest of the package.
  if (sig->substr(0, 2) != "ED") return std::unexpected("the signature is not of the prehashed kind");
  // Comparing the key ids first gives a clear message for a package signed with a different key,
  // instead of a bare mismatch.
  if (sig->substr(2, 8) != key->substr(2, 8)) return std::unexpected("the package is signed by another key");
  std::string_view trusted_prefix = "trusted comment: ";
  const std::string& trusted_line = (*sig_lines)[2];
  if (trusted_line.compare(0, trusted_prefix.size(), trusted_prefix) != 0)
    return std::unexpected("the signature has no trusted comment");
  std::string trusted = trusted_line.substr(trusted_prefix.size());
  auto global = base64_decode((*sig_lines)[3]);
  if (!global || global->size() != crypto_sign_BYTES) return std::unexpected("the signature is unreadable");

  const auto* pk = reinterpret_cast<const unsigned char*>(key->data() + 10);
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data() + 10), digest, sizeof digest, pk) != 0)
    return std::unexpected("the package signature does not match");
  // The second signature is made over the 64 signature bytes followed directly by the comment
  // without its prefix. Binding the two stops a comment from one package being attached to
  // another.
  std::string signed_comment = sig->substr(10) + trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  pk) != 0)
    return std::unexpected("the trusted comment signature does not match");
  return trusted;
}

// Takes the first blank-separated word that starts with "version:". From "timestamp:5
// version:1.4.0" it returns "1.4.0"; without such a word there is none.
std::optional<std::string> trusted_version(std::string_view comment) {
  size_t i = 0;
  while (i < comment.size()) {
    while (i < comment.size() && std::isspace(static_cast<unsigned char>(comment[i]))) ++i;
    size_t start = i;
    while (i < comment.size() && !std::isspace(static_cast<unsigned char>(comment[i]))) ++i;
    std::string_view word = comment.substr(start, i - start);
    if (word.substr(0, 8) == "version:") return std::string(word.substr(8));
  }
  return std::nullopt;
}

// ---- packages -------------------------------------------------------------------------------

namespace {

std::expected<std::string, std::string> gunzip(std::string_view data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and check the gzip trailer; raw
  // zlib data is refused.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::unexpected("the package cannot be decompressed");
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    // A package that is cut short cannot loop forever: once the input is used up and no progress
    // is possible, inflate returns Z_BUF_ERROR, which the next test treats as invalid.
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return std::unexpected("the package is not a valid gzip file");
    }
    out.append(buffer, sizeof buffer - z.avail_out);
    // Checked after each 64 KiB piece, so a small archive that expands enormously is stopped soon
    // after the limit instead of using up the memory.
    if (out.size() > (size_t{1} << 31)) {
      inflateEnd(&z);
      return std::unexpected("the package unpacks to more than 2 GiB");
    }
  }
  inflateEnd(&z);
  return out;
}

// Skips leading blanks and NULs, then reads digits up to the next one: "0000644" followed by NUL
// gives 420. A field without digits, or with another character before the end of the number, gives
// none.
std::optional<uint64_t> octal_field(std::string_view f) {
  uint64_t v = 0;
  bool any = false;
  for (char c : f) {
    if (c == '\0' || c == ' ') {
      if (any) break;
      continue;
    }
    if (c < '0' || c > '7') return std::nullopt;
    v = v * 8 + static_cast<uint64_t>(c - '0');
    any = true;
  }
  return any ? std::optional(v) : std::nullopt;
}

// A name that fills its field completely has no closing NUL; find then returns npos and the whole
// field is taken.
std::string c_field(std::string_view f) { return std::string(f.substr(0, f.find('\0'))); }

// A relative, normalized name inside the archive, or none when it could leave the folder.
std::optional<fs::path> safe_relative(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  fs::path out;
  // Empty and "." parts vanish, so "./bin//app" becomes "bin/app". A ".." is refused outright,
  // even where it would stay inside the folder. A name with nothing left, such as "./", is refused
  // too, so packages must not carry an entry for their own root.
  for (auto part : split(name, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    out /= std::string(part);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

// Walks the archive in 512-byte blocks: a header, then the entry's data padded to full blocks. On
// an error the files already written stay in dir, and the caller has to remove them.
std::expected<void, std::string> unpack_tar_gz(std::string_view archive, const fs::path& dir) {
  auto tar = gunzip(archive);
  if (!tar) return std::unexpected(tar.error());
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected("cannot create " + dir.string() + ": " + ec.message());
  size_t at = 0;
  while (at + 512 <= tar->size()) {
    std::string_view header(tar->data() + at, 512);
    // A block of zeros marks the end of a tar archive; whatever follows it is ignored.
    if (header.find_first_not_of('\0') == std::string_view::npos) return {};
    auto size = octal_field(header.substr(124, 12));
    if (!size) return std::unexpected("the package holds a malformed entry");
    std::string name = c_field(header.substr(0, 100));
    // Archives with this mark may split a long name in two: prefix "a/b" and name "c" mean
    // "a/b/c". The joined name is what safe_relative must see.
    if (header.substr(257, 5) == "ustar") {
      std::string prefix = c_field(header.substr(345, 155));
      if (!prefix.empty()) name = prefix + "/" + name;
    }
    char type = header[156];
    auto rel = safe_relative(name);
    if (!rel) return std::unexpected("the package holds an entry outside its folder: " + name);
    at += 512;
    // The size field has twelve characters, so the size stays below 2^36 and this sum cannot wrap
    // round. Without the test the write below would read past the buffer.
    if (at + *size > tar->size()) return std::unexpected("the package is truncated");
    fs::path target = dir / *rel;
    if (type == '5') {
      fs::create_directories(target, ec);
      if (ec) return std::unexpected("cannot create " + target.string());
    } else if (type == '0' || type == '\0') {
      fs::create_directories(target.parent_path(), ec);
      if (ec || fs::is_symlink(target.parent_path())) return std::unexpected("cannot create " + target.parent_path().string());
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      out.write(tar->data() + at, static_cast<std::streamsize>(*size));
      if (!out) return std::unexpected("cannot write " + target.string());
      out.close();
      auto mode = octal_field(header.substr(100, 8)).value_or(0644);
      // The mask takes away write access for group and others and the set-user-id kind of bits:
      // 0777 and 04755 both become 0755, and 0664 becomes 0644. An unreadable mode field counts as
      // 0644.
      fs::permissions(target, static_cast<fs::perms>(mode & 0755), ec);
    } else {
      // Links and special files are never unpacked.
      return std::unexpected("the package holds an entry of an unsupported kind: " + name);
    }
    // Rounds up to full blocks: 0 stays 0, 512 stays 512 and 513 becomes 1024.
    at += (*size + 511) / 512 * 512;
  }
  return {};
}

// Builds the new link under a temporary name and renames it over `current`. The rename replaces
// the old link in one step, so `current` points to either the old or the new version and is not
// missing in between.
std::expected<void, std::string> switch_current(const fs::path& root, std::string_view version) {
  std::error_code ec;
  fs::path link = root / "current";
  fs::path fresh = root / ("current.new-" + std::to_string(::getpid()));
  fs::remove(fresh, ec);
  // The link holds just the version's folder name, relative to root, so it stays valid when the
  // whole root is moved.
  fs::create_directory_symlink(fs::path(std::string(version)), fresh, ec);
  if (ec) return std::unexpected("cannot create the link to the new version: " + ec.message());
  fs::rename(fresh, link, ec);
  if (ec) {
    fs::remove(fresh, ec);
    return std::unexpected("cannot switch to the new version");
  }
  return {};
}

// ---- the program's own updater --------------------------------------------------------------

namespace {

struct Body {
  std::string data;
  size_t limit = 0;
  bool too_large = false;
};

// Returning fewer bytes than were handed over makes libcurl abort the transfer. The too_large flag
// lets fetch tell this from an ordinary network failure.
size_t on_data(char* ptr, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  size_t n = size * count;
  if (body->data.size() + n > body->limit) {
    body->too_large = true;
    return 0;
  }
  body->data.append(ptr, n);
  return n;
}

// The network library, loaded at the first update check rather than at every start: it and the
// libraries it brings (TLS, name resolution, authentication) are a large part of what a process
// start spends loading libraries, and nothing but the updater uses it.
struct Curl {
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  // Being variadic, this cannot convert its arguments: numeric options must be passed as long,
  // hence the 1L literals and the casts in fetch.
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;

  // The library, initialised once; none when it cannot be loaded.
  static const Curl* get() {
    // A static local is initialised once, even with several threads calling. A failure is
    // remembered as well: the library is not tried again until the program restarts.
    static const std::optional<Curl> loaded = []() -> std::optional<Curl> {
      Curl c;
      SharedLibrary lib("libcurl.so.4");
      lib.bind(c.global_init, "curl_global_init")
          .bind(c.easy_init, "curl_easy_init")
          .bind(c.easy_setopt, "curl_easy_setopt")
          .bind(c.easy_perform, "curl_easy_perform")
          .bind(c.easy_cleanup, "curl_easy_cleanup")
          .bind(c.easy_strerror, "curl_easy_strerror")
          .bind(c.slist_append, "curl_slist_append")
          .bind(c.slist_free_all, "curl_slist_free_all");
      if (!lib.complete() || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
      return c;
    }();
    return loaded ? &*loaded : nullptr;
  }
};

class HttpsUpdater final : public Updater {
 public:
  explicit HttpsUpdater(HttpsUpdaterOptions options) : o_(std::move(options)) {}

  std::expected<std::optional<Offer>, std::string> check(const std::string& endpoint) override {
    // A manifest may be at most 1 MiB, and the configured time-out covers the whole request.
    auto body = fetch(endpoint, size_t{1} << 20, o_.timeout, false);
    if (!body) return std::unexpected(body.error());
    return read_manifest(*body, o_.running_version, o_.target);
  }

  std::expected<void, std::string> can_install() override {
    // Normalizing works on the text alone, without touching the disk, and keeps a path such as
    // "/opt/../usr/bin/x" from slipping past the prefix test.
    std::string program = o_.program.lexically_normal().string();
    if (program.rfind("/usr/", 0) == 0)
      return std::unexpected(
          "this copy of Quillmere was installed by the system's package manager: update it through the package manager");
    if (o_.install_root.empty()) return std::unexpected("this copy of Quillmere is not in an updatable folder");
    return {};
  }

  // The offer's version comes from the manifest, which carries no signature of its own. It is
  // therefore matched against the signed comment first and only then compared with the running
  // version, so an older package, though properly signed, is not accepted.
  std::expected<std::string, std::string> download_and_verify(const Offer& offer) override {
    if (!starts_with_https(offer.url)) return std::unexpected("the package address is not https");
    // Allows at most 512 MiB and 30 minutes in total, and gives up earlier when the transfer
    // stalls.
    auto package = fetch(offer.url, size_t{512} << 20, std::chrono::minutes(30), true);
    if (!package) return std::unexpected(package.error());
    auto trusted = verify_minisign(*package, offer.signature, o_.public_key_b64);
    if (!trusted) return std::unexpected(trusted.error());
    // The version is part of what was signed: a package signed for another version is refused.
    auto signed_version = trusted_version(*trusted);
    if (!signed_version || *signed_version != offer.version)
      return std::unexpected("the signature names another version than " + offer.version);
    auto offered = parse_semver(offer.version);
    auto running = parse_semver(o_.running_version);
    if (!offered || !running || compare_semver(*offered, *running) <= 0)
      return std::unexpected("the signed version is not newer than the running one");
    return std::move(*package);
  }

  // The package must be what download_and_verify returned for this offer, as the signature is not
  // checked again here. Files are unpacked into a staging folder first, so a half-unpacked version
  // does not appear under its final name.
  std::expected<void, std::string> install(const Offer& offer, const std::string& package) override {
    if (auto r = can_install(); !r) return r;
    auto offered = parse_semver(offer.version);
    auto running = parse_semver(o_.running_version);
    // Besides the order, this guarantees that the version parses. A parsed version holds only
    // letters, digits, dots, dashes and '+', so it forms a single folder name without a slash.
    if (!offered || !running || compare_semver(*offered, *running) <= 0)
      return std::unexpected("the version to install is not newer than the running one");
    std::error_code ec;
    // Staging lies inside the install root so that the later rename stays on one file system; the
    // leading dot and the process id set it apart from version folders and from other processes.
    fs::path staging = o_.install_root / (".staging-" + offer.version + "-" + std::to_string(::getpid()));
    fs::remove_all(staging, ec);
    auto cleanup = [&] { fs::remove_all(staging, ec); };
    if (auto r = unpack_tar_gz(package, staging); !r) {
      cleanup();
      return r;
    }
    fs::path program_name = o_.program.filename();
    // symlink_status does not follow links, so the program must be a real file in the top folder
    // of the package, under the name of the running one.
    if (!fs::is_regular_file(fs::symlink_status(staging / program_name))) {
      cleanup();
      return std::unexpected("the package does not hold the program " + program_name.string());
    }
    fs::path dest = o_.install_root / offer.version;
    // A rename cannot replace a folder that has contents, so one left by an earlier attempt at
    // this version has to go first.
    fs::remove_all(dest, ec);
    fs::rename(staging, dest, ec);
    if (ec) {
      cleanup();
      return std::unexpected("cannot move the new version into place: " + ec.message());
    }
    return switch_current(o_.install_root, offer.version);
  }

  // Starts the program through `current`, so it picks up whatever version install switched to. The
  // exec hook, when set, replaces the real call. The new process gets no command-line arguments,
  // and execv returns only on failure, in which case the old program carries on.
  void restart() override {
    fs::path next = o_.install_root / "current" / o_.program.filename();
    if (o_.exec) {
      o_.exec(next);
      return;
    }
    std::string path = next.string();
    char* argv[] = {path.data(), nullptr};
    ::execv(path.c_str(), argv);
  }

 private:
  std::expected<std::string, std::string> fetch(const std::string& url, size_t limit, std::chrono::milliseconds timeout,
                                                bool stall_only) {
    const Curl* curl = Curl::get();
    CURL* h = curl ? curl->easy_init() : nullptr;
    if (!h) return std::unexpected("the network library is unavailable");
    Body body;
    body.limit = limit;
    char error[CURL_ERROR_SIZE] = {};
    // A header name with nothing after the colon tells libcurl to leave out the Accept header it
    // would add itself. The list must live until the transfer is over.
    curl_slist* headers = curl->slist_append(nullptr, "Accept:");
    curl->easy_setopt(h, CURLOPT_URL, url.c_str());
    curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are followed, but only to https addresses; the caller's check of the first address
    // does not cover where it leads.
    curl->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (o_.ca_file) curl->easy_setopt(h, CURLOPT_CAINFO, o_.ca_file->c_str());
    curl->easy_setopt(h, CURLOPT_USERAGENT, "Quillmere");
    curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Turns HTTP statuses from 400 up into errors; otherwise an error page would be returned as if
    // it were the manifest or the package.
    curl->easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl->easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_data);
    curl->easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o_.timeout.count()));
    if (stall_only) {
      // A download may be long; it fails when nothing arrives for the check's time-out.
      curl->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
      curl->easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
      // libcurl counts in whole seconds here and 0 would switch the stall check off, so 500 ms is
      // raised to 1 second; 1500 ms also gives 1.
      curl->easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<int64_t>(1, o_.timeout.count() / 1000)));
    } else {
      curl->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    }
    CURLcode rc = curl->easy_perform(h);
    curl->slist_free_all(headers);
    curl->easy_cleanup(h);
    // Must be tested before rc: an aborted write also sets rc, and its message would hide the real
    // cause.
    if (body.too_large) return std::unexpected("the answer is larger than allowed");
    if (rc != CURLE_OK) return std::unexpected(error[0] ? std::string(error) : std::string(curl->easy_strerror(rc)));
    return std::move(body.data);
  }

  HttpsUpdaterOptions o_;
};

// The running program, and the folder its versions live in: the program must stand in a folder
// named after a version (or the `current` link to one), beside its siblings.
HttpsUpdaterOptions program_options() {
  HttpsUpdaterOptions o;
  o.public_key_b64 = std::string(config::kUpdatePublicKey);
  o.running_version = std::string(config::kVersion);
  std::error_code ec;
  // The kernel's link names the running file itself. If it cannot be read, program and
  // install_root stay empty and can_install refuses.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return o;
  o.program = exe;
  std::string folder = exe.parent_path().filename().string();
  // For a program at /opt/app/1.2.0/app the folder "1.2.0" parses as a version, so the root
  // becomes /opt/app. With any other folder name the root stays empty and updates cannot be
  // installed.
  if (folder == "current" || parse_semver(folder)) o.install_root = exe.parent_path().parent_path();
  return o;
}

std::mutex g_updater_mutex;
std::unique_ptr<Updater> g_updater;

}  // namespace

std::unique_ptr<Updater> make_https_updater(HttpsUpdaterOptions options) {
  return std::make_unique<HttpsUpdater>(std::move(options));
}

// The mutex covers only the creation and the lookup, not the use of the returned reference. That
// reference stays valid until set_updater replaces the object.
Updater& updater() {
  std::lock_guard lock(g_updater_mutex);
  if (!g_updater) g_updater = make_https_updater(program_options());
  return *g_updater;
}

// Destroys the previous updater, so nobody may still be using a reference from updater(). Passing
// null makes the next updater() call build the default one again.
void set_updater(std::unique_ptr<Updater> replacement) {
  std::lock_guard lock(g_updater_mutex);
  g_updater = std::move(replacement);
}

}  // namespace qm::updates
