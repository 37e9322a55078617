import { useMemo, type SelectHTMLAttributes } from 'react';
import type { Country } from '../lib/wire/geography';
import type { Locale } from '../lib/types';
import { countryName, useCountries } from './countries';

export type CountrySelectProps = Omit<SelectHTMLAttributes<HTMLSelectElement>, 'onChange' | 'value'> & {
  value: string;
  locale: Locale;
  onChange: (code: string, country: Country | undefined) => void;
};

const EMPTY_LABEL = { fr: '— Choisir un pays —', en: '— Choose a country —' } as const;

/** The countries of the reference in the user's language, sorted by name with its collation. */
export function CountrySelect({ value, locale, onChange, ...rest }: CountrySelectProps) {
  const countries = useCountries();
  const language: Locale = locale === 'en' ? 'en' : 'fr';
  const sorted = useMemo(() => {
    const collator = new Intl.Collator(language);
    return [...countries].sort((a, b) => collator.compare(countryName(a, language), countryName(b, language)));
  }, [countries, language]);
  return (
    <select
      {...rest}
      value={value}
      onChange={(event) => {
        const code = event.target.value;
        onChange(code, countries.find((country) => country.iso2 === code));
      }}
    >
      <option value="">{EMPTY_LABEL[language]}</option>
      {sorted.map((country) => (
        <option key={country.iso2} value={country.iso2}>
          {countryName(country, language)}
        </option>
      ))}
    </select>
  );
}
