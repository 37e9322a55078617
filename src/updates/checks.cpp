/*
 * Looks for a newer version and installs it through the port that `updater()` returns. The two
 * operations meet in the pending-update slot of `AppState`, which holds the offer as JSON under
 * its own mutex: a check fills or clears it, an installation copies the offer out and works on the
 * copy. Database records are written in separate short calls between the slow steps.
 */
#include "updates/checks.h"

#include <mutex>
#include <optional>
#include <string>

#include "storage/records.h"
#include "updates/settings.h"
#include "updates/updater.h"

namespace qm::updates {

namespace {

using wire::Out;

// Runs `work` on the pending-update slot under its mutex; "INTERNAL:lock" when poisoned.
template <class F>
Status with_slot(AppState& st, F&& work) {
  if (st.update_poisoned) return fail(AppError::poisoned());
  std::lock_guard lock(st.update_lock);
  work(st.pending_update);
  return {};
}

AppError install_failed(std::string_view text) { return invariant("UPDATE_INSTALL_FAILED|" + std::string(text)); }

}  // namespace

Result<Out> check_for_updates(AppState& st, std::string_view trigger) {
  auto settings = read_update_settings_locked(st);
  if (!settings) return fail(settings.error());
  auto endpoint = validate_update_endpoint((*settings)["endpoint"].get<std::string>());
  if (!endpoint) return fail(endpoint.error());
  // No database lock is held across the network request.
  auto outcome = updater().check(*endpoint);
  std::string result;
  Out answer_value(nullptr);
  // Three outcomes: an error, no offer, or an offer. An error leaves the slot alone, so an offer
  // found earlier can still be installed.
  if (!outcome) {
    result = "error:" + outcome.error();
  } else if (!*outcome) {
    if (auto r = with_slot(st, [](auto& slot) { slot.reset(); }); !r) return fail(r.error());
    result = "up_to_date";
  } else {
    const Offer& offer = **outcome;
    if (auto r = with_slot(st, [&](auto& slot) { slot = offer_to_json(offer); }); !r) return fail(r.error());
    result = "available:" + offer.version;
    answer_value = update_info(offer);
  }
  // Recorded before the fetch error is answered, so failed checks leave a trace too.
  auto recorded = with_db(st, [&](sqlite3* db) { return record_check(db, *endpoint, result, trigger); });
  if (!recorded) return fail(recorded.error());
  if (!outcome) return fail(invariant("UPDATE_CHECK_FAILED|" + outcome.error()));
  return answer_value;
}

Status install_pending_update(AppState& st, const std::function<void()>& close_book) {
  std::optional<Offer> offer;
  if (auto r = with_slot(st, [&](auto& slot) { if (slot) offer = offer_from_json(*slot); }); !r) return r;
  if (!offer) return fail(invariant("UPDATE_NONE_PENDING"));
  auto& port = updater();
  // A copy the system's package manager looks after is refused before anything is fetched.
  if (auto r = port.can_install(); !r) return fail(install_failed(r.error()));
  auto started = with_db(st, [&](sqlite3* db) {
    return insert_audit_event(db, "updates", std::nullopt, "install_started",
                              {{"url", offer->url}, {"version", offer->version}});
  });
  if (!started) return started;
  auto package = port.download_and_verify(*offer);
  // The result of recording the failure is dropped, so the caller sees the download error itself.
  if (!package) {
    (void)record_failed_install(st, offer->version, package.error());
    return fail(install_failed(package.error()));
  }
  // Written before the installation starts, so that `settle_pending_install` can later compare the
  // intended version with the running one. A failed installation removes it again.
  if (auto r = record_pending_install(st, offer->version); !r) return r;
  if (auto r = port.install(*offer, *package); !r) {
    (void)record_failed_install(st, offer->version, r.error());
    return fail(install_failed(r.error()));
  }
  close_book();
  port.restart();
  return {};
}

}  // namespace qm::updates
