// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

export interface TimeZoneList {
  country: string[];
  all: string[];
}

export interface City {
  geonameid: number;
  countryCode: string;
  name: string;
  admin1Name: string | null;
  admin1NameFr: string | null;
  population: number;
  timeZone: string | null;
}

export interface Country {
  iso2: string;
  iso3: string;
  nameEn: string;
  nameFr: string;
  continent: string;
  currency: string | null;
  currencyName: string | null;
  phone: string | null;
  capital: string | null;
}

export interface GeoNotice {
  regions: number;
  cities: number;
  properties: string[];
}
