-- Issuer details printed on documents, the paper size and logo; the register of generated
-- documents gains its links to payments and charges; rent receipts get their own counter.
ALTER TABLE organizations ADD COLUMN address_line_1 TEXT;
ALTER TABLE organizations ADD COLUMN address_line_2 TEXT;
ALTER TABLE organizations ADD COLUMN phone TEXT;
ALTER TABLE organizations ADD COLUMN email TEXT;
ALTER TABLE organizations ADD COLUMN registration_id TEXT;
ALTER TABLE organizations ADD COLUMN paper_size TEXT NOT NULL DEFAULT 'a4' CHECK (paper_size IN ('a4', 'letter'));
ALTER TABLE organizations ADD COLUMN logo_path TEXT;

ALTER TABLE documents ADD COLUMN kind TEXT;
ALTER TABLE documents ADD COLUMN payment_id TEXT REFERENCES payments(id);
ALTER TABLE documents ADD COLUMN charge_id TEXT REFERENCES charges(id);
ALTER TABLE documents ADD COLUMN number TEXT;
ALTER TABLE documents ADD COLUMN bytes INTEGER;
CREATE INDEX IF NOT EXISTS documents_payment_idx ON documents (payment_id);
CREATE INDEX IF NOT EXISTS documents_charge_idx ON documents (charge_id);

INSERT OR IGNORE INTO counters (name, value) VALUES ('rent_receipt_number', 0);
