-- Indexes only, for the lists and look-ups that read a whole table while answering a few rows, or
-- once per row of an import.
--
-- The open charges, newest due first (the charges list with its default statuses and its limit):
-- read in order from the index, with no sort. The statement repeats the index's condition.
CREATE INDEX IF NOT EXISTS charges_open_order_idx ON charges (due_date DESC, created_at DESC)
  WHERE status IN ('due', 'partially_paid', 'overdue');
-- The change of statuses before every display of the charges and the dashboard reads only the
-- charges of the statuses it changes, by due date.
CREATE INDEX IF NOT EXISTS charges_status_due_idx ON charges (status, due_date);
-- The deposit figures of every lease: the charges of one lease and category, with what the sums
-- read, so that the table is not touched.
CREATE INDEX IF NOT EXISTS charges_lease_category_idx ON charges (lease_id, category, status, amount_minor, amount_paid_minor);
-- The payments list, newest first.
CREATE INDEX IF NOT EXISTS payments_received_order_idx ON payments (received_on DESC, created_at DESC);
-- The uniqueness test of a contract reference.
CREATE INDEX IF NOT EXISTS leases_contract_reference_idx ON leases (contract_reference);
-- The highest number of the references of the generated form, read before each new reference:
-- one seek in this index (its expression and condition are those of that read) in place of a
-- pass over every lease.
CREATE INDEX IF NOT EXISTS leases_generated_reference_number_idx ON leases (CAST(substr(contract_reference, -6) AS INTEGER))
  WHERE contract_reference GLOB 'WF-BAIL-[0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9]';
