// Tenant advances: the part of a lease's payments that no charge took when they were recorded,
// held in "tenant_prepayment" and applied to the lease's charges as they come in, oldest due first.
// An applied part is an allocation of the payment that kept it, marked with the date it was
// applied, with its own entry (the advance pays the receivable).
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qm {

// One part of an advance: the payment that kept it and the amount taken from it.
struct AdvancePart {
  std::string payment_id;
  int64_t amount_minor = 0;
};

// The advance the lease holds: over its confirmed payments, what no allocation has taken, less
// what deposit settlements refunded of it (a refund that a reversal took back as a charge no
// longer counts).
Result<int64_t> lease_advance_held(sqlite3* db, std::string_view lease_id);

// What deposit settlements refunded of each confirmed payment's advance on the lease, by payment
// id: the refunds came out of the oldest advances first. Reads only.
Result<std::map<std::string, int64_t>> advance_refunds_by_payment(sqlite3* db, std::string_view lease_id);

// Up to `wanted` of the lease's advance for the charge `charge_id`, oldest payment first, leaving
// out the payments that already settle that charge. Reads only.
Result<std::vector<AdvancePart>> take_lease_advance(sqlite3* db, std::string_view lease_id,
                                                    std::string_view charge_id, int64_t wanted);

// Stores the parts as allocations applied on `applied_on` and recomputes the charge's status as of
// `as_of`. Inside the caller's transaction.
Status store_advance_parts(sqlite3* db, std::string_view charge_id, const std::vector<AdvancePart>& parts,
                           std::string_view applied_on, std::string_view as_of);

// Applies the advance of each of `lease_ids` (the leases of charges just inserted, each once, in
// the order of the batch) to that lease's open charges, oldest due first, older charges left open
// included: per charge its allocations, one entry (debit "tenant_prepayment", credit
// "tenant_receivable", with the account codes the payment's and the charge's entries used), its
// status, and one audit event. Inside the caller's transaction.
Status apply_lease_advances(sqlite3* db, std::string_view organization_id, const std::vector<std::string>& lease_ids,
                            std::string_view as_of);

// Gives back to the lease's advance what it put on the charge (a charge that a lease end leaves
// without object): per part an append-only return, per day the advance was applied one entry
// dated that day (debit "tenant_receivable", credit "tenant_prepayment"), the charge's status as
// of `as_of`, one audit event. A charge the advance did not pay is left as it is. Inside the
// caller's transaction.
Status give_back_advance(sqlite3* db, std::string_view organization_id, std::string_view charge_id,
                         std::string_view as_of);

}  // namespace qm
