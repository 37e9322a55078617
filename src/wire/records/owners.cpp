// The members of the wire records declared in owners.h.
#include "wire/records/owners.h"

#include <vector>

#include "wire/wire.h"

namespace qm::wire {

// Gives each owner record its table of wire keys, where a key is required, optional or filled with
// a default. The records nest: a closing carries a list of fee postings, its cancellation a list
// of fee reversals, and an import row a whole owner. A key added to the table of an inner record
// therefore also changes the shape of the records around it.
const std::vector<Field<FeePosting>>& Record<FeePosting>::fields() {
  using R = FeePosting;
  static const std::vector<Field<R>> f = {req("expense", &R::expense), req("entry", &R::entry)};
  return f;
}

const std::vector<Field<CloseInput>>& Record<CloseInput>::fields() {
  using R = CloseInput;
  // The totals member is raw JSON, so this table says nothing about its inner keys. A closing
  // without fees may leave out the fees key and gets an empty list.
  static const std::vector<Field<R>> f = {
      req("ownerId", &R::owner_id),
      req("currency", &R::currency),
      req("periodStart", &R::period_start),
      req("periodEnd", &R::period_end),
      def("totals", &R::totals, Json(nullptr)),
      def("fees", &R::fees, std::vector<FeePosting>{}),
  };
  return f;
}

const std::vector<Field<FeeReversal>>& Record<FeeReversal>::fields() {
  using R = FeeReversal;
  static const std::vector<Field<R>> f = {req("expenseId", &R::expense_id), req("entry", &R::entry)};
  return f;
}

const std::vector<Field<CancelClosingInput>>& Record<CancelClosingInput>::fields() {
  using R = CancelClosingInput;
  static const std::vector<Field<R>> f = {
      req("closingId", &R::closing_id),
      req("reason", &R::reason),
      def("reversals", &R::reversals, std::vector<FeeReversal>{}),
  };
  return f;
}

const std::vector<Field<MandateInput>>& Record<MandateInput>::fields() {
  using R = MandateInput;
  // These two defaults exist only here, since the struct gives its strings no initializer: a
  // MandateInput built directly in C++ starts with both empty. The fee is in basis points, so 1000
  // means 10 %.
  static const std::vector<Field<R>> f = {
      req("ownerId", &R::owner_id),
      opt("reference", &R::reference),
      opt("signedOn", &R::signed_on),
      req("startsOn", &R::starts_on),
      req("feeBasisPoints", &R::fee_basis_points),
      def("feeBase", &R::fee_base, "collected_excluding_deposits"),
      def("reportingFrequency", &R::reporting_frequency, "monthly"),
      opt("notes", &R::notes),
  };
  return f;
}

const std::vector<Field<AssignInput>>& Record<AssignInput>::fields() {
  using R = AssignInput;
  // The table does not tie the two last keys together, so a date can arrive with an empty transfer
  // list. With deposits held in two currencies, two pairs, or four entries, are expected.
  static const std::vector<Field<R>> f = {
      req("propertyId", &R::property_id),
      req("ownerId", &R::owner_id),
      opt("from", &R::from),
      def("transfers", &R::transfers, std::vector<JournalEntryDraft>{}),
  };
  return f;
}

const std::vector<Field<OwnerMovementInput>>& Record<OwnerMovementInput>::fields() {
  using R = OwnerMovementInput;
  // All eight keys are required, the entry included. The kind is plain text at this level, and no
  // list of accepted values is given here.
  static const std::vector<Field<R>> f = {
      req("ownerId", &R::owner_id),
      req("kind", &R::kind),
      req("currency", &R::currency),
      req("amountMinor", &R::amount_minor),
      req("on", &R::on),
      req("method", &R::method),
      req("description", &R::description),
      req("entry", &R::entry),
  };
  return f;
}

const std::vector<Field<OwnerInput>>& Record<OwnerInput>::fields() {
  using R = OwnerInput;
  // Only the kind and the name are required. A first name is optional whatever the kind, so the
  // table alone does not demand one for a person.
  static const std::vector<Field<R>> f = {
      req("kind", &R::kind),
      req("name", &R::name),
      opt("firstName", &R::first_name),
      opt("legalForm", &R::legal_form),
      opt("registrationId", &R::registration_id),
      opt("email", &R::email),
      opt("phone", &R::phone),
      opt("addressLine1", &R::address_line1),
      opt("addressLine2", &R::address_line2),
      opt("city", &R::city),
      opt("countryCode", &R::country_code),
      opt("notes", &R::notes),
  };
  return f;
}

const std::vector<Field<ImportOwnerRow>>& Record<ImportOwnerRow>::fields() {
  using R = ImportOwnerRow;
  static const std::vector<Field<R>> f = {
      req("line", &R::line),
      req("input", &R::input),
  };
  return f;
}

}  // namespace qm::wire
