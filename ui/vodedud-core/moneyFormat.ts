// Money as a person reads it, in French or English, computed exactly from minor units.

import { minorToDecimalText, type Money } from './money';

const NARROW_NBSP = '\u202f';
const NBSP = '\u00a0';

export const currencySymbols: { readonly [code: string]: string } = {
  XOF: 'FCFA',
  XAF: 'FCFA',
  EUR: '€',
  USD: '$',
  GBP: '£',
  CAD: '$ CA',
  CHF: 'CHF',
  NGN: '₦',
  GHS: 'GH₵',
  MAD: 'DH',
  TND: 'DT',
  JPY: '¥',
  CNY: '¥',
  INR: '₹',
  ZAR: 'R',
};

export const symbolFirstInEnglish: readonly string[] = [
  'USD', 'GBP', 'CAD', 'NGN', 'GHS', 'JPY', 'CNY', 'INR', 'ZAR',
];

export interface FormatMoneyOptions {
  readonly locale?: string;
  readonly symbol?: 'symbol' | 'code' | 'none';
  readonly signed?: boolean;
}

/** A money value with its grouping, decimals and currency mark, computed exactly from minor units. */
export function formatMoney(value: Money, options: FormatMoneyOptions = {}): string {
  const english = options.locale === 'en';
  const symbol = options.symbol ?? 'symbol';
  const text = minorToDecimalText(value.amountMinor, value.currency, english ? '.' : ',', english ? ',' : NARROW_NBSP);
  const negative = text.startsWith('-');
  const number = negative ? text.slice(1) : text;
  const sign = negative ? '-' : Math.trunc(value.amountMinor) > 0 && options.signed ? '+' : '';
  if (symbol === 'none') return sign + number;
  const mark =
    symbol === 'code'
      ? value.currency
      : Object.prototype.hasOwnProperty.call(currencySymbols, value.currency)
        ? currencySymbols[value.currency]!
        : value.currency;
  if (symbol === 'symbol' && english && symbolFirstInEnglish.includes(value.currency)) {
    return sign + mark + number;
  }
  return sign + number + NBSP + mark;
}
