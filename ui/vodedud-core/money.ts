// Exact money values in the minor unit of their currency. Amounts are always
// integer counts of minor units (safe integers); no float ever holds an amount.

export type RoundingMode = 'half_even' | 'half_up' | 'down' | 'up';

export interface Money {
  readonly amountMinor: number;
  readonly currency: string;
}

export type MoneyErrorCode =
  | 'INVALID_CURRENCY_CODE'
  | 'INVALID_MINOR_AMOUNT'
  | 'INVALID_MONEY_AMOUNT'
  | 'TOO_MANY_DECIMALS'
  | 'AMOUNT_OUT_OF_RANGE'
  | 'AMBIGUOUS_AMOUNT'
  | 'NON_FINITE_VALUE'
  | 'INVALID_BASIS_POINTS';

export class InvalidMoneyError extends Error {
  readonly code: MoneyErrorCode;
  constructor(code: MoneyErrorCode) {
    super(code);
    this.name = 'InvalidMoneyError';
    this.code = code;
  }
}

export const zeroDecimalCurrencies: ReadonlySet<string> = new Set([
  'BIF', 'CLP', 'DJF', 'GNF', 'ISK', 'JPY', 'KMF', 'KRW', 'PYG',
  'RWF', 'UGX', 'UYI', 'VND', 'VUV', 'XAF', 'XOF', 'XPF',
]);

export const threeDecimalCurrencies: ReadonlySet<string> = new Set([
  'BHD', 'IQD', 'JOD', 'KWD', 'LYD', 'OMR', 'TND',
]);

/** The largest integer a number holds exactly, as a BigInt: the bound of every amount in minor units. */
export const MAX_SAFE_MINOR = BigInt(Number.MAX_SAFE_INTEGER);

/** True when the value is a text of exactly three letters A to Z. */
export function isCurrencyCode(value: unknown): value is string {
  return typeof value === 'string' && /^[A-Z]{3}$/.test(value);
}

export function assertCurrencyCode(value: unknown): asserts value is string {
  if (!isCurrencyCode(value)) throw new InvalidMoneyError('INVALID_CURRENCY_CODE');
}

/** Number of decimals of the currency's minor unit: 0, 3 or (by default) 2. */
export function currencyDecimals(code: string): 0 | 2 | 3 {
  const upper = String(code).toUpperCase();
  if (zeroDecimalCurrencies.has(upper)) return 0;
  if (threeDecimalCurrencies.has(upper)) return 3;
  return 2;
}

function noNegativeZero(n: number): number {
  return n === 0 ? 0 : n;
}

/** Builds a money value; the amount must be a safe integer of minor units. */
export function money(amountMinor: number, currency: string): Money {
  assertCurrencyCode(currency);
  if (typeof amountMinor !== 'number' || !Number.isSafeInteger(amountMinor)) {
    throw new InvalidMoneyError('INVALID_MINOR_AMOUNT');
  }
  return { amountMinor: noNegativeZero(amountMinor), currency };
}

/** Blanks and apostrophes that may group the thousands of a typed amount. */
const BLANK_GROUP = /[\s\u00a0\u202f\u2007\u2009']/u;
const BLANK_OR_COMMA = /[\s\u00a0\u202f\u2007\u2009',]/u;
const BLANK_OR_POINT = /[\s\u00a0\u202f\u2007\u2009'.]/u;

/**
 * Rewrites a typed amount with "." as the only decimal separator and no
 * grouping. With both "," and ".", the one that comes last is the decimal
 * separator. A comma alone is decimal: it is only read as grouping when it
 * repeats ("1,234,567"), so "0,123" stays 0.123 and "12,345" 12.345.
 * A single point is always decimal.
 * Where the decimal mark is a point (English, `language` "en"), a lone comma
 * followed by exactly three digits groups the thousands: "1,901" is 1901.
 *
 * A group separator (a blank, a no-break or thin space, an apostrophe, or the
 * comma or point that is not the decimal mark) stands only between groups of
 * exactly three digits after a first group of one to three: "1 234 567" and
 * "1,234,567" are grouped, "120 000 0", "1,50,000" and "12,5,3" are not. Such a
 * text, like a separator among the decimals, comes back unchanged, which no
 * amount reading accepts.
 */
export function normalizeAmountText(text: string, language?: string): string {
  const typed = String(text);
  let s = typed.trim();
  let sign = '';
  if (s.startsWith('-')) {
    sign = '-';
    s = s.slice(1).trimStart();
  }
  const commas = s.split(',').length - 1;
  const points = s.split('.').length - 1;
  let mark = -1;
  let groupPunct = '';
  if (commas > 0 && points > 0) {
    mark = Math.max(s.lastIndexOf(','), s.lastIndexOf('.'));
    groupPunct = s[mark] === ',' ? '.' : ',';
  } else if (commas >= 2) {
    groupPunct = ',';
  } else if (commas === 1 && language === 'en' && /,\d{3}$/.test(s)) {
    groupPunct = ',';
  } else if (commas === 1) {
    mark = s.indexOf(',');
  } else if (points >= 1) {
    // A single point is decimal; several points are no amount.
    if (points > 1) return typed;
    mark = s.indexOf('.');
  }
  const whole = mark < 0 ? s : s.slice(0, mark);
  const fraction = mark < 0 ? null : s.slice(mark + 1);
  if (fraction !== null && !/^\d*$/.test(fraction)) return typed;
  const groups = whole.split(groupPunct === '' ? BLANK_GROUP : groupPunct === ',' ? BLANK_OR_COMMA : BLANK_OR_POINT);
  if (groups.length > 1) {
    const grouped = groups.every((group, i) => (i === 0 ? /^\d{1,3}$/ : /^\d{3}$/).test(group));
    if (!grouped) return typed;
  }
  return sign + groups.join('') + (fraction === null ? '' : `.${fraction}`);
}

/** Exact value of a finite double as sign, numerator and power-of-two denominator exponent. */
function decomposeDouble(x: number): { negative: boolean; mantissa: bigint; exponent: number } {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, x);
  const hi = view.getUint32(0);
  const lo = view.getUint32(4);
  const negative = (hi >>> 31) === 1;
  const biased = (hi >>> 20) & 0x7ff;
  let mantissa = (BigInt(hi & 0xfffff) << 32n) | BigInt(lo);
  let exponent: number;
  if (biased === 0) {
    exponent = -1074;
  } else {
    mantissa |= 1n << 52n;
    exponent = biased - 1075;
  }
  return { negative, mantissa, exponent };
}

/**
 * |x| times 10^d rounded to an integer, from the exact binary value of x,
 * an exact tie going away from zero.
 */
function scaledMagnitude(x: number, d: number): bigint {
  const { mantissa, exponent } = decomposeDouble(x);
  const scaled = mantissa * 10n ** BigInt(d);
  if (exponent >= 0) return scaled << BigInt(exponent);
  const denominator = 1n << BigInt(-exponent);
  const q = scaled / denominator;
  const r = scaled % denominator;
  return 2n * r >= denominator ? q + 1n : q;
}

/**
 * Writes a number with exactly d decimals ("." separator, no grouping) from
 * its exact binary value, an exact tie going away from zero; null for NaN,
 * an infinity or a number too large for plain writing (1e21 and beyond).
 */
export function exactFixed(x: number, d: number): string | null {
  if (!Number.isFinite(x) || Math.abs(x) >= 1e21) return null;
  const magnitude = scaledMagnitude(x, d).toString().padStart(d + 1, '0');
  // Negative zero is zero: it writes no sign (a tiny negative value that
  // rounds to zero keeps its "-", as it is still below zero).
  const negative = x < 0;
  const intPart = magnitude.slice(0, magnitude.length - d);
  const fracPart = magnitude.slice(magnitude.length - d);
  return (negative ? '-' : '') + intPart + (d > 0 ? '.' + fracPart : '');
}

/**
 * True when a typed amount holds one comma or point, and nothing else after it
 * than exactly three digits: "150,000" and "1.000" may be a decimal amount or a
 * grouped round thousand. Blanks and apostrophes (grouping) are not counted.
 * Where the decimal mark is a point (`language` "en") such a comma groups the
 * thousands, and only the point is ambiguous.
 */
export function hasAmbiguousSeparator(text: string, language?: string): boolean {
  const s = String(text).replace(/[\s\u00a0\u202f\u2007\u2009']/gu, '');
  return language === 'en' ? /^-?\d+\.\d{3}$/.test(s) : /^-?\d+[.,]\d{3}$/.test(s);
}

/**
 * Reads an amount typed by a user (French or English habits) or given as a number.
 * In a currency with fewer than three decimals a lone separator followed by
 * exactly three digits is refused (AMBIGUOUS_AMOUNT): read as decimal, "150,000"
 * would silently be 150 where a thousand times more was meant. `language` is
 * the user's: in English ("en") the decimal mark is a point, so a comma followed
 * by exactly three digits groups the thousands ("1,901" is 1901); in French
 * (the default) the comma is the decimal mark and such a text stays refused.
 */
export function parseMoney(input: string | number, currency: string, language?: string): Money {
  assertCurrencyCode(currency);
  const d = currencyDecimals(currency);
  let text: string | null;
  if (typeof input === 'number') {
    text = exactFixed(input, d);
  } else if (typeof input === 'string') {
    if (d < 3 && hasAmbiguousSeparator(input, language)) throw new InvalidMoneyError('AMBIGUOUS_AMOUNT');
    text = normalizeAmountText(input, language);
  } else {
    text = null;
  }
  const m = text === null ? null : /^(-?)(\d+)(?:[.,](\d*))?$/.exec(text);
  if (!m) throw new InvalidMoneyError('INVALID_MONEY_AMOUNT');
  const negative = m[1] === '-';
  const intDigits = m[2]!;
  let frac = m[3] ?? '';
  if (frac.length > d) {
    if (/[1-9]/.test(frac.slice(d))) throw new InvalidMoneyError('TOO_MANY_DECIMALS');
    frac = frac.slice(0, d);
  }
  frac = frac.padEnd(d, '0');
  const magnitude = BigInt(intDigits) * 10n ** BigInt(d) + (d > 0 ? BigInt(frac) : 0n);
  if (magnitude > MAX_SAFE_MINOR) throw new InvalidMoneyError('AMOUNT_OUT_OF_RANGE');
  const amount = Number(magnitude);
  return { amountMinor: negative ? noNegativeZero(-amount) : amount, currency };
}

/** The amount in major units, as a float (for display and charts only). */
export function toMajorUnits(value: Money): number {
  return value.amountMinor / 10 ** currencyDecimals(value.currency);
}

/**
 * An amount of minor units as decimal text, computed exactly: a "-" for a negative value, the
 * whole part grouped by thousands with `group` (none by default), then `decimal` and the
 * currency's decimals.
 */
export function minorToDecimalText(amountMinor: number, currency: string, decimal = '.', group = ''): string {
  const d = currencyDecimals(currency);
  const minor = BigInt(Math.trunc(amountMinor));
  const negative = minor < 0n;
  const magnitude = negative ? -minor : minor;
  const scale = 10n ** BigInt(d);
  const digits = (magnitude / scale).toString();
  let whole = '';
  for (let i = 0; i < digits.length; i++) {
    if (i > 0 && group !== '' && (digits.length - i) % 3 === 0) whole += group;
    whole += digits[i];
  }
  const fraction = d > 0 ? decimal + (magnitude % scale).toString().padStart(d, '0') : '';
  return (negative ? '-' : '') + whole + fraction;
}

/** Rounds a number to an integer with the given mode. */
export function roundNumber(value: number, mode: RoundingMode = 'half_even'): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) {
    throw new InvalidMoneyError('NON_FINITE_VALUE');
  }
  let result: number;
  switch (mode) {
    case 'down':
      result = Math.trunc(value);
      break;
    case 'up':
      result = value > 0 ? Math.ceil(value) : Math.floor(value);
      break;
    case 'half_up': {
      const a = Math.abs(value);
      const f = Math.floor(a);
      const r = a - f;
      result = Math.sign(value) * (r >= 0.5 ? f + 1 : f);
      break;
    }
    case 'half_even':
    default: {
      const f = Math.floor(value);
      const r = value - f;
      if (Math.abs(r - 0.5) < 1e-9) {
        result = f % 2 === 0 ? f : f + 1;
      } else {
        result = r < 0.5 ? f : f + 1;
      }
      break;
    }
  }
  return noNegativeZero(result);
}

const BILLION = 1_000_000_000n;

/**
 * The rational n / den (den > 0) rounded to an integer with a mode, exactly: `half_even` sends a
 * value within 10⁻⁹ of a half to the even neighbour and any other to the nearest integer (the
 * rule of `roundNumber`); `half_up` sends halves away from zero; `down` truncates; `up` goes
 * away from zero.
 */
export function divideRounded(n: bigint, den: bigint, mode: RoundingMode = 'half_even'): bigint {
  const negative = n < 0n;
  const a = negative ? -n : n;
  const q = a / den;
  const r = a % den;
  let magnitude = q;
  if (r !== 0n) {
    switch (mode) {
      case 'down':
        break;
      case 'up':
        magnitude = q + 1n;
        break;
      case 'half_up':
        if (2n * r >= den) magnitude = q + 1n;
        break;
      case 'half_even':
      default: {
        // Ties go to the even neighbour of the signed value; for a negative
        // value the neighbours are -q and -(q+1), whose parity matches q and q+1.
        // |r/den - 1/2| < 10⁻⁹  <=>  |2r - den| · 10⁹ < 2·den
        const offHalf = 2n * r - den;
        const distance = offHalf < 0n ? -offHalf : offHalf;
        if (distance * BILLION < 2n * den) magnitude = q % 2n === 0n ? q : q + 1n;
        else if (offHalf > 0n) magnitude = q + 1n;
        break;
      }
    }
  }
  return negative ? -magnitude : magnitude;
}

/** A computed amount of minor units back as a number; beyond the safe range it is refused. */
export function minorFromBigInt(value: bigint): number {
  if (value > MAX_SAFE_MINOR || value < -MAX_SAFE_MINOR) throw new InvalidMoneyError('INVALID_MINOR_AMOUNT');
  return noNegativeZero(Number(value));
}

/** The sum of two amounts of minor units; a total beyond the safe range is refused, never rounded. */
export function addMinor(a: number, b: number, overflow: MoneyErrorCode = 'INVALID_MINOR_AMOUNT'): number {
  const sum = a + b;
  if (!Number.isSafeInteger(sum)) throw new InvalidMoneyError(overflow);
  return noNegativeZero(sum);
}

/** The amount times basis points divided by 10,000, rounded with the mode, computed exactly. */
export function applyBasisPoints(
  value: Money,
  basisPoints: number,
  mode: RoundingMode = 'half_even',
): Money {
  if (
    typeof basisPoints !== 'number' ||
    !Number.isInteger(basisPoints) ||
    basisPoints < 0 ||
    basisPoints > 1_000_000
  ) {
    throw new InvalidMoneyError('INVALID_BASIS_POINTS');
  }
  const base = money(value.amountMinor, value.currency);
  const result = divideRounded(BigInt(base.amountMinor) * BigInt(basisPoints), 10_000n, mode);
  return { amountMinor: minorFromBigInt(result), currency: base.currency };
}
