-- The dashboard's journal figures read every entry and the lines of a few roles. Both indexes
-- hold all that those reads need, so neither touches the tables: the entries' index in the order
-- of their ids (the order of the lines of one role in the lines' index), the lines' index by role,
-- which takes the place of the index on the role alone.
CREATE INDEX IF NOT EXISTS journal_entries_figures_idx ON journal_entries (id, currency, entry_date, owner_id, property_id);
CREATE INDEX IF NOT EXISTS journal_lines_role_amounts_idx ON journal_lines (role, entry_id, debit_minor, credit_minor);
DROP INDEX IF EXISTS journal_lines_role_idx;
-- The whole journal is listed by date and writing time; without a filter there is no organization
-- to search by, and this index gives that order without sorting every line.
CREATE INDEX IF NOT EXISTS journal_entries_order_idx ON journal_entries (entry_date, created_at);
