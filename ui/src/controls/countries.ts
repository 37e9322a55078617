// The country list of the geographic reference, asked once per page and shared by every form,
// and the names a country or a place shows in the user's language.

import { useEffect, useState } from 'react';
import { api } from '../lib/api';
import type { City, Country } from '../lib/wire/geography';
import type { Locale } from '../lib/types';

let cached: Promise<Country[]> | null = null;

/** The country list; one request for the life of the page, asked again after a failure. */
export function loadCountries(): Promise<Country[]> {
  if (cached) return cached;
  const request = api.listCountries().catch((error: unknown) => {
    if (cached === request) cached = null;
    throw error;
  });
  cached = request;
  return request;
}

/** Forgets the cached list (tests). */
export function resetCountryCache(): void {
  cached = null;
}

/** The country list once loaded (empty until then, and after a failure). */
export function useCountries(): Country[] {
  const [countries, setCountries] = useState<Country[]>([]);
  useEffect(() => {
    let alive = true;
    loadCountries().then(
      (list) => {
        if (alive) setCountries(list);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);
  return countries;
}

export function countryName(country: Country | null | undefined, language: Locale | string): string {
  if (!country) return '';
  return language === 'en' ? country.nameEn : country.nameFr;
}

export interface RegionNames {
  admin1Name?: string | null;
  admin1NameFr?: string | null;
}

/** The region of a place: in French its French name when there is one. */
export function regionLabel(place: RegionNames | null | undefined, language: Locale | string): string {
  if (!place) return '';
  if (language !== 'en' && place.admin1NameFr) return place.admin1NameFr;
  return place.admin1Name ?? '';
}

/** The value a city picker edits: a place of the reference, or a name typed freely. */
export interface CityValue {
  name: string;
  geonameid: number | null;
  admin1Name: string | null;
  admin1NameFr?: string | null;
}

export function cityValueOf(city: City): CityValue {
  return { name: city.name, geonameid: city.geonameid, admin1Name: city.admin1Name, admin1NameFr: city.admin1NameFr };
}
