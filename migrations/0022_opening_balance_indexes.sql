-- Indexes only. Two are widened in place, under the names the figures' statements give them.
--
-- The owner statement's openings sum the lines of the treasury, deposit, advance and receivable
-- roles before the period, lease by lease, in the order each first appeared: the lines' index by
-- role carries the lease, and the entries' index by id carries the writing time, so that neither
-- read touches a table.
DROP INDEX IF EXISTS journal_lines_role_amounts_idx;
CREATE INDEX journal_lines_role_amounts_idx ON journal_lines (role, entry_id, debit_minor, credit_minor, lease_id);
DROP INDEX IF EXISTS journal_entries_figures_idx;
CREATE INDEX journal_entries_figures_idx ON journal_entries (id, currency, entry_date, owner_id, property_id, created_at);
-- The dashboard's rent of a period and deposits by currency, without reading every charge.
CREATE INDEX IF NOT EXISTS charges_category_period_idx
  ON charges (category, currency, coalesce(period_start, due_date), status, property_id, amount_minor, amount_paid_minor);
-- The leases list's unapplied advance of each lease: what its confirmed payments left unallocated
-- when they were received, less what was applied of it since, from an index of the payments that
-- carries the first and a small one of the later applications.
DROP INDEX IF EXISTS payments_lease_idx;
CREATE INDEX payments_lease_idx ON payments (lease_id, status, prepayment_minor, id);
CREATE INDEX IF NOT EXISTS payment_allocations_advance_idx ON payment_allocations (payment_id, amount_minor)
  WHERE advance_applied_on IS NOT NULL;
