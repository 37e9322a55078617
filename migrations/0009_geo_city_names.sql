-- French region names and folded alternative names of places. Stored property locations are
-- realigned with the corrected reference by the geographic refresh that follows the migrations.
ALTER TABLE geo_cities ADD COLUMN admin1_name_fr TEXT;
ALTER TABLE geo_cities ADD COLUMN alt_keys TEXT;
