-- Usage profile and management for third parties: owners, management mandates, ownership
-- periods of properties, owner period closings; expenses and journal entries name their owner.
ALTER TABLE organizations ADD COLUMN usage_profile TEXT NOT NULL DEFAULT 'owner' CHECK (usage_profile IN ('owner', 'owner_company', 'manager'));
-- Left empty on existing organizations: the profile question is still to be asked.
ALTER TABLE organizations ADD COLUMN profile_confirmed_at TEXT;
ALTER TABLE organizations ADD COLUMN management_vat_basis_points INTEGER NOT NULL DEFAULT 0 CHECK (management_vat_basis_points BETWEEN 0 AND 10000);

CREATE TABLE IF NOT EXISTS owners (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  kind TEXT NOT NULL CHECK (kind IN ('person', 'company')),
  name TEXT NOT NULL CHECK (length(trim(name)) BETWEEN 1 AND 120),
  first_name TEXT,
  legal_form TEXT,
  registration_id TEXT,
  email TEXT,
  phone TEXT,
  address_line_1 TEXT,
  address_line_2 TEXT,
  city TEXT,
  country_code TEXT CHECK (country_code IS NULL OR length(country_code) = 2),
  notes TEXT,
  is_self INTEGER NOT NULL DEFAULT 0 CHECK (is_self IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  archived_at TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS owners_one_self ON owners (organization_id) WHERE is_self = 1;

CREATE TABLE IF NOT EXISTS management_mandates (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL REFERENCES owners(id),
  reference TEXT,
  signed_on TEXT,
  starts_on TEXT NOT NULL,
  ends_on TEXT,
  fee_basis_points INTEGER NOT NULL CHECK (fee_basis_points BETWEEN 0 AND 10000),
  fee_base TEXT NOT NULL DEFAULT 'collected_excluding_deposits' CHECK (fee_base IN ('collected_excluding_deposits', 'rent_only')),
  reporting_frequency TEXT NOT NULL DEFAULT 'monthly' CHECK (reporting_frequency IN ('monthly', 'quarterly', 'yearly')),
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK (ends_on IS NULL OR ends_on >= starts_on)
);
CREATE INDEX IF NOT EXISTS management_mandates_owner_idx ON management_mandates (owner_id, starts_on);

CREATE TABLE IF NOT EXISTS property_ownerships (
  id TEXT PRIMARY KEY,
  property_id TEXT NOT NULL REFERENCES properties(id),
  owner_id TEXT NOT NULL REFERENCES owners(id),
  starts_on TEXT,
  ends_on TEXT,
  created_at TEXT NOT NULL,
  CHECK (starts_on IS NULL OR ends_on IS NULL OR ends_on >= starts_on)
);
CREATE INDEX IF NOT EXISTS property_ownerships_property_idx ON property_ownerships (property_id, starts_on);
CREATE INDEX IF NOT EXISTS property_ownerships_owner_idx ON property_ownerships (owner_id);
CREATE UNIQUE INDEX IF NOT EXISTS property_ownerships_one_current ON property_ownerships (property_id) WHERE ends_on IS NULL;

CREATE TABLE IF NOT EXISTS owner_closings (
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL REFERENCES owners(id),
  currency TEXT NOT NULL CHECK (length(currency) = 3),
  period_start TEXT NOT NULL,
  period_end TEXT NOT NULL,
  closed_at TEXT NOT NULL,
  totals_json TEXT NOT NULL DEFAULT '{}',
  cancelled_at TEXT,
  cancellation_reason TEXT,
  CHECK (period_end >= period_start)
);
CREATE INDEX IF NOT EXISTS owner_closings_owner_idx ON owner_closings (owner_id, currency, period_start);

ALTER TABLE expenses ADD COLUMN owner_closing_id TEXT REFERENCES owner_closings(id);

ALTER TABLE journal_entries ADD COLUMN owner_id TEXT REFERENCES owners(id);
CREATE INDEX IF NOT EXISTS journal_entries_owner_idx ON journal_entries (owner_id) WHERE owner_id IS NOT NULL;

-- Every organization gets its implicit self owner. Identifiers are version 4 UUIDs made from
-- random bytes: 8-4-4-4-12 lower-case hexadecimal digits, version nibble 4, variant 8, 9, a or b.
INSERT INTO owners (
  id, organization_id, kind, name, legal_form, registration_id, email, phone,
  address_line_1, address_line_2, country_code, is_self, created_at, updated_at)
SELECT
  lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
    || substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + (random() & 3), 1)
    || substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6))),
  o.id,
  CASE WHEN o.legal_form IS NOT NULL AND trim(o.legal_form, char(32, 9, 10, 11, 12, 13)) <> ''
       THEN 'company' ELSE 'person' END,
  o.name, o.legal_form, o.registration_id, o.email, o.phone,
  o.address_line_1, o.address_line_2, o.country_code,
  1,
  strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),
  strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
FROM organizations o
WHERE NOT EXISTS (SELECT 1 FROM owners w WHERE w.organization_id = o.id AND w.is_self = 1)
ORDER BY o.rowid;

-- Every property without an ownership period belongs to its organization's self owner from the
-- origin. A property whose organization does not exist is left to the foreign-key check.
INSERT INTO property_ownerships (id, property_id, owner_id, starts_on, ends_on, created_at)
SELECT
  lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4'
    || substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + (random() & 3), 1)
    || substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6))),
  p.id,
  w.id,
  NULL,
  NULL,
  strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
FROM properties p
JOIN owners w ON w.organization_id = p.organization_id AND w.is_self = 1
WHERE NOT EXISTS (SELECT 1 FROM property_ownerships po WHERE po.property_id = p.id)
ORDER BY p.rowid;

INSERT INTO audit_events (entity_type, entity_id, action, actor, occurred_at, details_json)
SELECT
  'owner',
  w.id,
  'created_implicit',
  'migration',
  strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),
  json_object('name', w.name,
              'properties', (SELECT count(*) FROM property_ownerships po WHERE po.owner_id = w.id))
FROM owners w
WHERE w.is_self = 1
ORDER BY w.rowid;
