-- Signature and stamp images of the organization.
ALTER TABLE organizations ADD COLUMN signature_path TEXT;
ALTER TABLE organizations ADD COLUMN stamp_path TEXT;
