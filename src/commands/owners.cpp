// Owner records (create, update, archive, restore, list), the ownership periods of a property and
// its change of owner, management mandates and owner movements. Every write runs in one
// transaction with its audit event.
#include "commands/owners.h"

#include "domain/owners.h"
#include "domain/ownership.h"
#include "owners/closings.h"
#include "owners/mandates.h"
#include "owners/movements.h"
#include "owners/reassignment.h"
#include "owners/statements.h"
#include "storage/sqlite.h"

namespace qm::commands {

// The transaction is opened inside the with_db callback, so it begins and ends while the
// connection is held. The lambda's result, record or error, travels back through both wrappers to
// `answer`.
Answer cmd_create_owner(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<OwnerInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return insert_owner(db, input); }); }));
}

// The id travels beside the input, not inside it. Unlike cmd_create_owner, this opens no
// transaction: update_owner receives the bare connection, and grouping its statements is up to
// that function.
Answer cmd_update_owner(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("id"));
  QM_TRY(input, call.required<OwnerInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return update_owner(db, id, input); }));
}

// Not symmetrical with cmd_unarchive_owner, which wraps its call in a transaction; here
// archive_owner is called on the bare connection.
Answer cmd_archive_owner(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("id"));
  return answer(with_db(*state, [&](sqlite3* db) { return archive_owner(db, id); }));
}

Answer cmd_property_ownerships(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_property_ownerships(db, property_id); }));
}

// The end date goes to end_mandate as the text received; it is not parsed at this level.
Answer cmd_end_mandate(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("id"));
  QM_TRY(ends_on, call.required<std::string>("endsOn"));
  return answer(with_db(*state, [&](sqlite3* db) { return end_mandate(db, id, ends_on); }));
}

Answer cmd_list_owners(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(include_archived, call.flag("includeArchived"));
  return answer(with_db(*state, [&](sqlite3* db) { return query_owners(db, include_archived); }));
}

// unarchive_owner runs inside a transaction opened here, so an error it returns undoes what it had
// written.
Answer cmd_unarchive_owner(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("id"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return unarchive_owner(db, id); }); }));
}

// Takes loose arguments where cmd_assign_property_owner takes one AssignInput, because the owner
// and the date may both still be undecided when a preview is asked for.
Answer cmd_reassignment_preview(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  QM_TRY(owner_id, call.optional<std::string>("ownerId"));
  QM_TRY(from, call.optional<std::string>("from"));
  return answer(with_db(*state, [&](sqlite3* db) {
    std::optional<std::string> date;
    // A blank date counts as none: "  " leaves `date` empty, while " 2024-03-01 " is passed on as
    // "2024-03-01". The trimmed text is copied into a string that `date` owns.
    if (from && !trim_unicode(*from).empty()) date = std::string(trim_unicode(*from));
    return compute_reassignment_preview(db, property_id, owner_id, date);
  }));
}

// Everything assign_property_owner writes stands or falls together, since its whole run is one
// transaction.
Answer cmd_assign_property_owner(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<AssignInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return assign_property_owner(db, input); }); }));
}

Answer cmd_create_mandate(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<MandateInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return create_mandate(db, input); }); }));
}

Answer cmd_list_mandates(const Call& call) {
  QM_TRY(state, call.state());
  // Optional, so the call is valid without an owner; query_mandates then receives an empty
  // optional. cmd_list_owner_movements, by contrast, fails without its ownerId.
  QM_TRY(owner_id, call.optional<std::string>("ownerId"));
  return answer(with_db(*state, [&](sqlite3* db) { return query_mandates(db, owner_id); }));
}

// The movement and whatever record_owner_movement writes along with it share one transaction, so
// an error from it leaves no partial movement behind.
Answer cmd_record_owner_movement(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<OwnerMovementInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return record_owner_movement(db, input); }); }));
}

Answer cmd_list_owner_movements(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(owner_id, call.required<std::string>("ownerId"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_owner_movements(db, owner_id); }));
}

// All four arguments are required, so a statement is built for one owner, one currency and one
// period at a time. Both period bounds are passed on as text; their order is not compared here.
Answer cmd_owner_statement_data(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(owner_id, call.required<std::string>("ownerId"));
  QM_TRY(currency, call.required<std::string>("currency"));
  QM_TRY(period_start, call.required<std::string>("periodStart"));
  QM_TRY(period_end, call.required<std::string>("periodEnd"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return build_owner_statement_data(db, owner_id, currency, period_start, period_end);
  }));
}

Answer cmd_list_owner_closings(const Call& call) {
  QM_TRY(state, call.state());
  // As in cmd_list_mandates, leaving the owner out is allowed and is passed on as an empty
  // optional.
  QM_TRY(owner_id, call.optional<std::string>("ownerId"));
  return answer(with_db(*state, [&](sqlite3* db) { return load_owner_closings(db, owner_id); }));
}

// Closing and cancelling a closing each run in a transaction of their own, so an error part way
// through undoes that step alone.
Answer cmd_close_owner_period(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<CloseInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return close_owner_period(db, input); }); }));
}

// Looks expenses up by the id of a closing, not by owner and period as the statement does.
Answer cmd_closing_expenses(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(closing_id, call.required<std::string>("closingId"));
  return answer(with_db(*state, [&](sqlite3* db) { return closing_expenses(db, closing_id); }));
}

Answer cmd_cancel_owner_closing(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<CancelClosingInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return sql::in_transaction(db, [&] { return cancel_owner_closing(db, input); }); }));
}

}  // namespace qm::commands
