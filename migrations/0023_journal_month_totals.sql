-- The month totals of the journal: what the lines of the treasury, deposit, advance, receivable,
-- operating revenue and expense roles add up to, month by month, for each currency, stored owner
-- and property, and for the receivables each lease. A balance at a date (the dashboard's treasury
-- and advances, an owner statement's opening figures) and a period's revenue and expenses sum
-- their whole months here and read only the lines of a month they cover in part, so that their
-- cost follows the months and the properties, not the lines ever written.
--
-- The journal is append-only (no line or entry is ever updated or deleted), so the one trigger
-- on the insertion of a line keeps the totals exact. '' stands for none in the key columns.
-- `first_key` is the earliest of the lines' entry date, writing time and entry row, in that
-- order: what an opening figure's place in a statement follows.
CREATE TABLE IF NOT EXISTS journal_month_totals (
  currency TEXT NOT NULL,
  role TEXT NOT NULL,
  month TEXT NOT NULL,
  owner_id TEXT NOT NULL,
  property_id TEXT NOT NULL,
  lease_id TEXT NOT NULL,
  debit_minor INTEGER NOT NULL,
  credit_minor INTEGER NOT NULL,
  first_key TEXT NOT NULL,
  PRIMARY KEY (currency, role, month, owner_id, property_id, lease_id)
) WITHOUT ROWID;

INSERT INTO journal_month_totals (currency, role, month, owner_id, property_id, lease_id, debit_minor, credit_minor,
                                  first_key)
SELECT e.currency, l.role, substr(e.entry_date, 1, 7), coalesce(e.owner_id, ''), coalesce(e.property_id, ''),
       CASE WHEN l.role = 'tenant_receivable' THEN coalesce(l.lease_id, '') ELSE '' END, sum(l.debit_minor), sum(l.credit_minor),
       min(e.entry_date || e.created_at || printf('%020d', e.rowid))
FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id
WHERE l.role IN ('cash', 'bank', 'mobile_money', 'security_deposit_liability', 'tenant_prepayment',
                 'tenant_receivable', 'rent_revenue', 'late_fee_revenue', 'other_revenue', 'expense_maintenance',
                 'expense_utilities', 'expense_insurance', 'expense_property_tax', 'expense_management_fees',
                 'expense_bank_fees', 'expense_other', 'bad_debt_expense')
GROUP BY 1, 2, 3, 4, 5, 6;

CREATE TRIGGER IF NOT EXISTS journal_lines_month_totals AFTER INSERT ON journal_lines
WHEN NEW.role IN ('cash', 'bank', 'mobile_money', 'security_deposit_liability', 'tenant_prepayment',
                 'tenant_receivable', 'rent_revenue', 'late_fee_revenue', 'other_revenue', 'expense_maintenance',
                 'expense_utilities', 'expense_insurance', 'expense_property_tax', 'expense_management_fees',
                 'expense_bank_fees', 'expense_other', 'bad_debt_expense')
BEGIN
  INSERT INTO journal_month_totals (currency, role, month, owner_id, property_id, lease_id, debit_minor, credit_minor,
                                    first_key)
  SELECT e.currency, NEW.role, substr(e.entry_date, 1, 7), coalesce(e.owner_id, ''), coalesce(e.property_id, ''),
         CASE WHEN NEW.role = 'tenant_receivable' THEN coalesce(NEW.lease_id, '') ELSE '' END, NEW.debit_minor, NEW.credit_minor,
         e.entry_date || e.created_at || printf('%020d', e.rowid)
  FROM journal_entries e WHERE e.id = NEW.entry_id
  ON CONFLICT (currency, role, month, owner_id, property_id, lease_id) DO UPDATE SET
    debit_minor = debit_minor + excluded.debit_minor,
    credit_minor = credit_minor + excluded.credit_minor,
    first_key = min(first_key, excluded.first_key);
END;

-- The month totals are a copy of what the lines say: nobody changes them but the trigger.
CREATE TRIGGER IF NOT EXISTS journal_month_totals_no_delete BEFORE DELETE ON journal_month_totals
BEGIN
  SELECT RAISE(ABORT, 'journal month totals are derived from the append-only journal');
END;
