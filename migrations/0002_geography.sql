-- Geographic reference (countries and populated places), the chosen city and region of a
-- property, and one current tenant per e-mail address and per telephone number.
CREATE TABLE IF NOT EXISTS geo_countries (
  iso2 TEXT PRIMARY KEY,
  iso3 TEXT NOT NULL,
  name_en TEXT NOT NULL,
  name_fr TEXT NOT NULL,
  continent TEXT NOT NULL,
  currency TEXT,
  currency_name TEXT,
  phone TEXT,
  capital TEXT,
  population INTEGER NOT NULL DEFAULT 0,
  geonameid INTEGER
);

CREATE TABLE IF NOT EXISTS geo_cities (
  geonameid INTEGER PRIMARY KEY,
  country_code TEXT NOT NULL,
  name TEXT NOT NULL,
  search_key TEXT NOT NULL,
  admin1_code TEXT,
  admin1_name TEXT,
  population INTEGER NOT NULL DEFAULT 0,
  latitude REAL,
  longitude REAL,
  time_zone TEXT
);
CREATE INDEX IF NOT EXISTS geo_cities_country_search_idx ON geo_cities (country_code, search_key);
CREATE INDEX IF NOT EXISTS geo_cities_country_population_idx ON geo_cities (country_code, population DESC);

ALTER TABLE properties ADD COLUMN city_geonameid INTEGER REFERENCES geo_cities(geonameid);
ALTER TABLE properties ADD COLUMN admin1_name TEXT;

-- A former database may hold two current tenants of one organization with one e-mail address
-- (compared with lower(), as the index does) or one telephone number. In each such group the
-- tenant created first (then the lowest rowid) keeps the value; every other one loses it, gets a
-- line in its notes that keeps the value and one audit event that names the fields, not the
-- values. Nothing is deleted.
CREATE TEMP TABLE tenant_contact_duplicates AS
SELECT
  t.id AS tenant_id,
  t.rowid AS tenant_rowid,
  t.email AS email,
  t.phone_e164 AS phone,
  (t.email IS NOT NULL AND EXISTS (
    SELECT 1 FROM tenants k
    WHERE k.organization_id = t.organization_id AND k.archived_at IS NULL AND k.email IS NOT NULL
      AND lower(k.email) = lower(t.email)
      AND (k.created_at < t.created_at OR (k.created_at = t.created_at AND k.rowid < t.rowid)))) AS email_dup,
  (t.phone_e164 IS NOT NULL AND EXISTS (
    SELECT 1 FROM tenants k
    WHERE k.organization_id = t.organization_id AND k.archived_at IS NULL AND k.phone_e164 IS NOT NULL
      AND k.phone_e164 = t.phone_e164
      AND (k.created_at < t.created_at OR (k.created_at = t.created_at AND k.rowid < t.rowid)))) AS phone_dup
FROM tenants t
WHERE t.archived_at IS NULL AND (t.email IS NOT NULL OR t.phone_e164 IS NOT NULL);

DELETE FROM temp.tenant_contact_duplicates WHERE NOT email_dup AND NOT phone_dup;

UPDATE tenants SET
  notes = (
    SELECT CASE WHEN tenants.notes IS NULL OR tenants.notes = '' THEN '' ELSE tenants.notes || char(10) END
      || CASE WHEN d.email_dup THEN 'E-mail en double : ' || d.email ELSE '' END
      || CASE WHEN d.email_dup AND d.phone_dup THEN char(10) ELSE '' END
      || CASE WHEN d.phone_dup THEN 'Téléphone en double : ' || d.phone ELSE '' END
    FROM temp.tenant_contact_duplicates d WHERE d.tenant_id = tenants.id),
  email = CASE WHEN (SELECT d.email_dup FROM temp.tenant_contact_duplicates d WHERE d.tenant_id = tenants.id)
               THEN NULL ELSE email END,
  phone_e164 = CASE WHEN (SELECT d.phone_dup FROM temp.tenant_contact_duplicates d WHERE d.tenant_id = tenants.id)
                    THEN NULL ELSE phone_e164 END,
  updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')
WHERE id IN (SELECT tenant_id FROM temp.tenant_contact_duplicates);

INSERT INTO audit_events (entity_type, entity_id, action, actor, occurred_at, details_json)
SELECT
  'tenant',
  d.tenant_id,
  'contacts_deduplicated',
  'migration',
  strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),
  CASE WHEN d.email_dup AND d.phone_dup THEN '{"fields":["email","phoneE164"]}'
       WHEN d.email_dup THEN '{"fields":["email"]}'
       ELSE '{"fields":["phoneE164"]}' END
FROM temp.tenant_contact_duplicates d
ORDER BY d.tenant_rowid;

DROP TABLE temp.tenant_contact_duplicates;

CREATE UNIQUE INDEX IF NOT EXISTS tenants_email_unique ON tenants (organization_id, lower(email))
  WHERE email IS NOT NULL AND archived_at IS NULL;
CREATE UNIQUE INDEX IF NOT EXISTS tenants_phone_unique ON tenants (organization_id, phone_e164)
  WHERE phone_e164 IS NOT NULL AND archived_at IS NULL;
