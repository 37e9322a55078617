#include "domain/common.h"

#include "base/civil_date.h"
#include "domain/country_code.h"
#include "base/text.h"

#include <date/tz.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <pthread.h>
#include <sched.h>

#include "base/embedded.h"
#include "storage/query.h"
#include "storage/sqlite.h"

namespace qm {

namespace {

std::string local_machine_date() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return out;
}

const date::time_zone* find_zone(std::string_view name) {
  // "localtime" is the system's link to its own setting, not a zone of the database.
  if (name.empty() || name == "localtime") return nullptr;
  try {
    return date::locate_zone(std::string(name));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// ---- dates ---------------------------------------------------------------------------------

Result<CivilDate> parse_date_field(std::string_view value, std::string_view field) {
  if (auto d = parse_civil_date(value)) return *d;
  return fail(invariant("INVALID_DATE:" + std::string(field)));
}

std::string date_text(const CivilDate& d) { return civil_date_text(d); }

Result<std::string> canonical_date_field(std::string_view value, std::string_view field) {
  auto d = parse_date_field(value, field);
  if (!d) return fail(d.error());
  return date_text(*d);
}

// ---- country and currency codes ------------------------------------------------------------

std::optional<std::string> country_code_form(std::string_view code) {
  if (code.size() != 2) return std::nullopt;
  std::string out(code);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c < 'A' || c > 'Z') return std::nullopt;
  }
  return out;
}

Status check_currency_format(std::string_view code) {
  bool ok = code.size() == 3;
  for (char c : code) ok = ok && c >= 'A' && c <= 'Z';
  if (!ok) return fail(invariant("invalid currency code '" + std::string(code) + "'"));
  return {};
}

std::expected<std::vector<std::string>, std::string> parse_iso_4217_codes(std::string_view source) {
  auto start = source.find("ISO_4217_CODES");
  if (start == std::string_view::npos) return std::unexpected("liste ISO 4217");
  auto end = source.find("];", start);
  if (end == std::string_view::npos) return std::unexpected("fin de la liste ISO 4217");
  std::string_view block = source.substr(start, end - start);
  std::vector<std::string> codes;
  size_t piece = 0, from = 0;
  while (true) {
    auto quote = block.find('\'', from);
    std::string_view text = block.substr(from, quote == std::string_view::npos ? std::string_view::npos : quote - from);
    if (piece % 2 == 1 && text.size() == 3) codes.emplace_back(text);
    if (quote == std::string_view::npos) break;
    from = quote + 1;
    ++piece;
  }
  return codes;
}

const std::vector<std::string>& iso_4217_codes() {
  static const std::vector<std::string> codes = [] {
    auto text = embedded::text_resource("ui/vodedud-core/iso4217.ts");
    auto parsed = parse_iso_4217_codes(text ? *text : std::string_view());
    if (!parsed) {
      std::fprintf(stderr, "%s\n", parsed.error().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return codes;
}

Status validate_currency(std::string_view code) {
  if (auto r = check_currency_format(code); !r) return r;
  for (const auto& c : iso_4217_codes())
    if (c == code) return {};
  return fail(invariant("CURRENCY_NOT_ISO:" + std::string(code)));
}

// ---- scope ---------------------------------------------------------------------------------

Status check_scope(sqlite3* db, std::string_view property_id, std::optional<std::string_view> unit_id,
                   std::optional<std::string_view> lease_id) {
  if (unit_id) {
    auto row = sql::one<std::string>(db, "SELECT property_id FROM property_units WHERE id = ?1", *unit_id);
    if (!row) return fail(row.error());
    if (!*row) return fail(AppError::not_found("unit"));
    if (**row != property_id) return fail(invariant("UNIT_NOT_IN_PROPERTY"));
  }
  if (lease_id) {
    auto row = sql::one<std::string, std::string>(
        db, "SELECT l.unit_id, u.property_id FROM leases l JOIN property_units u ON u.id = l.unit_id WHERE l.id = ?1",
        *lease_id);
    if (!row) return fail(row.error());
    if (!*row) return fail(AppError::not_found("lease"));
    const auto& [lease_unit, lease_property] = **row;
    if (lease_property != property_id) return fail(invariant("LEASE_NOT_IN_PROPERTY"));
    if (unit_id && lease_unit != *unit_id) return fail(invariant("LEASE_NOT_ON_UNIT"));
  }
  return {};
}

// ---- today ---------------------------------------------------------------------------------

std::optional<std::string> organization_time_zone(sqlite3* db) {
  auto zone =
      sql::one<std::optional<std::string>>(db, "SELECT time_zone FROM organizations ORDER BY created_at LIMIT 1");
  if (!zone || !*zone) return std::nullopt;
  return std::move(**zone);
}

bool is_known_time_zone(std::string_view name) { return find_zone(name) != nullptr; }

const date::time_zone* find_time_zone(std::string_view name) { return find_zone(name); }

namespace {
void* load_time_zones(void*) {
  try {
    (void)date::get_tzdb();
  } catch (...) {
    // No readable database: each lookup tries again and finds no zone, as without this.
  }
  return nullptr;
}

// The thread that reads the time-zone database, joined when the process ends (exit runs this
// destructor): a thread still reading while the library's own statics are torn down could touch
// what is gone. The read takes milliseconds, so the wait, if any, is short.
struct TimeZoneLoader {
  pthread_t thread{};
  bool started = false;
  ~TimeZoneLoader() {
    if (started) pthread_join(thread, nullptr);
  }
  void start() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;
    // A new thread is often placed on its creator's core, where the two then take turns: the
    // opening of the file would wait for the read it was meant to overlap. Off the creator's core
    // when there is another to run on (only a preference: nothing depends on where it runs).
    cpu_set_t others;
    CPU_ZERO(&others);
    const int here = sched_getcpu();
    if (sched_getaffinity(0, sizeof others, &others) == 0 && here >= 0 && here < CPU_SETSIZE &&
        CPU_ISSET(here, &others) && CPU_COUNT(&others) > 1) {
      CPU_CLR(here, &others);
      (void)pthread_attr_setaffinity_np(&attr, sizeof others, &others);
    }
    // No thread to be had: the first lookup reads the database itself.
    started = pthread_create(&thread, &attr, load_time_zones, nullptr) == 0;
    pthread_attr_destroy(&attr);
  }
};
}  // namespace

void start_loading_time_zones() {
  static std::once_flag once;
  std::call_once(once, [] {
    static TimeZoneLoader loader;
    loader.start();
  });
}

std::string today_in_time_zone(const std::optional<std::string>& zone) {
  if (zone) {
    if (const date::time_zone* tz = find_zone(trim_unicode(*zone))) {
      try {
        auto local = tz->to_local(std::chrono::system_clock::now());
        return date_text(CivilDate{date::floor<date::days>(local)});
      } catch (...) {
        // A zone file that cannot be read: the machine's own date.
      }
    }
  }
  return local_machine_date();
}

std::string today_for_organization(sqlite3* db) { return today_in_time_zone(organization_time_zone(db)); }

// ---- organization --------------------------------------------------------------------------

Result<std::optional<Organization>> load_organization(sqlite3* db) {
  auto row = sql::first(db, "SELECT * FROM organizations ORDER BY created_at LIMIT 1",
                        [](const sql::Statement& st) { return read_organization_row(st.get()); });
  if (!row) return fail(row.error());
  if (!*row) return std::optional<Organization>{};
  auto& org = **row;
  if (!org) return fail(org.error());
  return std::optional<Organization>(std::move(*org));
}

Result<Organization> require_organization(sqlite3* db) {
  auto org = load_organization(db);
  if (!org) return fail(org.error());
  if (!*org) return fail(AppError::not_found("organization"));
  return std::move(**org);
}

Status require_manager_profile(std::string_view usage_profile) {
  if (usage_profile == "manager") return {};
  return fail(invariant("PROFILE_MANAGER_REQUIRED"));
}

}  // namespace qm
