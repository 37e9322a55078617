// The end of a lease and its cancellation: which charges each leaves without object, their
// cancellation with the reversal entries the interface built, and the lease and unit updates.
// Every operation here runs inside the caller's transaction and neither commits nor rolls back.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "receivables/charges.h"
#include "wire/records/leases.h"
#include "wire/wire.h"

namespace qm {

// What an end at a date would cancel and what would stay due.
struct LeaseEndPreview {
  std::vector<Charge> charges_to_cancel;
  std::vector<Charge> charges_kept;
  int64_t deposit_collected_minor = 0;
  int64_t deposit_settled_minor = 0;
};

// The lease's open charges with nothing paid that an end on `ended_on` leaves without object:
// every deposit charge, and the charges of a period starting after the end date; by due date.
Result<std::vector<Charge>> charges_to_cancel_at_end(sqlite3* db, std::string_view lease_id,
                                                     std::string_view ended_on);
// Every open charge of the lease ("due", "partially_paid", "overdue"), paid or not, by due date.
Result<std::vector<Charge>> open_lease_charges(sqlite3* db, std::string_view lease_id);

// Cancels `charges` with the reversal entries of `cancellations`, which must name each of them
// exactly once and nothing else ("CHARGE_CANCELLATIONS_MISMATCH", before anything is written).
// Each entry must be in its charge's currency and release the whole receivable; it is posted as
// a "charge_cancellation" of that charge.
Status apply_charge_cancellations(sqlite3* db, std::string_view organization_id, const std::vector<Charge>& charges,
                                  const std::vector<ChargeCancellation>& cancellations,
                                  std::string_view cancelled_on, std::string_view reason);

// Decodes an end request: an object, or an array [leaseId, endedOn, cancellations?].
Result<EndLeaseInput> read_end_lease_input(const wire::Json& value);

// The preview of an end on `ended_on`, whatever the lease's status.
Result<LeaseEndPreview> lease_end_preview(sqlite3* db, std::string_view lease_id, std::string_view ended_on);

// Ends an active lease: cancels what the end leaves without object, marks the lease "ended",
// frees its unit, records the audit event and answers the lease as stored.
Result<Lease> end_lease_tx(sqlite3* db, EndLeaseInput input);

// Cancels a lease without history: its open charges, its status, its notes and, for an active
// lease, its unit; answers the lease as stored.
Result<Lease> cancel_lease_tx(sqlite3* db, const CancelLeaseInput& input);

}  // namespace qm

namespace qm::wire {

template <>
struct Record<LeaseEndPreview> {
  static constexpr std::string_view name = "LeaseEndPreview";
  static const std::vector<Field<LeaseEndPreview>>& fields() {
    using R = LeaseEndPreview;
    static const std::vector<Field<R>> f = {
        out("chargesToCancel", &R::charges_to_cancel),
        out("chargesKept", &R::charges_kept),
        out("depositCollectedMinor", &R::deposit_collected_minor),
        out("depositSettledMinor", &R::deposit_settled_minor),
    };
    return f;
  }
};

}  // namespace qm::wire
