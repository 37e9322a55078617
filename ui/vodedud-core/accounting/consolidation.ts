// Consolidation of per-currency figures into the reporting currency. Each currency is converted
// at the latest stored rate on or before the date (the inverse pair only when the direct pair has
// no rate at all); a currency without any rate is listed as missing and left out of the totals.
// Conversion is exact: the rate is taken as the decimal number it was entered as, the product is
// a rational computed with BigInt, and only the final rounding loses anything.

import {
  InvalidMoneyError,
  addMinor,
  assertCurrencyCode,
  currencyDecimals,
  divideRounded,
  minorFromBigInt,
  money,
  type Money,
  type RoundingMode,
} from '../money';
import { assertIsoDate, isIsoDate } from '../dates';

/** One stored exchange rate: one unit of `base` is worth `rate` units of `quote` from `asOf` on. */
export interface FxRateEntry {
  base: string;
  quote: string;
  rate: number;
  asOf: string;
  source?: string | null;
}

/** A stored rate as the core lists it. */
export interface FxRateRecord {
  id?: string;
  baseCurrency: string;
  quoteCurrency: string;
  rate: number;
  asOf: string;
  source?: string | null;
}

export class MissingFxRateError extends Error {
  readonly from: string;
  readonly to: string;
  readonly asOf: string;
  constructor(from: string, to: string, asOf: string) {
    super(`MISSING_FX_RATE:${from}:${to}:${asOf}`);
    this.name = 'MissingFxRateError';
    this.from = from;
    this.to = to;
    this.asOf = asOf;
  }
}

export interface FxRateFound {
  rate: number;
  asOf: string;
  inverted: boolean;
}

export interface ConvertedMoney {
  amountMinor: number;
  currency: string;
  rateUsed: number;
  rateAsOf: string;
}

export interface ConsolidationRate {
  currency: string;
  rate: number;
  rateAsOf: string;
}

export interface Consolidation {
  reportingCurrency: string;
  totals: Record<string, number>;
  rates: ConsolidationRate[];
  missing: string[];
}

/** A figure row to consolidate: its currency and one integer per key. */
export type ConsolidationRow = { readonly currency: string } & { readonly [key: string]: unknown };

/** The rates of the core's listing in the shape the consolidation reads. */
export function fxRateEntries(records: readonly FxRateRecord[]): FxRateEntry[] {
  return records.map((r) => ({
    base: r.baseCurrency,
    quote: r.quoteCurrency,
    rate: r.rate,
    asOf: r.asOf,
    source: r.source ?? null,
  }));
}

function usable(entry: FxRateEntry, date: string): boolean {
  return (
    typeof entry.rate === 'number' &&
    Number.isFinite(entry.rate) &&
    entry.rate > 0 &&
    isIsoDate(entry.asOf) &&
    entry.asOf <= date
  );
}

// ---------------------------------------------------------------------------
// Exact arithmetic

interface Fraction {
  num: bigint;
  den: bigint;
}

/** The decimal value a rate was written as (its shortest round-trip text), as a fraction. */
function decimalFraction(rate: number): Fraction {
  if (!Number.isFinite(rate) || rate <= 0) throw new InvalidMoneyError('NON_FINITE_VALUE');
  const m = /^(\d+)(?:\.(\d+))?(?:e([+-]?\d+))?$/.exec(String(rate));
  if (!m) throw new InvalidMoneyError('NON_FINITE_VALUE');
  const digits = BigInt(m[1]! + (m[2] ?? ''));
  const exponent = Number(m[3] ?? '0') - (m[2] ?? '').length;
  return exponent >= 0
    ? { num: digits * 10n ** BigInt(exponent), den: 1n }
    : { num: digits, den: 10n ** BigInt(-exponent) };
}

interface ExactRate {
  found: FxRateFound;
  /** The rate used, as an exact fraction. */
  exact: Fraction;
}

function lookUpRate(rates: readonly FxRateEntry[], from: string, to: string, date: string): ExactRate {
  assertCurrencyCode(from);
  assertCurrencyCode(to);
  assertIsoDate(date);
  if (from === to) return { found: { rate: 1, asOf: date, inverted: false }, exact: { num: 1n, den: 1n } };
  // Latest first; entries of one date keep their given order.
  const candidates = rates
    .map((entry, index) => ({ entry, index }))
    .filter(({ entry }) => usable(entry, date))
    .sort((a, b) => (a.entry.asOf < b.entry.asOf ? 1 : a.entry.asOf > b.entry.asOf ? -1 : a.index - b.index))
    .map(({ entry }) => entry);
  const direct = candidates.find((c) => c.base === from && c.quote === to);
  if (direct) {
    return { found: { rate: direct.rate, asOf: direct.asOf, inverted: false }, exact: decimalFraction(direct.rate) };
  }
  const inverse = candidates.find((c) => c.base === to && c.quote === from);
  if (inverse) {
    // The reciprocal is taken exactly, not through the float 1 ÷ rate.
    const stored = decimalFraction(inverse.rate);
    return {
      found: { rate: 1 / inverse.rate, asOf: inverse.asOf, inverted: true },
      exact: { num: stored.den, den: stored.num },
    };
  }
  throw new MissingFxRateError(from, to, date);
}

/**
 * The rate from one currency to another on a date: the latest direct rate on or before it, else
 * (only when the pair has no direct rate on or before the date) the inverse of the latest rate of
 * the reversed pair. Throws a MissingFxRateError when neither exists.
 */
export function findFxRate(
  rates: readonly FxRateEntry[],
  from: string,
  to: string,
  date: string,
): FxRateFound {
  return lookUpRate(rates, from, to, date).found;
}

/** Minor units of one currency in minor units of another, computed exactly and rounded once. */
function convertMinor(amountMinor: number, from: string, to: string, rate: Fraction, mode: RoundingMode): number {
  if (from === to) return amountMinor;
  const scaleFrom = 10n ** BigInt(currencyDecimals(from));
  const scaleTo = 10n ** BigInt(currencyDecimals(to));
  return minorFromBigInt(divideRounded(BigInt(amountMinor) * rate.num * scaleTo, rate.den * scaleFrom, mode));
}

/**
 * Converts money into another currency at the rate known on the date: the amount in major
 * units times the rate, in minor units of the target, rounded (by default half to even).
 */
export function convertMoney(
  value: Money,
  targetCurrency: string,
  rates: readonly FxRateEntry[],
  date: string,
  mode: RoundingMode = 'half_even',
): ConvertedMoney {
  const source = money(value.amountMinor, value.currency);
  assertCurrencyCode(targetCurrency);
  const { found, exact } = lookUpRate(rates, source.currency, targetCurrency, date);
  return {
    amountMinor: convertMinor(source.amountMinor, source.currency, targetCurrency, exact, mode),
    currency: targetCurrency,
    rateUsed: found.rate,
    rateAsOf: found.asOf,
  };
}

/**
 * Adds the rows' figures into the reporting currency, key by key. A row whose currency has no
 * rate is left out of every total and its currency listed as missing; every other failure is
 * passed on. Each converted figure is rounded on its own before it is added.
 */
export function consolidate(
  rows: readonly ConsolidationRow[],
  keys: readonly string[],
  reportingCurrency: string,
  rates: readonly FxRateEntry[],
  date: string,
): Consolidation {
  assertCurrencyCode(reportingCurrency);
  assertIsoDate(date);
  const totals: Record<string, number> = {};
  for (const key of keys) totals[key] = 0;
  const used: ConsolidationRate[] = [];
  const missing: string[] = [];
  for (const row of rows) {
    let rate: ExactRate;
    try {
      rate = lookUpRate(rates, row.currency, reportingCurrency, date);
    } catch (error) {
      if (!(error instanceof MissingFxRateError)) throw error;
      if (!missing.includes(row.currency)) missing.push(row.currency);
      continue;
    }
    if (row.currency !== reportingCurrency && !used.some((r) => r.currency === row.currency)) {
      used.push({ currency: row.currency, rate: rate.found.rate, rateAsOf: rate.found.asOf });
    }
    for (const key of keys) {
      const amount = money(row[key] as number, row.currency).amountMinor;
      const converted = convertMinor(amount, row.currency, reportingCurrency, rate.exact, 'half_even');
      totals[key] = addMinor(totals[key]!, converted);
    }
  }
  return { reportingCurrency, totals, rates: used, missing };
}
