// Exchange rates entered by hand: one rate per organization, ordered currency pair and date.
#pragma once
#include <sqlite3.h>

#include <vector>

#include "base/error.h"
#include "wire/records/journal.h"

namespace qm {

// Checks in order: the organization ("NOT_FOUND:organization"), the base then the quote
// currency (format, then ISO 4217), "FX_SAME_CURRENCY", "INVALID_DATE:asOf", and a finite rate
// above 0 ("MUST_BE_POSITIVE:rate"); then inserts the rate, or replaces the rate and source of the
// stored one of the same pair and date (its id and creation time stay). One statement, no
// transaction, no audit event. Answers the stored rate.
Result<FxRate> save_fx_rate(sqlite3* db, const FxRateInput& input);

// Every stored rate, latest date first, then by base and quote currency.
Result<std::vector<FxRate>> list_fx_rates(sqlite3* db);

}  // namespace qm
