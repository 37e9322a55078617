/*
 * Reads, validates and saves the update settings, and records how checks and installations went,
 * all as "updates." entries in the settings store. An endpoint passes through
 * `validate_update_endpoint`, which rebuilds it in one normal form, before it is saved. An
 * installation leaves a pending record that is removed either by `record_failed_install` or by
 * `settle_pending_install`, which compares it with the running version. Most writes are grouped
 * with their audit event in one transaction.
 */
#include "updates/settings.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/config.h"
#include "base/text.h"
#include "storage/records.h"
#include "storage/sqlite.h"

namespace qm::updates {

namespace {

using wire::Out;

// The cast to unsigned matters: `std::tolower` is undefined for the negative values a plain char
// can hold.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// These schemes go on to have their host and port parsed; any other is refused early in
// `validate_update_endpoint`.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// -1 can equal no parsed port, since ports are made of digits only.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

bool is_host_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Path, query and fragment may hold printable ASCII only; anything else is refused rather than
// rewritten, so the stored address is exactly what is requested.
bool is_plain_text(std::string_view s) {
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    // Refuses the space and the control characters below it, DEL, and each byte of a non-ASCII
    // UTF-8 character.
    if (u <= 0x20 || u >= 0x7f) return false;
  }
  return true;
}

AppError invalid() { return invariant("UPDATE_ENDPOINT_INVALID"); }

}  // namespace

Result<Out> load_update_settings(sqlite3* db) {
  auto auto_check = get_setting(db, "updates.auto_check");
  if (!auto_check) return fail(auto_check.error());
  auto endpoint = get_setting(db, "updates.endpoint");
  if (!endpoint) return fail(endpoint.error());
  auto last_checked = get_setting(db, "updates.last_checked_at");
  if (!last_checked) return fail(last_checked.error());
  auto last_result = get_setting(db, "updates.last_result");
  if (!last_result) return fail(last_result.error());
  Out o = Out::object();
  // Only the exact text "1" means on; a setting that was never stored reads as off.
  o["autoCheck"] = *auto_check && **auto_check == "1";
  // A missing or blank endpoint falls back to the built-in one, so the caller always gets an
  // endpoint text.
  o["endpoint"] = *endpoint && !trim_unicode(**endpoint).empty() ? **endpoint : std::string(config::kUpdateEndpoint);
  o["defaultEndpoint"] = std::string(config::kUpdateEndpoint);
  o["lastCheckedAt"] = *last_checked ? Out(**last_checked) : Out(nullptr);
  o["lastResult"] = *last_result ? Out(**last_result) : Out(nullptr);
  return o;
}

Result<Out> read_update_settings_locked(AppState& st) {
  return with_db(st, [](sqlite3* db) { return load_update_settings(db); });
}

// Splits the text into scheme, host, port and tail, checks each and joins them again. With scheme
// "HTTPS", host "Host", port "0443" and tail "?b", the scheme and host are lower-cased, the
// default port is dropped and the tail becomes "/?b".
Result<std::string> validate_update_endpoint(std::string_view text) {
  std::string_view s = trim_unicode(text);
  // Scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  size_t colon = s.find(':');
  // The test for a colon at position 0 comes before `s[0]` is examined; a colon found further on
  // guarantees that this character exists.
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0]))) return fail(invalid());
  for (char c : s.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return fail(invalid());
  std::string scheme = lower(s.substr(0, colon));
  std::string_view rest = s.substr(colon + 1);
  if (!is_special_scheme(scheme)) {
    // Another kind of address ("mailto:", "data:"…): well formed, but not a web address.
    if (!is_plain_text(rest)) return fail(invalid());
    return fail(invariant("UPDATE_ENDPOINT_NOT_HTTPS"));
  }
  // Any number of slashes or backslashes is skipped, even none, so the host is found however the
  // separator was typed.
  size_t slashes = 0;
  while (slashes < rest.size() && (rest[slashes] == '/' || rest[slashes] == '\\')) ++slashes;
  rest.remove_prefix(slashes);
  size_t end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  // A user name or a password in the address is refused: no credential is ever stored.
  if (authority.find('@') != std::string_view::npos) return fail(invalid());
  std::string_view host = authority;
  std::string port;
  // Inside brackets colons belong to the host, so the port is sought only after the closing one:
  // "[a:b]:8443" gives host "[a:b]" and port "8443".
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return fail(invalid());
    for (char c : host.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return fail(invalid());
    std::string_view after = host.substr(close + 1);
    if (!after.empty() && after.front() != ':') return fail(invalid());
    if (!after.empty()) port = std::string(after.substr(1));
    host = host.substr(0, close + 1);
  } else if (size_t p = host.rfind(':'); p != std::string_view::npos) {
    // Split at the last colon. In "a:b:1" the host keeps "a:b" and is refused below because a
    // colon is no host character. A colon with nothing after it counts as no port.
    port = std::string(host.substr(p + 1));
    host = host.substr(0, p);
  }
  if (host.empty()) {
    if (scheme == "file") return fail(invariant("UPDATE_ENDPOINT_NOT_HTTPS"));
    return fail(invalid());
  }
  if (host.front() != '[')
    for (char c : host)
      if (!is_host_char(c)) return fail(invalid());
  if (!port.empty()) {
    // Five digits at most keep `std::stoi` within the range of an int; 99999 gets that far and is
    // refused by the next test.
    if (port.size() > 5) return fail(invalid());
    for (char c : port)
      if (!std::isdigit(static_cast<unsigned char>(c))) return fail(invalid());
    int n = std::stoi(port);
    if (n > 65535) return fail(invalid());
    // Going through the number drops leading zeros: "08443" becomes "8443", and "0443" under https
    // disappears as the default.
    port = n == default_port(scheme) ? std::string() : std::to_string(n);
  }
  std::string path(tail);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!is_plain_text(path)) return fail(invalid());
  // An empty tail, or one starting with "?" or "#", gets the root slash in front.
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  // Tested last, so a malformed http address is reported as invalid and only a well-formed one as
  // not https.
  if (scheme != "https") return fail(invariant("UPDATE_ENDPOINT_NOT_HTTPS"));
  return scheme + "://" + lower(host) + (port.empty() ? "" : ":" + port) + path;
}

// Validation comes before the transaction, so a refused endpoint changes nothing. A blank one
// stores the built-in address itself, and the audit event carries the stored form, not the typed
// one.
Result<Out> save_update_settings(sqlite3* db, bool auto_check, std::string_view endpoint) {
  std::string stored(config::kUpdateEndpoint);
  if (!trim_unicode(endpoint).empty()) {
    auto url = validate_update_endpoint(endpoint);
    if (!url) return fail(url.error());
    stored = *url;
  }
  return sql::in_transaction(db, [&]() -> Result<Out> {
    if (auto r = set_setting(db, "updates.auto_check", auto_check ? "1" : "0"); !r) return fail(r.error());
    if (auto r = set_setting(db, "updates.endpoint", stored); !r) return fail(r.error());
    nlohmann::json details = {{"autoCheck", auto_check}, {"endpoint", stored}};
    if (auto r = insert_audit_event(db, "updates", std::nullopt, "settings_changed", details); !r) return fail(r.error());
    // Read inside the transaction, so the answer already shows the values just written.
    return load_update_settings(db);
  });
}

// The time, the result and the event are written together, so the settings cannot show a check
// that the audit trail lacks.
Status record_check(sqlite3* db, std::string_view endpoint, std::string_view result, std::string_view trigger) {
  return sql::in_transaction(db, [&]() -> Status {
    if (auto r = set_setting(db, "updates.last_checked_at", now_timestamp()); !r) return r;
    if (auto r = set_setting(db, "updates.last_result", result); !r) return r;
    nlohmann::json details = {{"endpoint", endpoint}, {"result", result}, {"trigger", trigger}};
    return insert_audit_event(db, "updates", std::nullopt, "checked", details);
  });
}

Status record_pending_install(AppState& st, std::string_view version) {
  return with_db(st, [&](sqlite3* db) -> Status {
    // "from" is the version running at the time of the attempt; settling reports it as the
    // previous version.
    nlohmann::ordered_json record = {{"at", now_timestamp()}, {"from", std::string(config::kVersion)}, {"version", version}};
    return set_setting(db, "updates.pending_install", record.dump());
  });
}

Status record_failed_install(AppState& st, std::string_view version, std::string_view error) {
  return with_db(st, [&](sqlite3* db) -> Status {
    return sql::in_transaction(db, [&]() -> Status {
      // Removed so that this attempt is not settled, and audited, again later.
      if (auto r = delete_setting(db, "updates.pending_install"); !r) return r;
      nlohmann::json details = {{"error", error}, {"version", version}};
      return insert_audit_event(db, "updates", std::nullopt, "install_failed", details);
    });
  });
}

Status settle_pending_install(sqlite3* db) {
  auto pending = get_setting(db, "updates.pending_install");
  if (!pending) return fail(pending.error());
  if (!*pending) return {};
  // With exceptions turned off, damaged text gives a discarded value. `member` then answers empty
  // strings, and the record is still settled and removed.
  auto j = nlohmann::json::parse(**pending, nullptr, false);
  auto member = [&](const char* key) -> std::string {
    if (j.is_discarded() || !j.is_object()) return {};
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::string version = member("version"), from = member("from");
  std::string running(config::kVersion);
  // For a record from 1.9 to 2.0, running 2.0 gives "installed" and still running 1.9 gives
  // "install_not_completed".
  std::string action = version == running ? "installed" : "install_not_completed";
  nlohmann::json details = {{"previousVersion", from}, {"running", running}, {"version", version}};
  // The event and the removal of the record stand or fall together: a record left behind after
  // its event would be settled, and audited, a second time.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  if (auto r = insert_audit_event(db, "updates", std::nullopt, action, details); !r) return r;
  if (auto r = delete_setting(db, "updates.pending_install"); !r) return r;
  return tx->commit();
}

}  // namespace qm::updates
