-- The audit log is read a page at a time, filtered by the type of thing and by a period, with the
-- count of matching events and the list of types present. Without these indexes each of those
-- reads the whole log.
CREATE INDEX IF NOT EXISTS audit_events_type_time_idx ON audit_events (entity_type, occurred_at);
CREATE INDEX IF NOT EXISTS audit_events_time_idx ON audit_events (occurred_at);
