-- Indexes only.
--
-- The tenants list reads every charge of every lease that is neither a draft nor cancelled, with
-- what it shows of each. They sit in an index of their own, lease by lease, with every column the
-- list reads (the property and due date too, for the owner filter), so that the list reads them
-- from that index instead of from the rows of the charges' table with their texts.
CREATE INDEX IF NOT EXISTS charges_tenant_list_idx
  ON charges (lease_id, id, category, currency, amount_minor, due_date, status, created_at, property_id)
  WHERE status NOT IN ('draft', 'cancelled');
