-- A payment reversed after a deposit settlement refunded part of its advance (a cheque that
-- bounces once the lease was settled): what the settlement paid out of that advance is owed back
-- by the tenant, and the reversal makes it a charge of the lease. The reversal keeps the amount it
-- took back and that charge, so that the advance a lease holds no longer counts that refund as
-- paid out of the lease's other payments.
ALTER TABLE payment_reversals ADD COLUMN refund_charged_minor INTEGER NOT NULL DEFAULT 0
  CHECK (refund_charged_minor >= 0);
ALTER TABLE payment_reversals ADD COLUMN refund_charge_id TEXT REFERENCES charges(id);
