-- Indexes only. A period's dashboard sums the payments of its period and the rent they settled:
-- the payments by currency and date with what the figures read, and each payment's allocations
-- with their amounts and each charge's category, so that no table row is read.
CREATE INDEX IF NOT EXISTS payments_figures_idx ON payments (currency, received_on, status, amount_minor, property_id, id);
CREATE INDEX IF NOT EXISTS payment_allocations_amounts_idx ON payment_allocations (payment_id, charge_id, amount_minor);
CREATE INDEX IF NOT EXISTS charges_id_category_idx ON charges (id, category);
