// Asset figures of a property, derived from its six optional stored values and
// never stored themselves: how complete the values are, the cost basis, the
// gross yield, the capitalisation rate and the unrealised gain. All amounts are
// integers in minor units of the property's own currency.

/** The stored asset values of a property, as its record carries them. */
export interface PatrimonyValues {
  readonly acquisitionDate?: unknown;
  readonly acquisitionCostMinor?: unknown;
  readonly acquisitionFeesMinor?: unknown;
  readonly worksMinor?: unknown;
  readonly currentValueMinor?: unknown;
  readonly valuationDate?: unknown;
}

/** The fields counted by the completeness, in the order their gaps are listed (works do not count). */
export const PATRIMONY_COMPLETENESS_FIELDS = [
  'acquisitionDate',
  'acquisitionCostMinor',
  'acquisitionFeesMinor',
  'currentValueMinor',
  'valuationDate',
] as const;

export type PatrimonyCompletenessField = (typeof PATRIMONY_COMPLETENESS_FIELDS)[number];

export interface PatrimonyCompleteness {
  readonly filled: number;
  readonly total: number;
  readonly missing: PatrimonyCompletenessField[];
}

/** What a yield or a rate was divided by. */
export type PatrimonyBasis = 'cost_basis' | 'current_value';

export interface PatrimonyFigures {
  readonly costBasisMinor: number | null;
  /** Annual rent over the yield basis, as a fraction (0.085 for 8.5 %). */
  readonly grossYield: number | null;
  readonly grossYieldBasis: PatrimonyBasis | null;
  /** Annual net operating income over the rate basis, as a fraction. */
  readonly capRate: number | null;
  readonly capRateBasis: PatrimonyBasis | null;
  readonly unrealizedGainMinor: number | null;
}

/** A value is filled unless it is absent, null or the empty text; an amount of 0 is filled. */
function isFilled(value: unknown): boolean {
  return value !== undefined && value !== null && value !== '';
}

/** The amount of a field when it holds an exact integer amount, else null. */
function amountOf(value: unknown): number | null {
  return typeof value === 'number' && Number.isSafeInteger(value) ? value : null;
}

export function patrimonyCompleteness(property: PatrimonyValues): PatrimonyCompleteness {
  const missing = PATRIMONY_COMPLETENESS_FIELDS.filter((field) => !isFilled(property[field]));
  const total = PATRIMONY_COMPLETENESS_FIELDS.length;
  return { filled: total - missing.length, total, missing };
}

/**
 * Acquisition cost plus fees plus works (missing fees or works count 0); null
 * without a cost, since fees and works alone make no cost basis. A sum beyond
 * the exact integer range is null too rather than an inexact amount.
 */
export function costBasis(property: PatrimonyValues): number | null {
  const cost = amountOf(property.acquisitionCostMinor);
  if (cost === null) return null;
  const sum =
    BigInt(cost) +
    BigInt(amountOf(property.acquisitionFeesMinor) ?? 0) +
    BigInt(amountOf(property.worksMinor) ?? 0);
  const result = Number(sum);
  return Number.isSafeInteger(result) && BigInt(result) === sum ? result : null;
}

/** Numerator over denominator; null when the denominator is missing or not above 0, or the numerator is not finite. */
export function safeRatio(
  numerator: number | null | undefined,
  denominator: number | null | undefined,
): number | null {
  if (denominator === null || denominator === undefined || !(denominator > 0)) return null;
  if (typeof numerator !== 'number' || !Number.isFinite(numerator)) return null;
  return numerator / denominator;
}

/**
 * The figures of a property for an annual rent and an annual net operating
 * income. The gross yield prefers the cost basis and falls back to the
 * estimated value; the capitalisation rate prefers the estimated value and
 * falls back to the cost basis. Neither divides by 0.
 */
export function patrimonyFigures(
  property: PatrimonyValues,
  annualRentMinor: number,
  annualIncomeMinor: number,
): PatrimonyFigures {
  const basis = costBasis(property);
  const value = amountOf(property.currentValueMinor);
  const usableValue = value !== null && value > 0 ? value : null;
  const usableBasis = basis !== null && basis > 0 ? basis : null;

  const grossYieldBasis: PatrimonyBasis | null =
    usableBasis !== null ? 'cost_basis' : usableValue !== null ? 'current_value' : null;
  const grossYield = safeRatio(
    annualRentMinor,
    grossYieldBasis === 'cost_basis' ? usableBasis : usableValue,
  );

  const capRateBasis: PatrimonyBasis | null =
    usableValue !== null ? 'current_value' : usableBasis !== null ? 'cost_basis' : null;
  const capRate = safeRatio(
    annualIncomeMinor,
    capRateBasis === 'current_value' ? usableValue : usableBasis,
  );

  const unrealizedGainMinor = usableValue !== null && basis !== null ? usableValue - basis : null;

  return { costBasisMinor: basis, grossYield, grossYieldBasis, capRate, capRateBasis, unrealizedGainMinor };
}
