-- Indexes only, and one index dropped because the new one on the lines begins with its column.
--
-- A year's dashboard reads the journal entries of its period, currency by currency, and the
-- currencies in use one seek each: the entries by currency and date, with what the figures read.
CREATE INDEX IF NOT EXISTS journal_entries_currency_date_idx ON journal_entries (currency, entry_date, id, owner_id, property_id);
-- The lines of those entries with their role and amounts, so that the table is not touched. It
-- answers every look-up by entry the index on the entry alone answered, which it replaces.
CREATE INDEX IF NOT EXISTS journal_lines_entry_amounts_idx ON journal_lines (entry_id, role, debit_minor, credit_minor);
DROP INDEX IF EXISTS journal_lines_entry_idx;
