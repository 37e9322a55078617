// The settings of the update check, the validation of the manifest address, and the records the
// check and the installation leave in the settings and the audit log.
#pragma once
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "storage/state.h"
#include "wire/wire.h"

namespace qm::updates {

// `UpdateSettings` as the commands answer it (autoCheck, endpoint, defaultEndpoint,
// lastCheckedAt, lastResult); the reads happen in that order, the first error ends it.
Result<wire::Out> load_update_settings(sqlite3* db);

// The same under the state's read lock and the connection mutex, both released afterwards.
Result<wire::Out> read_update_settings_locked(AppState& st);

// The manifest address in its normalized form (scheme and host in lower case, the default port
// dropped, a bare host given the path "/"), or the invariant "UPDATE_ENDPOINT_INVALID" (no URL,
// or one carrying a user name or a password) or "UPDATE_ENDPOINT_NOT_HTTPS".
Result<std::string> validate_update_endpoint(std::string_view text);

// Stores the start-up check flag and the endpoint (blank: the built-in default), with its
// "settings_changed" event, in one transaction; answers the settings as stored.
Result<wire::Out> save_update_settings(sqlite3* db, bool auto_check, std::string_view endpoint);

// Records one check (time, result text, "checked" event) in one transaction.
Status record_check(sqlite3* db, std::string_view endpoint, std::string_view result, std::string_view trigger);

// Notes the version being installed in `updates.pending_install`, under the locks.
Status record_pending_install(AppState& st, std::string_view version);

// Removes the pending record and appends "install_failed", in one transaction, under the locks.
Status record_failed_install(AppState& st, std::string_view version, std::string_view error);

// Settles an installation left pending by the previous run, once: "installed" when the running
// version is the one installed, else "install_not_completed", with the record removed in the
// same transaction as its event. Nothing without a record.
Status settle_pending_install(sqlite3* db);

}  // namespace qm::updates
