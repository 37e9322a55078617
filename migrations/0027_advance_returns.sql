-- The part of a tenant's advance that a lease end gives back: a charge of a period after the end
-- that only the lease's own advance paid is cancelled with the end, and what the advance had put
-- on it goes back to the advance. Allocations are append-only, so the give-back is its own
-- append-only row (one per payment and charge), which the charge's paid amount and the advance
-- held both follow.
CREATE TABLE IF NOT EXISTS advance_returns (
  payment_id TEXT NOT NULL REFERENCES payments(id),
  charge_id TEXT NOT NULL REFERENCES charges(id),
  amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
  returned_on TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (payment_id, charge_id)
);
CREATE INDEX IF NOT EXISTS advance_returns_charge_idx ON advance_returns (charge_id, payment_id);

CREATE TRIGGER IF NOT EXISTS advance_returns_no_update BEFORE UPDATE ON advance_returns
BEGIN
  SELECT RAISE(ABORT, 'advance_returns is append-only');
END;
CREATE TRIGGER IF NOT EXISTS advance_returns_no_delete BEFORE DELETE ON advance_returns
BEGIN
  SELECT RAISE(ABORT, 'advance_returns is append-only');
END;
