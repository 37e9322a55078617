// The members of the wire records declared in documents.h.
#include "wire/records/documents.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

const std::vector<Field<Document>>& Record<Document>::fields() {
  using R = Document;
  // The `std::optional` members are listed with `opt` and the plain ones with `out`, whereas
  // `AuditEvent` lists its optional members with `out` as well. Follow the neighbouring entries of
  // the same table when adding a member.
  static const std::vector<Field<R>> f = {
      out("id", &R::id),
      opt("kind", &R::kind),
      opt("number", &R::number),
      out("label", &R::label),
      out("filePath", &R::file_path),
      opt("sha256", &R::sha256),
      opt("bytes", &R::bytes),
      opt("issuedOn", &R::issued_on),
      out("createdAt", &R::created_at),
      opt("paymentId", &R::payment_id),
      opt("chargeId", &R::charge_id),
      opt("leaseId", &R::lease_id),
      out("reprint", &R::reprint),
  };
  return f;
}

const std::vector<Field<DocumentFilter>>& Record<DocumentFilter>::fields() {
  using R = DocumentFilter;
  // The three identifiers use the same keys as in `Document`; `limit` has no counterpart there.
  static const std::vector<Field<R>> f = {
      opt("paymentId", &R::payment_id),
      opt("chargeId", &R::charge_id),
      opt("leaseId", &R::lease_id),
      opt("limit", &R::limit),
  };
  return f;
}

}  // namespace qm::wire
