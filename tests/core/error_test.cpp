/*
 * Pins the text that errors turn into when they are rendered. Database messages are wrapped with
 * AppError::sqlite and pass through app_error_to_wire, which puts a code and a bar before the
 * message and keeps the message itself whole. The other kinds of error get a fixed or prefixed
 * text with no bar. Nothing here opens a database: the messages are literals.
 */
#include <gtest/gtest.h>

#include "base/error.h"

using qm::AppError;
using qm::app_error_to_wire;

// The order of the rules matters where a message fits two of them. A NOT NULL failure can give
// INVALID:REQUIRED with the column in camel case, but fx_rates.rate gives CONFLICT:FX_RATE. A
// UNIQUE failure on a column with no code of its own falls back to CONFLICT:UNIQUE, and a CHECK
// failure with no field to name keeps the bare INVALID:CHECK.
TEST(ErrorStrings, ClassifiesDatabaseMessagesInRuleOrder) {
  struct Case {
    const char* message;
    const char* expected_prefix;
  } cases[] = {
      {"NOT NULL constraint failed: tenants.last_name", "INVALID:REQUIRED:lastName|"},
      {"CHECK constraint failed: length(trim(name)) BETWEEN 2 AND 120", "INVALID:CHECK:name|"},
      {"CHECK constraint failed: phone_e164 IS NULL OR phone_e164 GLOB '+[1-9]*'", "INVALID:CHECK:phoneE164|"},
      {"CHECK constraint failed: surface_m2 > 0", "INVALID:CHECK:surfaceM2|"},
      {"CHECK constraint failed: (period_start IS NULL AND period_end IS NULL) OR period_start <= period_end",
       "INVALID:CHECK:periodStart|"},
      {"CHECK constraint failed: 1 = 1 AND amount", "INVALID:CHECK|"},
      {"CHECK constraint failed: Amount > 0", "INVALID:CHECK|"},
      {"CHECK constraint failed", "INVALID:CHECK|"},
      {"NOT NULL constraint failed: fx_rates.rate", "CONFLICT:FX_RATE|"},
      {"UNIQUE constraint failed: index 'tenants_email_unique'", "CONFLICT:TENANT_EMAIL|"},
      {"UNIQUE constraint failed: tenants.phone_e164", "CONFLICT:TENANT_PHONE|"},
      {"UNIQUE constraint failed: property_units.property_id, property_units.label", "CONFLICT:UNIT_LABEL|"},
      {"UNIQUE constraint failed: leases.unit_id", "CONFLICT:ACTIVE_LEASE|"},
      {"UNIQUE constraint failed: charges.lease_id, charges.category, charges.period_start", "CONFLICT:CHARGE_PERIOD|"},
      {"UNIQUE constraint failed: charges.parent_charge_id", "CONFLICT:LATE_FEE|"},
      {"UNIQUE constraint failed: payments.idempotency_key", "CONFLICT:PAYMENT_DUPLICATE|"},
      {"UNIQUE constraint failed: payments.receipt_number", "CONFLICT:RECEIPT_NUMBER|"},
      {"UNIQUE constraint failed: payment_reversals.payment_id", "CONFLICT:UNIQUE|"},
      {"FOREIGN KEY constraint failed", "INVALID:REFERENCE|"},
      {"journal_lines is append-only", "APPEND_ONLY|"},
      {"payment facts are immutable; record a reversal", "APPEND_ONLY|"},
      {"payments are never deleted; record a reversal", "APPEND_ONLY|"},
      {"allocation currency mismatch", "SQLITE|"},
      {"CHECK constraint failed: a_b__c_ failed: other", "INVALID:CHECK:aBC|"},
  };
  for (const auto& c : cases) {
    // Underscores are dropped and the next letter is raised: period_start becomes periodStart, and
    // a_b__c_ becomes aBC.
    std::string wire = app_error_to_wire(AppError::sqlite(c.message));
    EXPECT_EQ(wire, std::string(c.expected_prefix) + c.message) << c.message;
  }
}

TEST(ErrorStrings, RendersEveryVariant) {
  EXPECT_EQ(app_error_to_wire(AppError::code("LOCKED")), "LOCKED");
  EXPECT_EQ(app_error_to_wire(AppError::not_found("unit")), "NOT_FOUND:unit");
  EXPECT_EQ(app_error_to_wire(AppError::poisoned()), "INTERNAL:lock");
  EXPECT_EQ(app_error_to_wire(AppError::io("No such file or directory")), "IO:No such file or directory");
  EXPECT_EQ(app_error_to_wire(AppError::json("bad")), "INTERNAL:json bad");
  EXPECT_EQ(app_error_to_wire(qm::invariant("REQUIRED:lastName")), "INVARIANT:REQUIRED:lastName");
  // app_error_text is a second rendering with its own wording: the poisoned lock reads
  // LOCK_POISONED here and INTERNAL:lock above.
  EXPECT_EQ(qm::app_error_text(AppError::poisoned()), "LOCK_POISONED");
  EXPECT_EQ(qm::app_error_text(qm::invariant("X")), "INVARIANT: X");
}
