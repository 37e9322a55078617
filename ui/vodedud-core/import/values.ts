// Parsing the text of one import cell into a value: amounts in minor units, civil dates,
// e-mail addresses, list values and currency codes.

import { daysInMonth, formatIsoDate } from '../dates';
import { isIso4217 } from '../iso4217';
import { currencyDecimals, MAX_SAFE_MINOR } from '../money';
import { normalizeKey } from './text';

export type NumberFormat = 'fr' | 'en';
export type DateFormat = 'fr' | 'en' | 'iso';

export type AmountFailure =
  | 'INVALID_MONEY_AMOUNT'
  | 'INVALID_AMOUNT'
  | 'TOO_MANY_DECIMALS'
  | 'AMOUNT_OUT_OF_RANGE'
  | 'AMBIGUOUS_AMOUNT';

export type AmountResult = { ok: true; amountMinor: number } | { ok: false; code: AmountFailure };

const fail = (code: AmountFailure): AmountResult => ({ ok: false, code });

/** Integer and fraction digits to minor units: surplus zero decimals are cut, others refused. */
function toMinor(negative: boolean, whole: string, fraction: string, currency: string, checkRange: boolean): AmountResult {
  const d = currencyDecimals(currency);
  let frac = fraction;
  if (frac.length > d) {
    if (/[1-9]/.test(frac.slice(d))) return fail('TOO_MANY_DECIMALS');
    frac = frac.slice(0, d);
  }
  frac = frac.padEnd(d, '0');
  const magnitude = BigInt(whole === '' ? '0' : whole) * 10n ** BigInt(d) + (d > 0 ? BigInt(frac) : 0n);
  if (checkRange && magnitude > MAX_SAFE_MINOR) return fail('AMOUNT_OUT_OF_RANGE');
  const value = Number(magnitude);
  return { ok: true, amountMinor: negative && value !== 0 ? -value : value };
}

const SYMBOL_RUN = /[A-Za-z€$£¥₦₵₹]+\.?/g;
const LETTER_BETWEEN_DIGITS = /\d[^\d]*[A-Za-z€$£¥₦₵₹][^\d]*\d/;

/**
 * An amount typed as text, in the currency's minor unit. Currency words and symbols are
 * dropped wherever they stand; parentheses around the whole text make it negative. With both
 * "." and "," the last one is the decimal mark. The number format's own decimal mark ("," in
 * French, "." in English) is never read as a thousands separator: alone and followed by
 * exactly three digits it is refused as ambiguous ("150,000" may be 150 or 150 000) unless the
 * currency has three decimals or blanks already group the thousands ("1 234,567"). The other
 * mark, alone before three digits, groups thousands. With both marks, the integer part must be
 * grouped by threes with the other mark.
 */
export function parseAmountText(text: string, currency: string, numberFormat: NumberFormat): AmountResult {
  let s = String(text).trim().replace(/[\u00a0\u202f]/g, ' ');
  if (s === '') return fail('INVALID_MONEY_AMOUNT');
  let negative = false;
  if (s.startsWith('(') && s.endsWith(')')) {
    negative = true;
    s = s.slice(1, -1).trim();
  }
  if (s.startsWith('-')) {
    negative = !negative;
    s = s.slice(1);
  }
  if (s.startsWith('+')) s = s.slice(1);
  // A currency word or symbol stands before or after the figure, never inside it: a letter
  // between digits ("1O0 000", a letter O) is a typo, and dropping it would give a wrong figure.
  if (LETTER_BETWEEN_DIGITS.test(s)) return fail('INVALID_MONEY_AMOUNT');
  s = s.replace(SYMBOL_RUN, '');
  // Digits grouped by blanks or apostrophes: those are the thousands separators.
  const spaceGrouped = /\d[\s']+\d/u.test(s);
  s = s.replace(/\s+/gu, '');
  if (!/^[0-9.,']+$/.test(s) || !/[0-9]/.test(s)) return fail('INVALID_MONEY_AMOUNT');
  s = s.replace(/'/g, '');

  const ownMark = numberFormat === 'en' ? '.' : ',';
  const hasPoint = s.includes('.');
  const hasComma = s.includes(',');
  let whole: string;
  let fraction = '';
  if (hasPoint && hasComma) {
    const at = Math.max(s.lastIndexOf('.'), s.lastIndexOf(','));
    const decimalMark = s[at]!;
    const groups = s.slice(0, at).split(decimalMark === '.' ? ',' : '.');
    // Before the decimal mark only the other mark may stand, between groups of three digits.
    if (groups.some((group, i) => /[.,]/.test(group) || (i > 0 && group.length !== 3))) return fail('INVALID_MONEY_AMOUNT');
    whole = groups.join('');
    fraction = s.slice(at + 1);
  } else if (hasPoint || hasComma) {
    const mark = hasPoint ? '.' : ',';
    const groups = s.split(mark);
    if (mark === ownMark) {
      if (groups.length > 2) return fail('INVALID_MONEY_AMOUNT');
      if (groups[1]!.length === 3 && !spaceGrouped && currencyDecimals(currency) < 3) return fail('AMBIGUOUS_AMOUNT');
      whole = groups[0]!;
      fraction = groups[1]!;
    } else if (groups.length === 2 && groups[1]!.length !== 3) {
      whole = groups[0]!;
      fraction = groups[1]!;
    } else {
      if (groups.slice(1).some((group) => group.length !== 3)) return fail('INVALID_MONEY_AMOUNT');
      whole = groups.join('');
    }
  } else {
    whole = s;
  }
  return toMinor(negative, whole, fraction, currency, true);
}

/** The amount of a numeric workbook cell, written with "." as decimal mark; no number format applies. */
export function parseNumericAmount(text: string, currency: string): AmountResult {
  const m = /^(-?)(\d+)(?:\.(\d+))?$/.exec(String(text).trim());
  if (!m) return fail('INVALID_AMOUNT');
  return toMinor(m[1] === '-', m[2]!, m[3] ?? '', currency, true);
}

export interface ImportDate {
  date: string;
  twoDigitYear: boolean;
}

/** Two-digit years up to this one are read in the 2000s, later ones in the 1900s. */
export const twoDigitYearPivot = 29;

const TRAILING_TIME =
  /(?:T|\s)\d{1,2}:\d{2}(?::\d{2}(?:[.,]\d+)?)?(?: ?[AaPp][Mm])?(?:Z|[+-]\d{2}:?\d{2})?$/u;

function validDate(year: number, month: number, day: number, twoDigitYear: boolean): ImportDate | null {
  if (year < 1900 || year > 2200 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { date: formatIsoDate(year, month, day), twoDigitYear };
}

/**
 * A civil date of an import cell: ISO dates, year-first dates, and day and month dates whose
 * order the date format settles when both could be a month. A trailing time is dropped.
 * Spreadsheet serial numbers are not dates.
 */
export function parseImportDate(text: string, dateFormat: DateFormat): ImportDate | null {
  const s = String(text).trim().replace(TRAILING_TIME, '').trim();
  if (s === '') return null;
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  if (m) return validDate(Number(m[1]), Number(m[2]), Number(m[3]), false);
  m = /^(\d{4})[/.-](\d{1,2})[/.-](\d{1,2})$/.exec(s);
  if (m) return validDate(Number(m[1]), Number(m[2]), Number(m[3]), false);
  m = /^(\d{1,2})[/.-](\d{1,2})[/.-](\d{2}|\d{4})$/.exec(s);
  if (!m) return null;
  const first = Number(m[1]);
  const second = Number(m[2]);
  const twoDigitYear = m[3]!.length === 2;
  let year = Number(m[3]);
  if (twoDigitYear) year += year <= twoDigitYearPivot ? 2000 : 1900;
  let day: number;
  let month: number;
  if (first > 12) [day, month] = [first, second];
  else if (second > 12) [day, month] = [second, first];
  else if (dateFormat === 'en') [day, month] = [second, first];
  else [day, month] = [first, second];
  return validDate(year, month, day, twoDigitYear);
}

/** Something, "@", something, ".", something, with neither blanks nor a second "@". */
export function isEmailAddress(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/u.test(String(text).trim());
}

export interface ImportOption {
  value: string;
  label: { fr: string; en: string };
  /** Further accepted spellings, as comparison keys. */
  aliases: readonly string[];
}

/** The value of the first option whose value, French or English label or alias has the text's key. */
export function matchOption(options: readonly ImportOption[], text: string): string | null {
  const key = normalizeKey(text);
  if (key === '') return null;
  const found = options.find(
    (option) =>
      normalizeKey(option.value) === key ||
      normalizeKey(option.label.fr) === key ||
      normalizeKey(option.label.en) === key ||
      option.aliases.includes(key),
  );
  return found ? found.value : null;
}

const WAEMU = new Set(['BJ', 'BF', 'CI', 'GW', 'ML', 'NE', 'SN', 'TG']);
const CEMAC = new Set(['CM', 'CF', 'CG', 'GA', 'GQ', 'TD']);

/** The ISO 4217 code of a currency cell; "FCFA" is read through the row's country. */
export function normalizeCurrency(text: string, countryCode: string): string | null {
  const s = String(text).trim().toUpperCase().replace(/[\s.]+/gu, '');
  if (/^[A-Z]{3}$/.test(s) && isIso4217(s)) return s;
  if (s === 'FCFA' || s === 'CFA' || s === 'FRANCCFA' || s === 'FRANCSCFA') {
    const country = String(countryCode).toUpperCase();
    if (WAEMU.has(country)) return 'XOF';
    if (CEMAC.has(country)) return 'XAF';
    return null;
  }
  if (s === '€' || s === 'EURO' || s === 'EUROS') return 'EUR';
  if (s === '$CA' || s === 'CA$' || s === 'CAD$') return 'CAD';
  return null;
}
