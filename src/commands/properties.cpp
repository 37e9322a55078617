// Properties and their units: the list, creation, the edit of a property and of a unit, archive,
// restore and delete of either, the patrimony figures and the restructuring of a property.
#include "commands/properties.h"

#include "domain/properties.h"
#include "domain/units.h"
#include "storage/sqlite.h"
#include "tenants/restructure.h"

namespace qm {

namespace commands {

// The common last step of cmd_delete_property and cmd_delete_unit, which keeps the two replies in
// one shape. The outcome is taken by value so that it can be moved into `answer`.
Answer respond_delete_outcome(Result<DeleteOutcome> outcome) { return answer(std::move(outcome)); }

Answer cmd_list_properties(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(include_archived, call.flag("includeArchived"));
  return answer(with_db(*state, [&](sqlite3* db) { return load_properties(db, include_archived); }));
}

// The owner is a separate optional argument rather than a field read from `input`.
// create_property_tx gets both inside one transaction, so an error from it undoes the property
// together with anything written for its owner.
Answer cmd_create_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<PropertyInput>("input"));
  QM_TRY(owner_id, call.optional<std::string>("ownerId"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&] { return create_property_tx(db, input, owner_id); });
  }));
}

// Takes a PropertyUpdateInput, not the PropertyInput of creation, so a field added to one type
// does not reach the other command by itself. No transaction is opened here; update_property works
// on the bare connection.
Answer cmd_update_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  QM_TRY(input, call.required<PropertyUpdateInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return update_property(db, property_id, input); }));
}

Answer cmd_delete_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  // The outcome type lets delete_property report more than plain success, so the result goes
  // through respond_delete_outcome with its value intact.
  return respond_delete_outcome(with_db(*state, [&](sqlite3* db) { return delete_property(db, property_id); }));
}

Answer cmd_archive_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  return answer(with_db(*state, [&](sqlite3* db) { return archive_property(db, property_id); }));
}

Answer cmd_unarchive_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  return answer(with_db(*state, [&](sqlite3* db) { return unarchive_property(db, property_id); }));
}

// The property the unit belongs to comes from `propertyId`, outside the input. The `_tx` function
// is called within a transaction opened here, as with the other `_tx` calls in this module.
Answer cmd_create_unit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  QM_TRY(input, call.required<UnitInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&] { return create_unit_tx(db, property_id, input); });
  }));
}

// Shares UnitInput with cmd_create_unit, so a change to that record affects both; only the unit's
// id is given, not its property's.
Answer cmd_update_unit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(unit_id, call.required<std::string>("unitId"));
  QM_TRY(input, call.required<UnitInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return update_unit(db, unit_id, input); }));
}

Answer cmd_delete_unit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(unit_id, call.required<std::string>("unitId"));
  return respond_delete_outcome(with_db(*state, [&](sqlite3* db) { return delete_unit(db, unit_id); }));
}

Answer cmd_archive_unit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(unit_id, call.required<std::string>("unitId"));
  // Archive and restore of a unit are one function told apart by this flag: true archives, and
  // cmd_unarchive_unit passes false. Properties have two separate functions instead.
  return answer(with_db(*state, [&](sqlite3* db) { return set_unit_archived(db, unit_id, true); }));
}

Answer cmd_unarchive_unit(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(unit_id, call.required<std::string>("unitId"));
  return answer(with_db(*state, [&](sqlite3* db) { return set_unit_archived(db, unit_id, false); }));
}

// Patrimony figures have their own input and command, so saving them does not go through
// update_property.
Answer cmd_update_property_patrimony(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(property_id, call.required<std::string>("propertyId"));
  QM_TRY(input, call.required<PatrimonyInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) { return update_patrimony(db, property_id, input); }));
}

Answer cmd_restructure_property(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<RestructureInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    // One transaction spans the whole restructuring, so an error late in restructure_property_tx
    // also undoes its earlier writes.
    return sql::in_transaction(db, [&] { return restructure_property_tx(db, input); });
  }));
}

}  // namespace commands

}  // namespace qm
