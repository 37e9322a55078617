// Saving the organization, choosing its usage profile, and its three images.
#include "commands/organization.h"

#include "domain/images.h"
#include "domain/organization.h"

namespace qm::commands {

Answer cmd_save_organization(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<OrganizationInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    // The zone is noted from the saved record rather than from the input, and inside the with_db
    // callback. A failed save leaves the noted zone alone, and its error is returned unchanged.
    auto saved = save_organization(db, input);
    // Today's date follows the new zone at once, without asking the database.
    if (saved) note_time_zone(*state, saved->time_zone);
    return saved;
  }));
}

Answer cmd_set_usage_profile(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<ProfileInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return set_usage_profile(db, input); }));
}

Answer cmd_set_organization_image(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(kind, call.required<std::string>("kind"));
  // An absent path is no error here: it reaches set_organization_image as an empty optional, and
  // what that means is decided there.
  QM_TRY(source, call.optional<std::string>("sourcePath"));
  return answer(
      with_db(*state, [&](sqlite3* db) { return set_organization_image(db, state->data_dir, kind, source); }));
}

// Uses the same `kind` argument and data directory as cmd_set_organization_image, so a change to
// how either is passed concerns both commands.
Answer cmd_read_organization_image(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(kind, call.required<std::string>("kind"));
  return answer(with_db(*state, [&](sqlite3* db) { return read_organization_image(db, state->data_dir, kind); }));
}

}  // namespace qm::commands
