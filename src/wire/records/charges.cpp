// The members of the wire records declared in charges.h.
#include "wire/records/charges.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

const std::vector<Field<ChargeDraft>>& Record<ChargeDraft>::fields() {
  using R = ChargeDraft;
  // The `opt` entries are the `std::optional` members and the `req` ones are plain. `source` is
  // plain too, but has a fallback that repeats the struct's initializer "manual", so the two have
  // to change together.
  static const std::vector<Field<R>> f = {
      opt("id", &R::id),
      req("propertyId", &R::property_id),
      opt("unitId", &R::unit_id),
      opt("leaseId", &R::lease_id),
      opt("parentChargeId", &R::parent_charge_id),
      req("category", &R::category),
      req("description", &R::description),
      req("currency", &R::currency),
      req("amountMinor", &R::amount_minor),
      req("dueDate", &R::due_date),
      opt("periodStart", &R::period_start),
      opt("periodEnd", &R::period_end),
      def("source", &R::source, "manual"),
      opt("policyBasisPoints", &R::policy_basis_points),
  };
  return f;
}

const std::vector<Field<ImportChargeRow>>& Record<ImportChargeRow>::fields() {
  using R = ImportChargeRow;
  // The charge and its entry are nested whole, not flattened: the amount of a row sits at
  // `charge.amountMinor`, beside `line`.
  static const std::vector<Field<R>> f = {
      req("line", &R::line),
      req("charge", &R::charge),
      req("entry", &R::entry),
  };
  return f;
}

const std::vector<Field<ImportChargeLine>>& Record<ImportChargeLine>::fields() {
  using R = ImportChargeLine;
  // The same pair as an import row, without a `line` of its own.
  static const std::vector<Field<R>> f = {
      req("charge", &R::charge),
      req("entry", &R::entry),
  };
  return f;
}

const std::vector<Field<ChargeWithEntry>>& Record<ChargeWithEntry>::fields() {
  using R = ChargeWithEntry;
  // Unlike in the import records, `entry` may be absent here, so code walking a batch has to test
  // it before use.
  static const std::vector<Field<R>> f = {
      req("charge", &R::charge),
      opt("entry", &R::entry),
  };
  return f;
}

const std::vector<Field<ChargeInsertOutcome>>& Record<ChargeInsertOutcome>::fields() {
  using R = ChargeInsertOutcome;
  // `chargeIds` holds stored charges only, so its positions need not match those of the batch.
  // Three charges with the second skipped give 2 inserted, 1 skipped and two ids, the last one
  // belonging to the third charge.
  static const std::vector<Field<R>> f = {
      out("inserted", &R::inserted),
      out("skipped", &R::skipped),
      out("chargeIds", &R::charge_ids),
  };
  return f;
}

const std::vector<Field<ChargeFilter>>& Record<ChargeFilter>::fields() {
  using R = ChargeFilter;
  // All the members are `std::optional`, which keeps an absent `statuses` distinct from an empty
  // list.
  static const std::vector<Field<R>> f = {
      opt("statuses", &R::statuses),
      opt("propertyId", &R::property_id),
      opt("unitId", &R::unit_id),
      opt("leaseId", &R::lease_id),
      opt("from", &R::from),
      opt("to", &R::to),
      opt("limit", &R::limit),
      opt("ownerId", &R::owner_id),
  };
  return f;
}

const std::vector<Field<CancelChargeInput>>& Record<CancelChargeInput>::fields() {
  using R = CancelChargeInput;
  // The reason and the date are required, while the reversing entry may be left out.
  static const std::vector<Field<R>> f = {
      req("chargeId", &R::charge_id),
      req("reason", &R::reason),
      req("cancelledOn", &R::cancelled_on),
      opt("entry", &R::entry),
  };
  return f;
}

const std::vector<Field<ChargeCancellation>>& Record<ChargeCancellation>::fields() {
  using R = ChargeCancellation;
  // Here the entry is required, and there is no reason or date, in contrast to
  // `CancelChargeInput`.
  static const std::vector<Field<R>> f = {
      req("chargeId", &R::charge_id),
      req("entry", &R::entry),
  };
  return f;
}

}  // namespace qm::wire
