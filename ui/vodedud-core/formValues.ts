// Moving amounts and percentages between the core's integers (minor units,
// basis points) and the texts of form fields.

import { minorToDecimalText, parseMoney } from './money';

/** The text of an amount field: empty for none, else plain decimals with "." and no grouping. */
export function minorToFieldText(amountMinor: number | null | undefined, currency: string): string {
  if (amountMinor === null || amountMinor === undefined) return '';
  return minorToDecimalText(amountMinor, currency);
}

/** None for an empty or blank field, else the amount in minor units; money errors propagate. */
export function parseOptionalAmount(text: string | null | undefined, currency: string, language?: string): number | null {
  if (text === null || text === undefined || /^\s*$/u.test(text)) return null;
  return parseMoney(text, currency, language).amountMinor;
}

/**
 * Runs an action; a thrown error whose message is a bare code (A to Z and
 * "_") becomes "INVARIANT:" + code + ":" + field, the form the core gives
 * its own field errors, so that forms attach it to the field.
 */
export function withFieldCode<T>(field: string, action: () => T): T {
  try {
    return action();
  } catch (err) {
    const message = err instanceof Error ? err.message : undefined;
    if (typeof message === 'string' && /^[A-Z_]+$/.test(message)) {
      throw new Error(`INVARIANT:${message}:${field}`);
    }
    throw err;
  }
}

/**
 * Basis points of a typed percentage ("12,5" or "12.5"): blanks removed, the
 * first comma read as the decimal point, times 100, a half rounded upwards.
 * 0 for an empty text; NaN for a text that is not a number.
 */
export function percentToBasisPoints(text: string): number {
  const s = String(text ?? '').replace(/\s/gu, '').replace(',', '.');
  if (s === '') return 0;
  const m = /^(-?)(\d*)(?:\.(\d*))?$/.exec(s);
  if (!m || (m[2] === '' && (m[3] ?? '') === '')) return Number.NaN;
  const frac = m[3] ?? '';
  // value = digits / 10^k exactly; basis points = floor(value * 100 + 1/2).
  let n = BigInt((m[2] || '0') + frac);
  if (m[1] === '-') n = -n;
  const den = 10n ** BigInt(frac.length);
  const num = n * 200n + den;
  const twoDen = 2n * den;
  let q = num / twoDen;
  if (num % twoDen !== 0n && num < 0n) q -= 1n;
  return Number(q);
}

/** The percentage text of basis points with a decimal comma and no trailing zeros; empty for 0 or none. */
export function basisPointsToPercent(basisPoints: number | null | undefined): string {
  if (basisPoints === null || basisPoints === undefined || basisPoints === 0) return '';
  if (!Number.isFinite(basisPoints)) return '';
  const bp = Math.round(basisPoints);
  const negative = bp < 0;
  const a = Math.abs(bp);
  const whole = Math.floor(a / 100);
  const frac = String(a % 100).padStart(2, '0').replace(/0+$/, '');
  return (negative ? '-' : '') + String(whole) + (frac ? ',' + frac : '');
}
