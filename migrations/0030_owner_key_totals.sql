-- A balance at a date of one owner (an owner statement's opening figures, the dashboard's
-- treasury and advances for an owner) reads that owner's figures only, and not every month since
-- the first line.
--
-- `journal_key_totals` holds what the month totals of each currency, stored owner, property,
-- role and lease add up to over every month: a balance at a date late in the journal is these
-- less the few months after it, a balance early in the journal the few months before it, so that
-- its cost follows the months on the shorter side of the date and not the whole history. It is a
-- copy of what the lines say, kept by the one trigger on the insertion of a line as the month
-- totals are (the journal is append-only); '' stands for none in the key columns, and
-- `first_key` is the earliest key of the lines, as in the month totals.
--
-- The month totals of one stored owner and property come in the order of their months, so that
-- the months of an owner's properties on either side of a date are one seek each.
CREATE TABLE IF NOT EXISTS journal_key_totals (
  currency TEXT NOT NULL,
  owner_id TEXT NOT NULL,
  property_id TEXT NOT NULL,
  role TEXT NOT NULL,
  lease_id TEXT NOT NULL,
  debit_minor INTEGER NOT NULL,
  credit_minor INTEGER NOT NULL,
  first_key TEXT NOT NULL,
  PRIMARY KEY (currency, owner_id, property_id, role, lease_id)
) WITHOUT ROWID;

INSERT INTO journal_key_totals (currency, owner_id, property_id, role, lease_id, debit_minor, credit_minor, first_key)
SELECT currency, owner_id, property_id, role, lease_id, sum(debit_minor), sum(credit_minor), min(first_key)
FROM journal_month_totals
GROUP BY currency, owner_id, property_id, role, lease_id;

CREATE TRIGGER IF NOT EXISTS journal_lines_key_totals AFTER INSERT ON journal_lines
WHEN NEW.role IN ('cash', 'bank', 'mobile_money', 'security_deposit_liability', 'tenant_prepayment',
                 'tenant_receivable', 'rent_revenue', 'late_fee_revenue', 'other_revenue', 'expense_maintenance',
                 'expense_utilities', 'expense_insurance', 'expense_property_tax', 'expense_management_fees',
                 'expense_bank_fees', 'expense_other', 'bad_debt_expense')
BEGIN
  INSERT INTO journal_key_totals (currency, owner_id, property_id, role, lease_id, debit_minor, credit_minor, first_key)
  SELECT e.currency, coalesce(e.owner_id, ''), coalesce(e.property_id, ''), NEW.role,
         CASE WHEN NEW.role = 'tenant_receivable' THEN coalesce(NEW.lease_id, '') ELSE '' END, NEW.debit_minor,
         NEW.credit_minor, e.entry_date || e.created_at || printf('%020d', e.rowid)
  FROM journal_entries e WHERE e.id = NEW.entry_id
  ON CONFLICT (currency, owner_id, property_id, role, lease_id) DO UPDATE SET
    debit_minor = debit_minor + excluded.debit_minor,
    credit_minor = credit_minor + excluded.credit_minor,
    first_key = min(first_key, excluded.first_key);
END;

CREATE TRIGGER IF NOT EXISTS journal_key_totals_no_delete BEFORE DELETE ON journal_key_totals
BEGIN
  SELECT RAISE(ABORT, 'journal key totals are derived from the append-only journal');
END;

CREATE INDEX IF NOT EXISTS journal_month_totals_property_month_idx
  ON journal_month_totals (currency, owner_id, property_id, month, role, lease_id, debit_minor, credit_minor, first_key);
