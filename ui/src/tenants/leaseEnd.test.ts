import { describe, expect, it } from 'vitest';
import type { Charge } from '../lib/wire/charges';
import type { Lease } from '../lib/wire/leases';
import { buildChargeCancellations, buildSettleDepositInput, depositFigures, endChecklist, settlementPlan } from './leaseEnd';

const lease: Lease = {
  id: 'l1', unitId: 'u1', tenantId: 't1', propertyId: 'p1', currency: 'XOF', unitLabel: 'A1',
  propertyName: 'Résidence Cocotiers', tenantName: 'Awa Koffi', status: 'ended', startsOn: '2026-01-01',
  endsOn: '2026-03-31', endedAt: '2026-03-31', dueDay: 5, monthlyRentMinor: 100000, securityDepositMinor: 500,
  chargeTrackingStartsOn: '2026-01-01', prorateFirstMonth: false, prorateLastMonth: false,
  lateFeeEnabled: false, lateFeeBasisPoints: 500, lateFeeAfterDays: 30, contractReference: null,
  notes: null, createdAt: '', updatedAt: '', hasHistory: true, depositCollectedMinor: 800, depositSettledMinor: 300,
  depositDueMinor: 0,
};

const charge = (id: string, category: string, amountMinor: number, amountPaidMinor = 0): Charge =>
  ({
    id, propertyId: 'p1', unitId: 'u1', leaseId: 'l1', category, description: `${category} ${id}`, currency: 'XOF',
    amountMinor, amountPaidMinor, dueDate: '2026-04-05', status: 'due',
  }) as Charge;

describe('the end of a lease', () => {
  it('reverses each charge in the given order on the role of its category', () => {
    const list = buildChargeCancellations([charge('r', 'rent', 100), charge('d', 'deposit', 50)], '2026-03-31', 'Bail clos', 'SYSCOHADA');
    expect(list.map((c) => c.chargeId)).toEqual(['r', 'd']);
    expect(list[1].entry.description).toBe('Annulation — deposit d — Bail clos');
    expect(list[1].entry.lines.map((l) => [l.role, l.debitMinor ?? 0, l.creditMinor ?? 0, l.leaseId])).toEqual([
      ['security_deposit_liability', 50, 0, 'l1'],
      ['tenant_receivable', 0, 50, 'l1'],
    ]);
    expect(list[0].entry.entryDate).toBe('2026-03-31');
  });

  it('counts what the end cancels and what stays due', () => {
    const preview = {
      chargesToCancel: [charge('r1', 'rent', 100), charge('f', 'fee', 7), charge('d', 'deposit', 50)],
      chargesKept: [charge('k', 'rent', 100, 30)],
      depositCollectedMinor: 500, depositSettledMinor: 500,
    };
    expect(endChecklist(preview)).toEqual({ rentCount: 2, rentMinor: 107, advanceBackMinor: 0, depositMinor: 50, keptCount: 1, keptMinor: 70, heldMinor: 0 });
  });

  it('tells what the advance had paid of the rents the end undoes', () => {
    const preview = { chargesToCancel: [charge('r1', 'rent', 100, 100), charge('r2', 'rent', 100)], chargesKept: [], depositCollectedMinor: 0, depositSettledMinor: 0 };
    expect(endChecklist(preview)).toMatchObject({ rentCount: 2, rentMinor: 200, advanceBackMinor: 100 });
  });
});

describe('the settlement of a deposit', () => {
  it.each([
    ['', 0, 500, true, null],
    ['  ', 0, 500, true, null],
    ['100', 100, 400, true, null],
    ['500', 500, 0, true, null],
    ['501', 0, 0, false, 'tooLarge'],
    ['-1', 0, 0, false, null],
    ['abc', 0, 0, false, 'invalid', 'INVALID_MONEY_AMOUNT'],
    ['1,901', 0, 0, false, 'invalid', 'AMBIGUOUS_AMOUNT'],
  ])('a withholding typed %j of a held 500', (text, withheld, refund, valid, error, reason?: string) => {
    expect(depositFigures(text, 'XOF', 500)).toEqual({ withheldMinor: withheld, refundMinor: refund, valid, error, ...(reason ? { reason } : {}) });
  });

  it.each([
    ['1,901', 'en', 1901, 0],
    ['1,901', 'fr', 0, 0],
  ])('a withholding typed %j in %s of a held 2 000', (text, language, withheld, refund) => {
    const figures = depositFigures(text, 'XOF', 2000, language);
    expect(figures.withheldMinor).toBe(withheld);
    expect(figures.refundMinor).toBe(withheld ? 2000 - withheld : refund);
  });

  it('settles the whole held deposit, the method "other" standing in the entry for none', () => {
    const input = buildSettleDepositInput(lease, { refundedMinor: 0, withheldMinor: 500, method: null, settledOn: '2026-04-02', note: '  ' }, 'SYSCOHADA', 'en');
    expect(input).toMatchObject({ leaseId: 'l1', refundedMinor: 0, withheldMinor: 500, method: null, settledOn: '2026-04-02', note: null });
    expect(input.entry.description).toBe('Security deposit return — A1 — Awa Koffi');
    expect(input.entry.lines.map((l) => [l.role, l.debitMinor ?? 0, l.creditMinor ?? 0])).toEqual([
      ['security_deposit_liability', 500, 0],
      ['other_revenue', 0, 500],
    ]);
    const refund = buildSettleDepositInput(lease, { refundedMinor: 400, withheldMinor: 100, method: 'cheque', settledOn: '2026-04-02', note: 'Serrure' }, 'SYSCOHADA', 'fr');
    expect(refund.entry.lines.map((l) => l.role)).toEqual(['security_deposit_liability', 'bank', 'other_revenue']);
    expect(refund.note).toBe('Serrure');
  });
});

describe('what a settlement settles of the charges left open', () => {
  const open = [
    { id: 'feb', category: 'rent', dueDate: '2026-02-05', amountMinor: 100_000, amountPaidMinor: 0 },
    { id: 'jan', category: 'rent', dueDate: '2026-01-05', amountMinor: 100_000, amountPaidMinor: 30_000 },
    { id: 'dep', category: 'deposit', dueDate: '2026-01-01', amountMinor: 50_000, amountPaidMinor: 0 },
  ];
  const ended = (deposit: number, advance: number) =>
    ({ ...lease, depositCollectedMinor: deposit, depositSettledMinor: 0, advanceHeldMinor: advance }) as typeof lease;
  // deposit held, advance held, withheld → [charge, from advance, from deposit]…, refund, revenue, entry lines
  it.each([
    // The case: rent left open, the whole deposit withheld; the receivable is credited, not revenue.
    [50_000, 0, 50_000, [['jan', 0, 50_000]], 0, 0,
      [['security_deposit_liability', 50_000, 0], ['tenant_receivable', 0, 50_000]]],
    // Oldest first, deposits aside; what the withholding leaves over is revenue.
    [200_000, 0, 190_000, [['jan', 0, 70_000], ['feb', 0, 100_000]], 10_000, 20_000,
      [['security_deposit_liability', 200_000, 0], ['cash', 0, 10_000], ['tenant_receivable', 0, 170_000], ['other_revenue', 0, 20_000]]],
    // The advance goes first, the withholding next; the deposit not withheld is refunded.
    [200_000, 50_000, 100_000, [['jan', 50_000, 20_000], ['feb', 0, 80_000]], 100_000, 0,
      [['security_deposit_liability', 200_000, 0], ['tenant_prepayment', 50_000, 0], ['cash', 0, 100_000], ['tenant_receivable', 0, 150_000]]],
    // An advance larger than what is open: the rest goes back with the deposit.
    [100_000, 200_000, 0, [['jan', 70_000, 0], ['feb', 100_000, 0]], 130_000, 0,
      [['security_deposit_liability', 100_000, 0], ['tenant_prepayment', 200_000, 0], ['cash', 0, 130_000], ['tenant_receivable', 0, 170_000]]],
    // An advance alone, no deposit held.
    [0, 30_000, 0, [['jan', 30_000, 0]], 0, 0, [['tenant_prepayment', 30_000, 0], ['tenant_receivable', 0, 30_000]]],
  ] as const)('deposit %i, advance %i, withheld %i', (deposit, advance, withheld, settled, refund, revenue, lines) => {
    const plan = settlementPlan(ended(deposit, advance), open, withheld);
    expect(plan.settled.map((c) => [c.chargeId, c.fromAdvanceMinor, c.fromDepositMinor])).toEqual(settled);
    expect([plan.refundMinor, plan.revenueMinor]).toEqual([refund, revenue]);
    const input = buildSettleDepositInput(
      ended(deposit, advance),
      { refundedMinor: deposit - withheld, withheldMinor: withheld, method: 'cash', settledOn: '2026-03-05', note: '' },
      'SYSCOHADA', 'fr', open,
    );
    expect(input.advanceMinor).toBe(advance);
    expect(input.entry.lines.map((l) => [l.role, l.debitMinor ?? 0, l.creditMinor ?? 0])).toEqual(lines);
  });
});
