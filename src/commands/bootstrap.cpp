// The start-up payload: everything the application frame needs to choose its first screen, and
// the one-time settlement of an update installation left pending.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/config.h"
#include "base/embedded.h"
#include "base/text.h"
#include "commands/bootstrap.h"
#include "domain/common.h"
#include "domain/properties.h"
#include "geography/reference.h"
#include "security/status.h"
#include "storage/records.h"
#include "storage/sqlite.h"
#include "updates/settings.h"

namespace qm::commands {

namespace {

using nlohmann::json;
using Out = wire::Out;

}  // namespace

Answer cmd_bootstrap(const Call& call) {
  QM_TRY(state, call.state());
  // Read before the slot: a check that ends in between is then seen as still running (the page
  // asks again), never as a locked database.
  auto notice = startup_notice_json(*state);
  auto security = load_security_status(*state);
  if (!security) return std::unexpected(app_error_to_wire(security.error()));

  Out payload = Out::object();
  payload["organization"] = nullptr;
  payload["databasePath"] = path_text(state->db_path);
  payload["appVersion"] = std::string(config::kVersion);
  payload["today"] = today_in_time_zone(std::nullopt);
  payload["geoDatasetVersion"] = qm::geo_dataset_version();
  payload["startupNotice"] = std::move(notice);
  payload["security"] = wire::encode(*security);
  payload["updates"] = nullptr;
  payload["structureIssues"] = Out::array();
  payload["platform"] = "linux";
  payload["geoNotice"] = nullptr;
  if (security->locked) return payload;

  auto filled = with_db(*state, [&](sqlite3* db) -> Status {
    if (auto r = updates::settle_pending_install(db); !r) return r;
    auto org = load_organization(db);
    if (!org) return fail(org.error());
    if (*org) payload["organization"] = wire::encode(**org);
    auto updates = updates::load_update_settings(db);
    if (!updates) return fail(updates.error());
    payload["updates"] = std::move(*updates);
    payload["today"] = today_for_organization(db);
    auto issues = property_structure_issues(db);
    if (!issues) return fail(issues.error());
    payload["structureIssues"] = wire::encode(*issues);
    auto notice = qm::read_geo_notice(db);
    if (!notice) return fail(notice.error());
    payload["geoNotice"] = wire::encode(*notice);
    return {};
  });
  if (!filled) return std::unexpected(app_error_to_wire(filled.error()));
  return payload;
}

}  // namespace qm::commands
