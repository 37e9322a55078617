-- A deposit charged but never paid on a lease that is already over is no longer owed: each such
-- charge is cancelled and every journal entry that issued it receives a reversing entry.
-- A reversing entry is named after the entry it reverses ("repair4-" + that entry's id) and each
-- of its lines after the line it mirrors, so a charge issued by several entries stays repairable.
-- The cancellation date is the lease's planned end, else the day it ended, else today.
INSERT INTO journal_entries (
  id, organization_id, property_id, entry_date, description, source_type, source_id, currency, created_at)
SELECT
  'repair4-' || e.id,
  e.organization_id,
  e.property_id,
  coalesce(l.ends_on, substr(l.ended_at, 1, 10), date('now')),
  'Annulation — ' || e.description || ' — bail clos, dépôt jamais versé',
  'charge_cancellation',
  c.id,
  e.currency,
  strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
FROM charges c
JOIN leases l ON l.id = c.lease_id
JOIN journal_entries e ON e.source_type = 'charge' AND e.source_id = c.id
WHERE c.category = 'deposit'
  AND c.amount_paid_minor = 0
  AND c.status IN ('due', 'partially_paid', 'overdue')
  AND l.status IN ('ended', 'cancelled')
ORDER BY e.rowid;

INSERT INTO journal_lines (
  id, entry_id, role, account_code, debit_minor, credit_minor, unit_id, lease_id, memo)
SELECT
  'repair4-' || jl.id,
  'repair4-' || e.id,
  jl.role,
  jl.account_code,
  jl.credit_minor,
  jl.debit_minor,
  jl.unit_id,
  jl.lease_id,
  jl.memo
FROM charges c
JOIN leases l ON l.id = c.lease_id
JOIN journal_entries e ON e.source_type = 'charge' AND e.source_id = c.id
JOIN journal_lines jl ON jl.entry_id = e.id
WHERE c.category = 'deposit'
  AND c.amount_paid_minor = 0
  AND c.status IN ('due', 'partially_paid', 'overdue')
  AND l.status IN ('ended', 'cancelled')
ORDER BY e.rowid, jl.rowid;

UPDATE charges
SET status = 'cancelled',
    cancelled_at = (SELECT coalesce(l.ends_on, substr(l.ended_at, 1, 10), date('now'))
                    FROM leases l WHERE l.id = charges.lease_id),
    cancellation_reason = 'Bail clos — dépôt jamais versé',
    updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE category = 'deposit'
  AND amount_paid_minor = 0
  AND status IN ('due', 'partially_paid', 'overdue')
  AND lease_id IN (SELECT id FROM leases WHERE status IN ('ended', 'cancelled'));
