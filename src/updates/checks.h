// The check for a newer version and the installation of the one it found, as the commands run
// them: the pending offer kept in the state's update slot, the records of each step, and no
// database lock held across a network request.
#pragma once
#include <functional>
#include <string_view>

#include "base/error.h"
#include "storage/state.h"
#include "wire/wire.h"

namespace qm::updates {

// Fetches the manifest from the configured endpoint, keeps (or clears) the pending offer and
// records the check with its trigger; answers the offer's `UpdateInfo`, or null when up to date.
// A failed fetch is recorded, then answered as "UPDATE_CHECK_FAILED|<reason>".
Result<wire::Out> check_for_updates(AppState& st, std::string_view trigger);

// Downloads, verifies and installs the pending offer ("UPDATE_NONE_PENDING" without one), with
// its records; after a successful install calls `close_book` and restarts the program.
// Failures of the port are answered as "UPDATE_INSTALL_FAILED|<reason>".
Status install_pending_update(AppState& st, const std::function<void()>& close_book);

}  // namespace qm::updates
