// The members of the wire records declared in tenants.h.
#include "wire/records/tenants.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

// The two names are req; the rest are opt over std::optional members. The key also picks the text
// rule in values.cpp: notes may run to 5000 characters with line breaks, the other four fall under
// the name limit of 300.
const std::vector<Field<TenantInput>>& Record<TenantInput>::fields() {
  using R = TenantInput;
  static const std::vector<Field<R>> f = {
      req("lastName", &R::last_name),
      req("firstName", &R::first_name),
      opt("email", &R::email),
      opt("phoneE164", &R::phone_e164),
      opt("notes", &R::notes),
  };
  return f;
}

// Record<Tenant>::fields() walks this list too, so a key added here also becomes a key of a stored
// tenant and must not repeat one of the tenant's own, such as email or notes.
const std::vector<Field<TenantDetails>>& Record<TenantDetails>::fields() {
  using R = TenantDetails;
  static const std::vector<Field<R>> f = {
      opt("profession", &R::profession),
      opt("employer", &R::employer),
      opt("emergencyContactName", &R::emergency_contact_name),
      opt("emergencyContactPhone", &R::emergency_contact_phone),
      opt("emergencyContactRelation", &R::emergency_contact_relation),
      opt("guarantorName", &R::guarantor_name),
      opt("guarantorPhone", &R::guarantor_phone),
      opt("guarantorAddress", &R::guarantor_address),
      opt("idDocumentType", &R::id_document_type),
      opt("idDocumentNumber", &R::id_document_number),
  };
  return f;
}

const std::vector<Field<ImportTenantRow>>& Record<ImportTenantRow>::fields() {
  using R = ImportTenantRow;
  static const std::vector<Field<R>> f = {
      req("line", &R::line),
      req("input", &R::input),
      opt("details", &R::details),
  };
  return f;
}

const std::vector<Field<Tenant>>& Record<Tenant>::fields() {
  using R = Tenant;
  // The detail keys are written through the member holding them, in the order of the details.
  static const std::vector<Field<R>> f = [] {
    std::vector<Field<R>> list = {
        out("id", &R::id),
        out("organizationId", &R::organization_id),
        out("lastName", &R::last_name),
        out("firstName", &R::first_name),
        opt("email", &R::email),
        opt("phoneE164", &R::phone_e164),
        opt("notes", &R::notes),
        out("createdAt", &R::created_at),
        out("updatedAt", &R::updated_at),
        opt("archivedAt", &R::archived_at),
    };
    // Each detail field is wrapped in three functions that take a Tenant and hand its details
    // member to the field's own decode, absent and encode. The field d is captured by copy, so the
    // functions stay usable after the loop has moved on.
    for (const auto& d : Record<TenantDetails>::fields())
      list.push_back({d.key, Presence::Optional, [d](R& r, const Json& j) { return d.decode(r.details, j); },
                      [d](R& r) { d.absent(r.details); }, [d](const R& r) { return d.encode(r.details); }});
    return list;
  }();
  return f;
}

const std::vector<Field<TenantLeaseFact>>& Record<TenantLeaseFact>::fields() {
  using R = TenantLeaseFact;
  static const std::vector<Field<R>> f = {
      out("id", &R::id),
      out("propertyId", &R::property_id),
      out("propertyName", &R::property_name),
      out("unitId", &R::unit_id),
      out("unitLabel", &R::unit_label),
      out("currency", &R::currency),
      out("status", &R::status),
      out("startsOn", &R::starts_on),
      opt("endsOn", &R::ends_on),
      opt("endedAt", &R::ended_at),
      out("monthlyRentMinor", &R::monthly_rent_minor),
      out("securityDepositMinor", &R::security_deposit_minor),
  };
  return f;
}

// leaseId and unitId are opt while propertyId is out: a charge may come without a lease or a unit.
const std::vector<Field<TenantChargeFact>>& Record<TenantChargeFact>::fields() {
  using R = TenantChargeFact;
  static const std::vector<Field<R>> f = {
      out("id", &R::id),
      opt("leaseId", &R::lease_id),
      out("propertyId", &R::property_id),
      opt("unitId", &R::unit_id),
      out("category", &R::category),
      out("description", &R::description),
      out("currency", &R::currency),
      out("amountMinor", &R::amount_minor),
      out("dueDate", &R::due_date),
      opt("periodStart", &R::period_start),
      opt("periodEnd", &R::period_end),
      out("status", &R::status),
  };
  return f;
}

// An allocation marked reversed keeps its amount, so a reader adding up what was paid on a charge
// has to leave it out.
const std::vector<Field<TenantAllocationFact>>& Record<TenantAllocationFact>::fields() {
  using R = TenantAllocationFact;
  static const std::vector<Field<R>> f = {
      out("chargeId", &R::charge_id),
      out("paymentId", &R::payment_id),
      out("receivedOn", &R::received_on),
      out("amountMinor", &R::amount_minor),
      out("reversed", &R::reversed),
  };
  return f;
}

// No currency is written with the three amounts; leaseId leads to the lease entry that holds it.
const std::vector<Field<TenantDepositFact>>& Record<TenantDepositFact>::fields() {
  using R = TenantDepositFact;
  static const std::vector<Field<R>> f = {
      out("leaseId", &R::lease_id),
      out("collectedMinor", &R::collected_minor),
      out("refundedMinor", &R::refunded_minor),
      out("withheldMinor", &R::withheld_minor),
      out("settledOn", &R::settled_on),
  };
  return f;
}

const std::vector<Field<TenantDocumentFact>>& Record<TenantDocumentFact>::fields() {
  using R = TenantDocumentFact;
  static const std::vector<Field<R>> f = {
      out("id", &R::id),
      out("kind", &R::kind),
      opt("number", &R::number),
      out("label", &R::label),
      out("filePath", &R::file_path),
      opt("issuedOn", &R::issued_on),
      out("createdAt", &R::created_at),
      opt("paymentId", &R::payment_id),
      opt("chargeId", &R::charge_id),
  };
  return f;
}

// Charges and allocations are two flat lists here, joined by the reader through the chargeId of an
// allocation and the id of a charge.
const std::vector<Field<TenantFacts>>& Record<TenantFacts>::fields() {
  using R = TenantFacts;
  static const std::vector<Field<R>> f = {
      out("tenantId", &R::tenant_id),
      out("leases", &R::leases),
      out("charges", &R::charges),
      out("allocations", &R::allocations),
      out("depositSettlements", &R::deposit_settlements),
      out("documents", &R::documents),
      out("otherOwnerLeaseCount", &R::other_owner_lease_count),
  };
  return f;
}

// Against TenantChargeFact, this one drops the property, unit, description and period keys and
// adds paidMinor and settledOn, which stand in for the allocations.
const std::vector<Field<TenantChargeSummary>>& Record<TenantChargeSummary>::fields() {
  using R = TenantChargeSummary;
  static const std::vector<Field<R>> f = {
      out("id", &R::id),
      opt("leaseId", &R::lease_id),
      out("category", &R::category),
      out("currency", &R::currency),
      out("amountMinor", &R::amount_minor),
      out("dueDate", &R::due_date),
      out("status", &R::status),
      out("paidMinor", &R::paid_minor),
      opt("settledOn", &R::settled_on),
  };
  return f;
}

// An entry with daysLate 3 and count 2 stands for two rents completed three days after their due
// date; a daysLate of -1 means one day before it.
const std::vector<Field<TenantSettledRents>>& Record<TenantSettledRents>::fields() {
  using R = TenantSettledRents;
  static const std::vector<Field<R>> f = {
      out("daysLate", &R::days_late),
      out("count", &R::count),
  };
  return f;
}

// The keys are those of TenantFacts without allocations and with settledRents added. The charges
// key is shared by both but holds TenantChargeSummary entries here, so one shape does not fit both
// answers.
const std::vector<Field<TenantListFacts>>& Record<TenantListFacts>::fields() {
  using R = TenantListFacts;
  static const std::vector<Field<R>> f = {
      out("tenantId", &R::tenant_id),
      out("leases", &R::leases),
      out("charges", &R::charges),
      out("depositSettlements", &R::deposit_settlements),
      out("documents", &R::documents),
      out("otherOwnerLeaseCount", &R::other_owner_lease_count),
      out("settledRents", &R::settled_rents),
  };
  return f;
}

}  // namespace qm::wire
