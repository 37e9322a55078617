// Payment allocation: which open charges a payment settles and by how much; what no charge
// takes is the tenant's prepayment. The core repeats every check against the stored charges.
import { compareDates } from './dates';

export type AllocationStrategy = 'oldest_due_first' | 'rent_first' | 'fees_first';

export interface AllocatableCharge {
  id: string;
  category: string;
  currency: string;
  dueDate: string;
  amountMinor: number;
  amountPaidMinor: number;
}

export interface AllocationPayment {
  amountMinor: number;
  currency: string;
}

export interface AllocationLine {
  chargeId: string;
  amountMinor: number;
}

export interface AllocationPlan {
  currency: string;
  lines: AllocationLine[];
  allocatedMinor: number;
  prepaymentMinor: number;
}

export type AllocationCheck =
  | { ok: true }
  | {
      ok: false;
      code: 'NON_POSITIVE_LINE' | 'DUPLICATE_CHARGE' | 'UNKNOWN_CHARGE' | 'CURRENCY_MISMATCH' | 'CHARGE_OVERPAID' | 'TOTAL_MISMATCH';
      chargeId?: string;
    };

/** The priority of each category under each strategy, lower first; an unknown category is 0. */
export const allocationPriorities: Readonly<Record<AllocationStrategy, Readonly<Record<string, number>>>> = {
  oldest_due_first: { rent: 0, deposit: 0, fee: 0, utilities: 0, other: 0 },
  rent_first: { rent: 0, deposit: 1, fee: 4, utilities: 2, other: 3 },
  fees_first: { rent: 3, deposit: 4, fee: 0, utilities: 1, other: 2 },
};

function priority(strategy: AllocationStrategy, category: string): number {
  const table = allocationPriorities[strategy];
  return Object.prototype.hasOwnProperty.call(table, category) ? table[category] : 0;
}

/** What is still owed on a charge, never below 0. */
export function openAmount(charge: Pick<AllocatableCharge, 'amountMinor' | 'amountPaidMinor'>): number {
  return Math.max(0, charge.amountMinor - charge.amountPaidMinor);
}

/** The proposal of a payment over open charges under a strategy. */
export function allocatePayment(
  payment: AllocationPayment,
  charges: readonly AllocatableCharge[],
  strategy: AllocationStrategy = 'oldest_due_first',
): AllocationPlan {
  const amount = payment.amountMinor;
  if (typeof amount !== 'number' || !Number.isSafeInteger(amount) || amount <= 0) {
    throw new Error('INVALID_PAYMENT_AMOUNT');
  }
  const candidates = charges
    .filter((c) => c.currency === payment.currency && openAmount(c) > 0)
    .slice()
    .sort(
      (a, b) =>
        priority(strategy, a.category) - priority(strategy, b.category) ||
        compareDates(a.dueDate, b.dueDate) ||
        priority('rent_first', a.category) - priority('rent_first', b.category) ||
        (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
    );
  let remaining = amount;
  const lines: AllocationLine[] = [];
  for (const charge of candidates) {
    if (remaining <= 0) break;
    const take = Math.min(remaining, openAmount(charge));
    if (take > 0) {
      lines.push({ chargeId: charge.id, amountMinor: take });
      remaining -= take;
    }
  }
  return { currency: payment.currency, lines, allocatedMinor: amount - remaining, prepaymentMinor: remaining };
}

/** Checks an allocation the user may have changed by hand against the charges it names. */
export function validateAllocation(
  payment: AllocationPayment,
  lines: readonly AllocationLine[],
  prepaymentMinor: number,
  charges: readonly AllocatableCharge[],
): AllocationCheck {
  const seen = new Set<string>();
  let total = 0;
  for (const line of lines) {
    if (!Number.isSafeInteger(line.amountMinor) || line.amountMinor <= 0) {
      return { ok: false, code: 'NON_POSITIVE_LINE', chargeId: line.chargeId };
    }
    if (seen.has(line.chargeId)) return { ok: false, code: 'DUPLICATE_CHARGE', chargeId: line.chargeId };
    seen.add(line.chargeId);
    const charge = charges.find((c) => c.id === line.chargeId);
    if (!charge) return { ok: false, code: 'UNKNOWN_CHARGE', chargeId: line.chargeId };
    if (charge.currency !== payment.currency) return { ok: false, code: 'CURRENCY_MISMATCH', chargeId: line.chargeId };
    if (line.amountMinor > openAmount(charge)) return { ok: false, code: 'CHARGE_OVERPAID', chargeId: line.chargeId };
    total += line.amountMinor;
  }
  if (!Number.isSafeInteger(prepaymentMinor) || prepaymentMinor < 0 || !Number.isSafeInteger(total + prepaymentMinor) ||
      total + prepaymentMinor !== payment.amountMinor) {
    return { ok: false, code: 'TOTAL_MISMATCH' };
  }
  return { ok: true };
}
