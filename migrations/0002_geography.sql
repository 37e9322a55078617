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

CREATE UNIQUE INDEX IF NOT EXISTS tenants_email_unique ON tenants (organization_id, lower(email))
  WHERE email IS NOT NULL AND archived_at IS NULL;
CREATE UNIQUE INDEX IF NOT EXISTS tenants_phone_unique ON tenants (organization_id, phone_e164)
  WHERE phone_e164 IS NOT NULL AND archived_at IS NULL;
