// What a country proposes for the organization (and for a new property): the accounting
// standard, the paper size, the currency and the time zone, and how a form takes them without
// overriding what the user chose by hand.

import { isIso4217 } from '../../vodedud-core/iso4217';

/** The member states of OHADA, which keep their books under SYSCOHADA. */
export const OHADA_COUNTRIES: readonly string[] = [
  'BJ', 'BF', 'CM', 'CF', 'KM', 'CG', 'CI', 'GA', 'GN', 'GW', 'GQ', 'ML', 'NE', 'CD', 'SN', 'TD', 'TG',
];

/** The countries that print on US Letter paper. */
export const LETTER_COUNTRIES: readonly string[] = ['US', 'CA', 'MX', 'PH', 'CL', 'CO', 'CR', 'DO', 'GT', 'PA', 'VE'];

export type AccountingStandard = 'SYSCOHADA' | 'IFRS' | 'PCG';
export type PaperSize = 'a4' | 'letter';

export function standardForCountry(countryCode: string): AccountingStandard {
  const code = String(countryCode ?? '').toUpperCase();
  if (OHADA_COUNTRIES.includes(code)) return 'SYSCOHADA';
  if (code === 'FR') return 'PCG';
  return 'IFRS';
}

export function paperSizeForCountry(countryCode: string): PaperSize {
  return LETTER_COUNTRIES.includes(String(countryCode ?? '').toUpperCase()) ? 'letter' : 'a4';
}

export interface CountryDefaults {
  currency: string | null;
  accountingStandard: AccountingStandard;
  paperSize: PaperSize;
  timeZone: string | null;
}

export function countryDefaults(input: {
  countryCode: string;
  currency?: string | null;
  timeZone?: string | null;
}): CountryDefaults {
  const currency = input.currency ?? null;
  return {
    currency: currency !== null && isIso4217(currency) ? currency : null,
    accountingStandard: standardForCountry(input.countryCode),
    paperSize: paperSizeForCountry(input.countryCode),
    timeZone: input.timeZone ? input.timeZone : null,
  };
}

/** The fields a country proposes, in the order they are applied and reported. */
export const COUNTRY_DEFAULT_FIELDS = ['currency', 'accountingStandard', 'paperSize', 'timeZone'] as const;
export type CountryDefaultField = (typeof COUNTRY_DEFAULT_FIELDS)[number];

export type CountryDefaultValues = { [field in CountryDefaultField]: string };

/**
 * Takes each default that is known, was not changed by hand and differs from the current value;
 * answers the new values and the fields that changed, in field order.
 */
export function applyCountryDefaults(
  current: CountryDefaultValues,
  defaults: CountryDefaults,
  manual: ReadonlySet<string> | readonly string[],
  fields: readonly CountryDefaultField[] = COUNTRY_DEFAULT_FIELDS,
): { next: CountryDefaultValues; changed: CountryDefaultField[] } {
  const byHand = new Set(manual);
  const next: CountryDefaultValues = { ...current };
  const changed: CountryDefaultField[] = [];
  for (const field of fields) {
    const proposed = defaults[field];
    if (proposed === null || byHand.has(field) || current[field] === proposed) continue;
    next[field] = proposed;
    changed.push(field);
  }
  return { next, changed };
}
