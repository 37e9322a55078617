-- What the journal's lines of each role add up to, debit and credit apart, for each currency,
-- since the first line. Every sum the core answers (a month total, a lease's or an owner's balance,
-- a figure of the dashboard or of a statement) adds lines of a few roles of one currency, so it
-- stays within what these totals allow; the posting of an entry refuses the lines that would carry
-- them past the amounts the user interface's numbers hold exactly. The journal is append-only: the
-- one trigger on the insertion of a line keeps them exact.
CREATE TABLE IF NOT EXISTS journal_role_totals (
  currency TEXT NOT NULL,
  role TEXT NOT NULL,
  debit_minor INTEGER NOT NULL,
  credit_minor INTEGER NOT NULL,
  PRIMARY KEY (currency, role)
) WITHOUT ROWID;

INSERT INTO journal_role_totals (currency, role, debit_minor, credit_minor)
SELECT e.currency, l.role, sum(l.debit_minor), sum(l.credit_minor)
FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id
GROUP BY 1, 2;

CREATE TRIGGER IF NOT EXISTS journal_lines_role_totals AFTER INSERT ON journal_lines
BEGIN
  INSERT INTO journal_role_totals (currency, role, debit_minor, credit_minor)
  SELECT e.currency, NEW.role, NEW.debit_minor, NEW.credit_minor FROM journal_entries e WHERE e.id = NEW.entry_id
  ON CONFLICT (currency, role) DO UPDATE SET
    debit_minor = debit_minor + excluded.debit_minor,
    credit_minor = credit_minor + excluded.credit_minor;
END;

CREATE TRIGGER IF NOT EXISTS journal_role_totals_no_delete BEFORE DELETE ON journal_role_totals
BEGIN
  SELECT RAISE(ABORT, 'journal role totals are derived from the append-only journal');
END;
