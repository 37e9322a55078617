// Form drafts: save, read, list, delete one, clear all. Arguments are decoded before the
// database is touched; the key and payload rules are checked under the connection mutex, so with
// no database open every call answers "LOCKED".
#include "commands/drafts.h"

#include "drafts/drafts.h"
#include "storage/sqlite.h"

namespace qm::commands {

Answer cmd_save_form_draft(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(key, call.required<std::string>("key"));
  QM_TRY(payload, call.required<std::string>("payload"));
  QM_TRY(label, call.optional<std::string>("label"));
  return answer(with_db(*state, [&](sqlite3* db) { return save_form_draft(db, key, payload, label); }));
}

Answer cmd_get_form_draft(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(key, call.required<std::string>("key"));
  return answer(with_db(*state, [&](sqlite3* db) { return find_form_draft(db, key); }));
}

Answer cmd_list_form_drafts(const Call& call) {
  QM_TRY(state, call.state());
  return answer(with_db(*state, [&](sqlite3* db) { return list_form_drafts(db); }));
}

Answer cmd_delete_form_draft(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(key, call.required<std::string>("key"));
  return answer(with_db(*state, [&](sqlite3* db) { return delete_form_draft(db, key); }));
}

Answer cmd_clear_form_drafts(const Call& call) {
  QM_TRY(state, call.state());
  // The deletion and its audit event stand or fall together.
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return clear_form_drafts(db); }); }));
}

}  // namespace qm::commands
