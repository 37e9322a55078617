-- Two ways of settling a charge besides a payment's own allocations, which the books needed and
-- the tables could not say:
-- * the part of a security deposit that a settlement withholds for rent or other charges the
--   lease left open: one append-only row per charge settled, so that the charge's paid amount and
--   status follow it like a payment's allocation;
-- * the part of a payment's advance applied to a charge that fell due later: an allocation of
--   that payment, marked with the date it was applied so that it is told apart from the
--   allocations chosen when the payment was recorded;
-- and the advance a deposit settlement refunds with the deposit at the end of a lease.
CREATE TABLE IF NOT EXISTS deposit_allocations (
  settlement_id TEXT NOT NULL REFERENCES deposit_settlements(id),
  charge_id TEXT NOT NULL REFERENCES charges(id),
  amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
  created_at TEXT NOT NULL,
  PRIMARY KEY (settlement_id, charge_id)
);
CREATE INDEX IF NOT EXISTS deposit_allocations_charge_idx ON deposit_allocations (charge_id, settlement_id);

CREATE TRIGGER IF NOT EXISTS deposit_allocations_no_update BEFORE UPDATE ON deposit_allocations
BEGIN
  SELECT RAISE(ABORT, 'deposit_allocations is append-only');
END;
CREATE TRIGGER IF NOT EXISTS deposit_allocations_no_delete BEFORE DELETE ON deposit_allocations
BEGIN
  SELECT RAISE(ABORT, 'deposit_allocations is append-only');
END;

ALTER TABLE payment_allocations ADD COLUMN advance_applied_on TEXT;
ALTER TABLE deposit_settlements ADD COLUMN advance_refunded_minor INTEGER NOT NULL DEFAULT 0
  CHECK (advance_refunded_minor >= 0);
