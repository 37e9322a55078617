-- The journal is listed by date, then by the time each entry was written. An index in that order
-- lets a period's lines come out of the index already sorted, without sorting them afterwards.
CREATE INDEX IF NOT EXISTS journal_entries_date_order_idx ON journal_entries (organization_id, entry_date, created_at);
