-- Indexes only.
--
-- An owner statement reads one month of the journal line by line, and the reversals made in that
-- month. The entries of a month sit in the index of their currency and date with every column the
-- statement answers, so that they are read from the pages of that month instead of one page of
-- the entries' table each (a book written lease by lease spreads a month over the whole table);
-- the reversals are found by their date instead of by a walk through every payment ever received.
CREATE INDEX IF NOT EXISTS journal_entries_month_lines_idx
  ON journal_entries (currency, entry_date, created_at, owner_id, property_id, id, source_type, source_id, description);
CREATE INDEX IF NOT EXISTS payment_reversals_occurred_idx ON payment_reversals (occurred_on, payment_id);
