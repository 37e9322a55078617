-- Acquisition fees and improvement works of a property.
ALTER TABLE properties ADD COLUMN acquisition_fees_minor INTEGER CHECK (acquisition_fees_minor IS NULL OR acquisition_fees_minor >= 0);
ALTER TABLE properties ADD COLUMN works_minor INTEGER CHECK (works_minor IS NULL OR works_minor >= 0);
