import { describe, expect, it } from 'vitest';
import { allocatePayment, openAmount, validateAllocation, type AllocatableCharge, type AllocationStrategy } from './allocation';

const c = (id: string, category: string, dueDate: string, amountMinor: number, amountPaidMinor = 0, currency = 'XOF'): AllocatableCharge => ({
  id, category, dueDate, amountMinor, amountPaidMinor, currency,
});

const rentMar = c('r1', 'rent', '2026-03-05', 100_000);
const feeMar = c('f1', 'fee', '2026-03-05', 10_000);
const rentApr = c('r2', 'rent', '2026-04-05', 100_000);
const feeApr = c('f2', 'fee', '2026-04-20', 5_000);

describe('allocatePayment', () => {
  it('settles a rent and a fee and keeps the rest as prepayment', () => {
    expect(allocatePayment({ amountMinor: 150_000, currency: 'XOF' }, [feeMar, rentMar])).toEqual({
      currency: 'XOF',
      lines: [{ chargeId: 'r1', amountMinor: 100_000 }, { chargeId: 'f1', amountMinor: 10_000 }],
      allocatedMinor: 110_000,
      prepaymentMinor: 40_000,
    });
  });

  it.each<[AllocationStrategy, number, string[]]>([
    ['oldest_due_first', 300_000, ['r1', 'f1', 'r2', 'f2']], // rent before the fee of the same day
    ['fees_first', 300_000, ['f1', 'f2', 'r1', 'r2']],
    ['rent_first', 300_000, ['r1', 'r2', 'f1', 'f2']],
    ['oldest_due_first', 105_000, ['r1', 'f1']], // the second line takes only what remains
  ])('%s over %s orders %j', (strategy, amount, order) => {
    const plan = allocatePayment({ amountMinor: amount, currency: 'XOF' }, [feeApr, rentApr, feeMar, rentMar], strategy);
    expect(plan.lines.map((l) => l.chargeId)).toEqual(order);
    expect(plan.allocatedMinor + plan.prepaymentMinor).toBe(amount);
  });

  it('ignores other currencies and settled charges, respects partial payments and breaks ties by id', () => {
    const plan = allocatePayment({ amountMinor: 90_000, currency: 'XOF' }, [
      c('b', 'rent', '2026-03-05', 50_000, 20_000),
      c('a', 'rent', '2026-03-05', 50_000),
      c('e', 'rent', '2026-01-05', 50_000, 0, 'EUR'),
      c('p', 'rent', '2026-01-05', 50_000, 50_000),
    ]);
    expect(plan.lines).toEqual([{ chargeId: 'a', amountMinor: 50_000 }, { chargeId: 'b', amountMinor: 30_000 }]);
    expect(plan.prepaymentMinor).toBe(10_000);
    expect(allocatePayment({ amountMinor: 7, currency: 'GNF' }, [rentMar])).toMatchObject({ lines: [], prepaymentMinor: 7 });
  });

  it.each([0, -5, 12.5, 2 ** 53])('refuses an amount of %s', (amountMinor) => {
    expect(() => allocatePayment({ amountMinor, currency: 'XOF' }, [rentMar])).toThrow('INVALID_PAYMENT_AMOUNT');
  });

  it('refuses a malformed due date', () => {
    expect(() => allocatePayment({ amountMinor: 10, currency: 'XOF' }, [rentMar, c('x', 'rent', '2026-02-30', 5)])).toThrow('INVALID_ISO_DATE');
  });

  it('openAmount is never below 0', () => {
    expect(openAmount({ amountMinor: 10, amountPaidMinor: 12 })).toBe(0);
  });
});

describe('validateAllocation', () => {
  const pay = { amountMinor: 100, currency: 'XOF' };
  const charges = [c('a', 'rent', '2026-03-05', 60), c('b', 'rent', '2026-03-05', 50, 20), c('e', 'rent', '2026-03-05', 50, 0, 'EUR')];
  it.each<[string, { chargeId: string; amountMinor: number }[], number, unknown]>([
    ['a valid allocation', [{ chargeId: 'a', amountMinor: 60 }, { chargeId: 'b', amountMinor: 30 }], 10, { ok: true }],
    ['lines of 60 and 30 with 5 prepaid on 100', [{ chargeId: 'a', amountMinor: 60 }, { chargeId: 'b', amountMinor: 30 }], 5, { ok: false, code: 'TOTAL_MISMATCH' }],
    ['a line of 0', [{ chargeId: 'a', amountMinor: 0 }], 100, { ok: false, code: 'NON_POSITIVE_LINE', chargeId: 'a' }],
    ['the same unknown charge twice', [{ chargeId: 'z', amountMinor: 1 }, { chargeId: 'z', amountMinor: 1 }], 98, { ok: false, code: 'UNKNOWN_CHARGE', chargeId: 'z' }],
    ['the same charge twice', [{ chargeId: 'a', amountMinor: 10 }, { chargeId: 'a', amountMinor: 10 }], 80, { ok: false, code: 'DUPLICATE_CHARGE', chargeId: 'a' }],
    ['another currency', [{ chargeId: 'e', amountMinor: 10 }], 90, { ok: false, code: 'CURRENCY_MISMATCH', chargeId: 'e' }],
    ['above the open amount', [{ chargeId: 'b', amountMinor: 31 }], 69, { ok: false, code: 'CHARGE_OVERPAID', chargeId: 'b' }],
    ['a negative prepayment', [{ chargeId: 'a', amountMinor: 60 }], -1, { ok: false, code: 'TOTAL_MISMATCH' }],
  ])('%s', (_name, lines, prepayment, expected) => {
    expect(validateAllocation(pay, lines, prepayment, charges)).toEqual(expected);
  });
});
