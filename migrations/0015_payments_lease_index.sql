-- The lease list asks, for every lease, whether one of its payments is confirmed. An index of the
-- payments by lease and status answers that without reading every payment once per lease.
CREATE INDEX IF NOT EXISTS payments_lease_idx ON payments (lease_id, status);
