// The tenant directory (create, update, delete or archive, list), the personal details of a
// tenant and the tenant facts. Every write runs in one transaction with its audit event.
#include "commands/tenants.h"

#include "storage/sqlite.h"
#include "tenants/facts.h"
#include "tenants/tenants.h"

namespace qm::commands {

namespace {


// The view points into the caller's string, so that string must outlive every use of the result.
// No value stays no value, while an empty text stays a present, empty view; the two are not
// merged.
std::optional<std::string_view> view_of(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

}  // namespace

Answer cmd_create_tenant(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(input, call.required<TenantInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    // The connection comes from with_db and the transaction is opened here, around
    // create_tenant_tx; the update and delete commands below are built the same way.
    return sql::in_transaction(db, [&] { return create_tenant_tx(db, input); });
  }));
}

Answer cmd_update_tenant(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("tenantId"));
  QM_TRY(input, call.required<TenantInput>("input"));
  return answer(with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&] { return update_tenant_tx(db, id, input); });
  }));
}

// Answers with two flags, `deleted` and `archived`, taken from what delete_tenant_tx reports, so
// that the interface can tell which of the two was done.
Answer cmd_delete_tenant(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("tenantId"));
  auto r = with_db(*state, [&](sqlite3* db) {
    return sql::in_transaction(db, [&] { return delete_tenant_tx(db, id); });
  });
  // The object below is built by hand instead of through answer(), so the error has to be turned
  // into its wire form here too.
  if (!r) return std::unexpected(app_error_to_wire(r.error()));
  wire::Out out = wire::Out::object();
  out["deleted"] = r->deleted;
  out["archived"] = r->archived;
  return out;
}

Answer cmd_list_tenants(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(include_archived, call.flag("includeArchived"));
  return answer(with_db(*state, [&](sqlite3* db) { return list_tenants(db, include_archived); }));
}

Answer cmd_update_tenant_details(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("tenantId"));
  QM_TRY(input, call.required<TenantDetails>("input"));
  return answer(with_db(*state, [&](sqlite3* db) -> Result<Tenant> {
    // A failed update returns its error at once, and the tenant is not read.
    if (auto r = sql::in_transaction(db, [&] { return update_tenant_details_tx(db, id, input); }); !r)
      return fail(r.error());
    // Read once in_transaction has returned, on the same connection, so the answer holds the
    // tenant as stored and not the input sent.
    return get_tenant(db, id);
  }));
}

Answer cmd_tenant_facts(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(id, call.required<std::string>("tenantId"));
  QM_TRY(owner, call.optional<std::string>("ownerId"));
  // The view of `owner` stays valid because `owner` lives in this function until with_db has
  // returned.
  return answer(with_db(*state, [&](sqlite3* db) { return tenant_facts(db, id, view_of(owner)); }));
}

Answer cmd_all_tenant_facts(const Call& call) {
  QM_TRY(state, call.state());
  QM_TRY(owner, call.optional<std::string>("ownerId"));
  QM_TRY(due_by, call.optional<std::string>("settledRentsDueBy"));
  // Both filters are optional, and one left out reaches all_tenant_facts as no value.
  auto facts = with_db(*state, [&](sqlite3* db) { return all_tenant_facts(db, view_of(owner), view_of(due_by)); });
  if (!facts) return std::unexpected(app_error_to_wire(facts.error()));
  // The facts of every tenant are tens of thousands of records: written straight as text.
  std::string text;
  wire::write(*facts, text);
  // The finished text is moved into the answer, which avoids a second copy of a large string.
  return wire::prewritten(std::move(text));
}

}  // namespace qm::commands
