-- Indexes only.
--
-- The leases list reads each lease's deposit charges and the payments that kept an advance
-- aside: few rows beside the rent charges and the payments of every month, each in an index of
-- its own, so that a lease's figures are one short seek each whatever its history.
CREATE INDEX IF NOT EXISTS charges_deposit_lease_idx ON charges (lease_id, status, amount_minor, amount_paid_minor)
  WHERE category = 'deposit';
CREATE INDEX IF NOT EXISTS payments_lease_prepayment_idx ON payments (lease_id, prepayment_minor)
  WHERE status = 'confirmed' AND prepayment_minor > 0;
-- A balance at a date (an owner statement's openings, the dashboard's treasury and advances)
-- sums the month totals of every month before it. In the order of the stored owner, property and
-- lease, with what the sums read, the engine adds up each one's months as it reads them, and the
-- months of one property whose lines name no owner are one seek away when its owner changed.
CREATE INDEX IF NOT EXISTS journal_month_totals_owner_idx
  ON journal_month_totals (currency, role, owner_id, property_id, lease_id, month, debit_minor, credit_minor, first_key);
