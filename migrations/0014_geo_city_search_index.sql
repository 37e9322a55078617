-- The city search reads, for every place of one country, its search key and alternative names.
-- An index holding both lets it scan that country without visiting the table row by row.
CREATE INDEX IF NOT EXISTS geo_cities_country_keys_idx ON geo_cities (country_code, search_key, alt_keys, population);
