// The members of the wire records declared in audit.h.
#include "wire/records/audit.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

const std::vector<Field<AuditFilter>>& Record<AuditFilter>::fields() {
  using R = AuditFilter;
  // Built on the first call and shared by later ones; the language guarantees a single
  // construction even when several threads arrive together.
  static const std::vector<Field<R>> f = {
      opt("entityType", &R::entity_type), opt("from", &R::from),     opt("to", &R::to),
      opt("offset", &R::offset),          opt("limit", &R::limit),
  };
  return f;
}

const std::vector<Field<AuditEvent>>& Record<AuditEvent>::fields() {
  using R = AuditEvent;
  // Key and member are tied only by the pointer beside the key. Swapping `&R::action` and
  // `&R::actor`, both plain strings, would still compile.
  static const std::vector<Field<R>> f = {
      out("id", &R::id),
      out("entityType", &R::entity_type),
      out("entityId", &R::entity_id),
      out("action", &R::action),
      out("actor", &R::actor),
      out("occurredAt", &R::occurred_at),
      out("detailsJson", &R::details_json),
      out("entityCurrency", &R::entity_currency),
      out("entityLabel", &R::entity_label),
  };
  return f;
}

const std::vector<Field<AuditPage>>& Record<AuditPage>::fields() {
  using R = AuditPage;
  // The elements of `events` are records themselves, with their own keys in the table above, while
  // `entityTypes` is a list of bare strings.
  static const std::vector<Field<R>> f = {
      out("events", &R::events),
      out("total", &R::total),
      out("entityTypes", &R::entity_types),
  };
  return f;
}

}  // namespace qm::wire
