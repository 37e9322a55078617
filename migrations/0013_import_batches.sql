-- Spreadsheet import batches; the rows an import creates name their batch so it can be undone.
CREATE TABLE IF NOT EXISTS import_batches (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  entity TEXT NOT NULL CHECK (entity IN ('owners', 'properties', 'tenants', 'leases', 'history', 'expenses')),
  source_label TEXT NOT NULL,
  report_json TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL,
  undone_at TEXT,
  undo_reason TEXT
);
CREATE INDEX IF NOT EXISTS import_batches_created_idx ON import_batches (created_at DESC);

ALTER TABLE owners ADD COLUMN import_batch_id TEXT REFERENCES import_batches(id);
ALTER TABLE properties ADD COLUMN import_batch_id TEXT REFERENCES import_batches(id);
ALTER TABLE property_units ADD COLUMN import_batch_id TEXT REFERENCES import_batches(id);
ALTER TABLE tenants ADD COLUMN import_batch_id TEXT REFERENCES import_batches(id);
ALTER TABLE leases ADD COLUMN import_batch_id TEXT REFERENCES import_batches(id);
ALTER TABLE charges ADD COLUMN import_batch_id TEXT REFERENCES import_batches(id);
ALTER TABLE payments ADD COLUMN import_batch_id TEXT REFERENCES import_batches(id);
ALTER TABLE expenses ADD COLUMN import_batch_id TEXT REFERENCES import_batches(id);
