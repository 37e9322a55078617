-- Property categories: a property is 'single' or 'multi', each with its own list of types.
-- The table is rebuilt (the runner has foreign keys off, so the old table can be dropped while
-- units, leases and the books still refer to it by name).
CREATE TABLE properties_new (
  id TEXT PRIMARY KEY,
  organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL CHECK (length(trim(name)) BETWEEN 2 AND 120),
  category TEXT NOT NULL CHECK (category IN ('single', 'multi')),
  property_type TEXT NOT NULL,
  address_line_1 TEXT,
  address_line_2 TEXT,
  city TEXT NOT NULL,
  city_geonameid INTEGER REFERENCES geo_cities(geonameid),
  admin1_name TEXT,
  country_code TEXT NOT NULL CHECK (length(country_code) = 2),
  currency TEXT NOT NULL CHECK (length(currency) = 3),
  acquisition_date TEXT,
  acquisition_cost_minor INTEGER CHECK (acquisition_cost_minor IS NULL OR acquisition_cost_minor >= 0),
  current_value_minor INTEGER CHECK (current_value_minor IS NULL OR current_value_minor >= 0),
  valuation_date TEXT,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  archived_at TEXT,
  CHECK ((category = 'single' AND property_type IN ('apartment', 'villa', 'house', 'studio', 'duplex', 'room', 'shop', 'office', 'warehouse', 'parking', 'land', 'other_single'))
      OR (category = 'multi' AND property_type IN ('rental_house', 'apartment_building', 'residential_complex', 'mixed_building', 'shopping_center', 'office_building', 'other_multi')))
);

INSERT INTO properties_new (
  id, organization_id, name, category, property_type, address_line_1, address_line_2, city,
  city_geonameid, admin1_name, country_code, currency, acquisition_date, acquisition_cost_minor,
  current_value_minor, valuation_date, notes, created_at, updated_at, archived_at)
SELECT
  id, organization_id, name,
  CASE WHEN property_type IN ('multi_unit', 'apartment_building') THEN 'multi' ELSE 'single' END,
  CASE property_type
    WHEN 'multi_unit' THEN 'rental_house'
    WHEN 'commercial_unit' THEN 'shop'
    WHEN 'other' THEN 'other_single'
    ELSE property_type
  END,
  address_line_1, address_line_2, city, city_geonameid, admin1_name, country_code, currency,
  acquisition_date, acquisition_cost_minor, current_value_minor, valuation_date, notes,
  created_at, updated_at, archived_at
FROM properties
ORDER BY rowid;

DROP TABLE properties;
ALTER TABLE properties_new RENAME TO properties;
CREATE INDEX IF NOT EXISTS properties_org_active_idx ON properties (organization_id, created_at DESC) WHERE archived_at IS NULL;

UPDATE property_units
SET unit_type = CASE unit_type
    WHEN 'commercial_unit' THEN 'shop'
    WHEN 'multi_unit' THEN 'apartment'
    WHEN 'apartment_building' THEN 'apartment'
    WHEN 'other_single' THEN 'other'
  END
WHERE unit_type IN ('commercial_unit', 'multi_unit', 'apartment_building', 'other_single');
