#include "commands/updates.h"

#include "app/opening.h"
#include "storage/records.h"
#include "updates/settings.h"
#include "updates/updater.h"

namespace qm::commands {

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

Answer answer_out(Result<Out> r) {
  if (!r) return std::unexpected(app_error_to_wire(r.error()));
  return std::move(*r);
}

AppError install_failed(std::string_view text) { return invariant("UPDATE_INSTALL_FAILED|" + std::string(text)); }

}  // namespace

Answer cmd_update_settings(const Call& call) {
  QM_TRY(state, call.state());
  return answer_out(updates::read_update_settings_locked(*state));
}

Answer cmd_set_update_settings(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(auto_check, call.required<bool>("autoCheck"));
  QM_TRY(endpoint, call.required<std::string>("endpoint"));
  return answer_out(with_db(*state, [&](sqlite3* db) { return updates::save_update_settings(db, auto_check, endpoint); }));
}

Answer cmd_check_for_updates(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(trigger_arg, call.optional<std::string>("trigger"));
  std::string trigger = trigger_arg.value_or("manual");
  auto run = [&]() -> Result<Out> {
    auto settings = updates::read_update_settings_locked(*state);
    if (!settings) return fail(settings.error());
    auto endpoint = updates::validate_update_endpoint((*settings)["endpoint"].get<std::string>());
    if (!endpoint) return fail(endpoint.error());
    // No database lock is held across the network request.
    auto outcome = updates::updater().check(*endpoint);
    std::string result;
    Out answer_value(nullptr);
    if (!outcome) {
      result = "error:" + outcome.error();
    } else if (!*outcome) {
      if (auto r = with_slot(*state, [](auto& slot) { slot.reset(); }); !r) return fail(r.error());
      result = "up_to_date";
    } else {
      const updates::Offer& offer = **outcome;
      if (auto r = with_slot(*state, [&](auto& slot) { slot = updates::offer_to_json(offer); }); !r) return fail(r.error());
      result = "available:" + offer.version;
      answer_value = updates::update_info(offer);
    }
    auto recorded = with_db(*state, [&](sqlite3* db) { return updates::record_check(db, *endpoint, result, trigger); });
    if (!recorded) return fail(recorded.error());
    if (!outcome) return fail(invariant("UPDATE_CHECK_FAILED|" + outcome.error()));
    return answer_value;
  };
  return answer_out(run());
}

Answer cmd_install_update(const Call& call) {
  QM_TRY(state, call.state());
  auto run = [&]() -> Status {
    std::optional<updates::Offer> offer;
    if (auto r = with_slot(*state, [&](auto& slot) { if (slot) offer = updates::offer_from_json(*slot); }); !r) return r;
    if (!offer) return fail(invariant("UPDATE_NONE_PENDING"));
    auto& port = updates::updater();
    // A copy the system's package manager looks after is refused before anything is fetched.
    if (auto r = port.can_install(); !r) return fail(install_failed(r.error()));
    auto started = with_db(*state, [&](sqlite3* db) {
      return insert_audit_event(db, "updates", std::nullopt, "install_started",
                                {{"url", offer->url}, {"version", offer->version}});
    });
    if (!started) return started;
    auto package = port.download_and_verify(*offer);
    if (!package) {
      (void)updates::record_failed_install(*state, offer->version, package.error());
      return fail(install_failed(package.error()));
    }
    if (auto r = updates::record_pending_install(*state, offer->version); !r) return r;
    if (auto r = port.install(*offer, *package); !r) {
      (void)updates::record_failed_install(*state, offer->version, r.error());
      return fail(install_failed(r.error()));
    }
    (void)close_database(*state);
    port.restart();
    return {};
  };
  return answer(run());
}

}  // namespace qm::commands
