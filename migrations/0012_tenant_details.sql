-- Optional personal details of a tenant: work, emergency contact, guarantor, identity document.
ALTER TABLE tenants ADD COLUMN profession TEXT;
ALTER TABLE tenants ADD COLUMN employer TEXT;
ALTER TABLE tenants ADD COLUMN emergency_contact_name TEXT;
ALTER TABLE tenants ADD COLUMN emergency_contact_phone TEXT CHECK (emergency_contact_phone IS NULL OR emergency_contact_phone GLOB '+[1-9]*');
ALTER TABLE tenants ADD COLUMN emergency_contact_relation TEXT;
ALTER TABLE tenants ADD COLUMN guarantor_name TEXT;
ALTER TABLE tenants ADD COLUMN guarantor_phone TEXT CHECK (guarantor_phone IS NULL OR guarantor_phone GLOB '+[1-9]*');
ALTER TABLE tenants ADD COLUMN guarantor_address TEXT;
ALTER TABLE tenants ADD COLUMN id_document_type TEXT CHECK (id_document_type IS NULL OR id_document_type IN ('national_id', 'passport', 'residence_permit', 'other'));
ALTER TABLE tenants ADD COLUMN id_document_number TEXT;
