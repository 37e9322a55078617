-- Settlements of the security deposit of ended leases; append-only.
CREATE TABLE IF NOT EXISTS deposit_settlements (
  id TEXT PRIMARY KEY,
  lease_id TEXT NOT NULL REFERENCES leases(id),
  collected_minor INTEGER NOT NULL CHECK (collected_minor >= 0),
  refunded_minor INTEGER NOT NULL CHECK (refunded_minor >= 0),
  withheld_minor INTEGER NOT NULL CHECK (withheld_minor >= 0),
  method TEXT CHECK (method IS NULL OR method IN ('cash', 'bank_transfer', 'mobile_money', 'card', 'cheque', 'other')),
  settled_on TEXT NOT NULL,
  note TEXT,
  created_at TEXT NOT NULL,
  CHECK (refunded_minor + withheld_minor = collected_minor),
  CHECK (refunded_minor = 0 OR method IS NOT NULL)
);
CREATE INDEX IF NOT EXISTS deposit_settlements_lease_idx ON deposit_settlements (lease_id);

CREATE TRIGGER IF NOT EXISTS deposit_settlements_no_update BEFORE UPDATE ON deposit_settlements
BEGIN
  SELECT RAISE(ABORT, 'deposit_settlements is append-only');
END;
CREATE TRIGGER IF NOT EXISTS deposit_settlements_no_delete BEFORE DELETE ON deposit_settlements
BEGIN
  SELECT RAISE(ABORT, 'deposit_settlements is append-only');
END;
