import type { SelectHTMLAttributes } from 'react';
import { ISO_4217_CODES } from '../../vodedud-core/iso4217';
import type { Locale } from '../lib/types';

const displayNames: Partial<Record<Locale, Intl.DisplayNames | null>> = {};

function namesFor(language: Locale): Intl.DisplayNames | null {
  if (!(language in displayNames)) {
    try {
      displayNames[language] = new Intl.DisplayNames([language === 'fr' ? 'fr' : 'en'], { type: 'currency' });
    } catch {
      displayNames[language] = null;
    }
  }
  return displayNames[language] ?? null;
}

/** "XOF — franc CFA (BCEAO)": the code alone when the platform has no name for it. */
export function currencyOptionLabel(code: string, language: Locale | string): string {
  const lang: Locale = language === 'fr' ? 'fr' : 'en';
  try {
    const name = namesFor(lang)?.of(code);
    if (!name || name === code) return code;
    return `${code} \u2014 ${name}`;
  } catch {
    return code;
  }
}

export type CurrencySelectProps = Omit<SelectHTMLAttributes<HTMLSelectElement>, 'onChange' | 'value'> & {
  value: string;
  onChange: (code: string) => void;
  locale?: Locale;
};

/** A drop-down of the ISO 4217 codes; a current value outside the list stays selectable, first. */
export function CurrencySelect({ value, onChange, locale = 'fr', disabled, id, ...rest }: CurrencySelectProps) {
  const codes = value !== '' && !ISO_4217_CODES.includes(value) ? [value, ...ISO_4217_CODES] : ISO_4217_CODES;
  return (
    <select
      title={currencyOptionLabel(value, locale)}
      {...rest}
      id={id}
      className={rest.className ? `currency-select ${rest.className}` : 'currency-select'}
      disabled={disabled}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    >
      {codes.map((code) => (
        <option key={code} value={code}>
          {currencyOptionLabel(code, locale)}
        </option>
      ))}
    </select>
  );
}
