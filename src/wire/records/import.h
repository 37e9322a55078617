// Wire record of one whole spreadsheet import, applied by the core in one transaction.
#pragma once
#include <string>
#include <vector>

#include "wire/records/charges.h"
#include "wire/records/expenses.h"
#include "wire/records/leases.h"
#include "wire/records/owners.h"
#include "wire/records/payments.h"
#include "wire/records/properties.h"
#include "wire/records/tenants.h"
#include "wire/wire.h"

namespace qm {

// The rows are validated by the user interface and checked again by the import command; the
// decoder checks only their JSON form.
struct ImportBatch {
  std::string entity;        // the kind of import
  std::string source_label;  // name of the imported file
  std::string as_of;         // "YYYY-MM-DD": the user interface's today when the rows were built
  std::vector<ImportOwnerRow> owners;
  std::vector<ImportPropertyRow> properties;
  std::vector<ImportUnitRow> units;
  std::vector<ImportTenantRow> tenants;
  std::vector<ImportLeaseRow> leases;
  std::vector<ImportChargeRow> charges;
  std::vector<ImportPaymentRow> payments;
  std::vector<ImportExpenseRow> expenses;
};

}  // namespace qm

namespace qm::wire {

template <>
struct Record<ImportBatch> {
  static constexpr std::string_view name = "ImportBatch";
  static const std::vector<Field<ImportBatch>>& fields() {
    using R = ImportBatch;
    static const std::vector<Field<R>> f = {
        req("entity", &R::entity),
        req("sourceLabel", &R::source_label),
        req("asOf", &R::as_of),
        def("owners", &R::owners, std::vector<ImportOwnerRow>{}),
        def("properties", &R::properties, std::vector<ImportPropertyRow>{}),
        def("units", &R::units, std::vector<ImportUnitRow>{}),
        def("tenants", &R::tenants, std::vector<ImportTenantRow>{}),
        def("leases", &R::leases, std::vector<ImportLeaseRow>{}),
        def("charges", &R::charges, std::vector<ImportChargeRow>{}),
        def("payments", &R::payments, std::vector<ImportPaymentRow>{}),
        def("expenses", &R::expenses, std::vector<ImportExpenseRow>{}),
    };
    return f;
  }
};

}  // namespace qm::wire
