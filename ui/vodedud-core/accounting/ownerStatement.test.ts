import { describe, expect, it } from 'vitest';

import {
  assembleOwnerStatement, computeManagementFees, computeOwnerStatement, feeBaseAmount, mandateInForce,
  type StatementCollection, type StatementJournalLine,
} from './ownerStatement';

const period = { start: '2026-02-01', end: '2026-02-28' };
const collection = (over: Partial<StatementCollection> = {}): StatementCollection => ({
  paymentId: 'pay', propertyId: 'p1', leaseId: 'l1', date: '2026-02-10', kind: 'payment', currency: 'XOF',
  allocations: [{ category: 'rent', amountMinor: 80_000 }, { category: 'deposit', amountMinor: 15_000 }, { category: 'fee', amountMinor: 5_000 }],
  prepaymentMinor: 0, ...over,
});
const mandate = (id: string, startsOn: string, endsOn: string | null, feeBasisPoints = 1000, feeBase = 'collected_excluding_deposits') =>
  ({ id, startsOn, endsOn, feeBasisPoints, feeBase });
let n = 0;
const line = (entryId: string, entryDate: string, role: string, amount: number, sourceType: string, over: Partial<StatementJournalLine> = {}): StatementJournalLine => ({
  entryId, entryDate, propertyId: 'p1', currency: 'XOF', role, debitMinor: Math.max(amount, 0), creditMinor: Math.max(-amount, 0),
  sourceType, description: `e${++n}`, leaseId: null, ...over,
});

describe('feeBaseAmount', () => {
  it.each([
    [0, 'payment', 'collected_excluding_deposits', 85_000],
    [0, 'payment', 'rent_only', 80_000],
    [2_000, 'payment', 'collected_excluding_deposits', 87_000],
    [2_000, 'payment', 'rent_only', 82_000],
    [2_000, 'reversal', 'collected_excluding_deposits', -87_000],
    [0, 'reversal', 'rent_only', -80_000],
  ])('prepayment %i, %s, %s → %i', (prepaymentMinor, kind, base, expected) => {
    expect(feeBaseAmount(collection({ prepaymentMinor, kind }), base)).toBe(expected);
  });
});

describe('computeManagementFees', () => {
  const fees = (collections: StatementCollection[], mandates = [mandate('m1', '2026-01-01', null)], vatBasisPoints = 1800) =>
    computeManagementFees({ currency: 'XOF', period, collections, mandates, vatBasisPoints });
  const rent = (propertyId: string, amountMinor: number, kind = 'payment', date = '2026-02-10') =>
    collection({ propertyId, kind, date, allocations: [{ category: 'rent', amountMinor }] });

  it.each([
    [12_345, 1_234],
    [12_355, 1_236],
  ])('a base of %i at 10 %% gives %i (half to even)', (base, fee) => {
    expect(fees([rent('p1', base)]).lines[0]!.feeMinor).toBe(fee);
  });

  it('computes the VAT per property, and a property with more reversals than payments owes nothing', () => {
    const f = fees([rent('p1', 100_000), rent('p2', 55_555), rent('p3', 1_000), rent('p3', 3_000, 'reversal'),
      rent('p4', 2_000), rent('p4', 2_000, 'reversal'), rent('p1', 1_000, 'payment', '2026-03-01'),
      collection({ currency: 'EUR' })]);
    expect(f.properties).toEqual([
      { propertyId: 'p1', baseMinor: 100_000, feeHtMinor: 10_000, vatMinor: 1_800, feeTtcMinor: 11_800, negativeBase: false },
      { propertyId: 'p2', baseMinor: 55_555, feeHtMinor: 5_556, vatMinor: 1_000, feeTtcMinor: 6_556, negativeBase: false },
      { propertyId: 'p3', baseMinor: -2_000, feeHtMinor: 0, vatMinor: 0, feeTtcMinor: 0, negativeBase: true },
      { propertyId: 'p4', baseMinor: 0, feeHtMinor: 0, vatMinor: 0, feeTtcMinor: 0, negativeBase: false },
    ]);
    expect(f.lines[2]!.feeMinor).toBe(-200);
    expect(f.totals).toEqual({ baseMinor: 153_555, feeHtMinor: 15_556, vatMinor: 2_800, feeTtcMinor: 18_356 });
  });

  it('splits a property between a mandate and its amendment, and counts days without a mandate apart', () => {
    const f = fees(
      [rent('p1', 10_000, 'payment', '2026-02-03'), rent('p1', 10_000, 'payment', '2026-02-15'),
        rent('p1', 10_000, 'payment', '2026-02-16'), rent('p1', 4_000, 'payment', '2026-02-20')],
      [mandate('m3', '2026-02-21', null, 500), mandate('m2', '2026-02-16', '2026-02-19', 1200), mandate('m1', '2026-02-05', '2026-02-15', 1000)],
    );
    expect(f.lines.map((l) => [l.mandateId, l.baseMinor, l.feeMinor])).toEqual([['m1', 10_000, 1_000], ['m2', 10_000, 1_200]]);
    expect(f.outsideMandateMinor).toBe(14_000);
    expect(mandateInForce([], '2026-02-01')).toBeUndefined();
  });

  it('refuses a VAT rate out of range', () => {
    expect(() => fees([], [], 10_001)).toThrow('INVALID_VAT_RATE');
    expect(() => fees([], [], 1.5)).toThrow('INVALID_VAT_RATE');
  });
});

describe('computeOwnerStatement', () => {
  it('follows the cash from opening to closing by kind, with the deposits held and the figures per lease', () => {
    const lines = [
      line('dep', '2026-01-05', 'tenant_receivable', 50_000, 'charge', { leaseId: 'l1' }),
      line('dep', '2026-01-05', 'security_deposit_liability', -50_000, 'charge', { leaseId: 'l1' }),
      line('pay0', '2026-01-06', 'cash', 50_000, 'payment'),
      line('pay0', '2026-01-06', 'tenant_receivable', -50_000, 'payment', { leaseId: 'l1' }),
      line('rent', '2026-02-05', 'tenant_receivable', 100_000, 'charge', { leaseId: 'l1' }),
      line('rent', '2026-02-05', 'rent_revenue', -100_000, 'charge', { leaseId: 'l1' }),
      line('pay1', '2026-02-06', 'bank', 100_000, 'payment'),
      line('pay1', '2026-02-06', 'tenant_receivable', -100_000, 'payment', { leaseId: 'l1' }),
      line('fee', '2026-02-28', 'expense_management_fees', 8_000, 'expense'),
      line('fee', '2026-02-28', 'bank', -8_000, 'expense'),
      line('fix', '2026-02-20', 'expense_maintenance', 5_000, 'expense'),
      line('fix', '2026-02-20', 'cash', -5_000, 'expense'),
      line('out', '2026-02-25', 'owner_drawings', 30_000, 'owner_drawing', { propertyId: null }),
      line('out', '2026-02-25', 'mobile_money', -30_000, 'owner_drawing', { propertyId: null }),
      line('eur', '2026-02-25', 'cash', 1, 'payment', { currency: 'EUR' }),
      line('late', '2026-03-01', 'cash', 7, 'payment'),
    ];
    const s = computeOwnerStatement({ currency: 'XOF', period, lines, collections: [collection({ allocations: [{ category: 'rent', amountMinor: 100_000 }] })] });
    expect([s.openingCashMinor, s.closingCashMinor, s.invariantHolds]).toEqual([50_000, 107_000, true]);
    expect(s.movements).toEqual({ receipts: 100_000, reversals: 0, expenses: -5_000, fees: -8_000, depositRefunds: 0, payouts: -30_000, contributions: 0, other: 0 });
    expect(s.details.map((d) => [d.date, d.kind])).toEqual([
      ['2026-02-06', 'receipts'], ['2026-02-20', 'expenses'], ['2026-02-25', 'payouts'], ['2026-02-28', 'fees'],
    ]);
    expect(s.leases).toEqual([{ leaseId: 'l1', propertyId: 'p1', calledMinor: 100_000, collectedMinor: 100_000, depositsCollectedMinor: 0, outstandingEndMinor: 0 }]);
    expect([s.depositsHeldEndMinor, s.availableMinor]).toEqual([50_000, 57_000]);
  });

  it('gives the same figures from the period lines and the opening the core sums, month after month', () => {
    const history = [
      line('dep', '2026-01-05', 'tenant_receivable', 50_000, 'charge', { leaseId: 'l1' }),
      line('dep', '2026-01-05', 'security_deposit_liability', -50_000, 'charge', { leaseId: 'l1' }),
      line('r2', '2026-01-05', 'tenant_receivable', 90_000, 'charge', { leaseId: 'l2', propertyId: 'p2' }),
      line('r2', '2026-01-05', 'rent_revenue', -90_000, 'charge', { leaseId: 'l2', propertyId: 'p2' }),
      line('pay0', '2026-01-06', 'cash', 50_000, 'payment'),
      line('pay0', '2026-01-06', 'tenant_receivable', -50_000, 'payment', { leaseId: 'l1' }),
      line('adv', '2026-01-20', 'cash', 30_000, 'payment'),
      line('adv', '2026-01-20', 'tenant_prepayment', -30_000, 'payment', { leaseId: 'l1' }),
      line('rent', '2026-02-05', 'tenant_receivable', 100_000, 'charge', { leaseId: 'l1' }),
      line('rent', '2026-02-05', 'rent_revenue', -100_000, 'charge', { leaseId: 'l1' }),
      line('pay1', '2026-02-06', 'bank', 60_000, 'payment'),
      line('pay1', '2026-02-06', 'tenant_receivable', -60_000, 'payment', { leaseId: 'l1' }),
      line('fix', '2026-02-20', 'expense_maintenance', 5_000, 'expense'),
      line('fix', '2026-02-20', 'cash', -5_000, 'expense'),
      line('back', '2026-03-02', 'security_deposit_liability', 20_000, 'deposit_return', { leaseId: 'l1' }),
      line('back', '2026-03-02', 'cash', -20_000, 'deposit_return', { leaseId: 'l1' }),
      line('pay2', '2026-03-09', 'mobile_money', 40_000, 'payment'),
      line('pay2', '2026-03-09', 'tenant_receivable', -40_000, 'payment', { leaseId: 'l1' }),
      line('use', '2026-03-10', 'tenant_prepayment', 30_000, 'payment', { leaseId: 'l1' }),
      line('use', '2026-03-10', 'tenant_receivable', -30_000, 'payment', { leaseId: 'l1' }),
    ];
    // What the core answers before each month: the treasury, the deposit liability, the advances,
    // the receivables.
    const months = [
      { start: '2026-01-01', end: '2026-01-31', cash: 0, liability: 0, advances: 0, receivables: [] },
      { start: '2026-02-01', end: '2026-02-28', cash: 80_000, liability: 50_000, advances: 30_000,
        receivables: [{ leaseId: 'l1', propertyId: 'p1', receivableMinor: 0 }, { leaseId: 'l2', propertyId: 'p2', receivableMinor: 90_000 }] },
      { start: '2026-03-01', end: '2026-03-31', cash: 135_000, liability: 50_000, advances: 30_000,
        receivables: [{ leaseId: 'l1', propertyId: 'p1', receivableMinor: 40_000 }, { leaseId: 'l2', propertyId: 'p2', receivableMinor: 90_000 }] },
    ];
    const closings: number[] = [];
    const advances: number[] = [];
    for (const m of months) {
      const whole = assembleOwnerStatement({
        currency: 'XOF', periodStart: m.start, periodEnd: m.end, lines: history, collections: [], mandates: [], vatBasisPoints: 0,
      });
      const answered = assembleOwnerStatement({
        currency: 'XOF', periodStart: m.start, periodEnd: m.end, collections: [], mandates: [], vatBasisPoints: 0,
        lines: history.filter((l) => l.entryDate >= m.start && l.entryDate <= m.end),
        openingCashMinor: m.cash, openingDepositLiabilityMinor: m.liability, openingAdvancesMinor: m.advances,
        openingReceivables: m.receivables,
      });
      expect(answered).toEqual(whole);
      expect(answered.statement.openingCashMinor).toBe(closings.at(-1) ?? 0);
      expect(answered.statement.invariantHolds).toBe(true);
      closings.push(answered.statement.closingCashMinor);
      advances.push(answered.statement.advancesHeldEndMinor);
    }
    expect(closings).toEqual([80_000, 135_000, 155_000]);
    expect(advances).toEqual([30_000, 30_000, 0]);
  });

  it('a period without operations keeps the cash and holds', () => {
    const s = computeOwnerStatement({ currency: 'XOF', period, lines: [line('a', '2026-01-01', 'cash', 10, 'payment')], collections: [] });
    expect([s.openingCashMinor, s.closingCashMinor, s.details, s.invariantHolds]).toEqual([10, 10, [], true]);
  });

  it('does not ask the owner for a deposit that was invoiced and never paid', () => {
    const lines = [
      line('dep', '2026-01-05', 'tenant_receivable', 200_000, 'charge', { leaseId: 'l1' }),
      line('dep', '2026-01-05', 'security_deposit_liability', -200_000, 'charge', { leaseId: 'l1' }),
      line('c', '2026-02-10', 'cash', 70_000, 'owner_contribution', { propertyId: null }),
      line('c', '2026-02-10', 'owner_equity', -70_000, 'owner_contribution', { propertyId: null }),
    ];
    const { statement } = assembleOwnerStatement({
      currency: 'XOF', periodStart: period.start, periodEnd: period.end, lines, collections: [], mandates: [], vatBasisPoints: 0,
      depositsDueEndMinor: 200_000,
    });
    expect([statement.closingCashMinor, statement.depositsHeldEndMinor, statement.availableMinor]).toEqual([70_000, 0, 70_000]);
  });

  it('holds the deposits the owner received, whoever invoiced them', () => {
    // A deposit invoiced under the former owner, paid to this one with the month's rent: none of
    // the liability is in this owner's lines, yet the deposit is this owner's to give back.
    const lines = [
      line('p', '2026-02-05', 'cash', 300_000, 'payment', { leaseId: 'l1' }),
      line('p', '2026-02-05', 'tenant_receivable', -300_000, 'payment', { leaseId: 'l1' }),
    ];
    const { statement } = assembleOwnerStatement({
      currency: 'XOF', periodStart: period.start, periodEnd: period.end, lines, collections: [], mandates: [], vatBasisPoints: 0,
      depositsDueEndMinor: 0, depositsHeldEndMinor: 200_000,
    });
    expect([statement.closingCashMinor, statement.depositsHeldEndMinor, statement.availableMinor]).toEqual([300_000, 200_000, 100_000]);
  });
  it('keeps a tenant advance out of the amount available until a charge takes it', () => {
    // February paid with March in advance on 02-04; March's rent then taken from the advance.
    const lines = [
      line('p', '2026-02-04', 'cash', 200_000, 'payment', { leaseId: 'l1' }),
      line('p', '2026-02-04', 'tenant_receivable', -100_000, 'payment', { leaseId: 'l1' }),
      line('p', '2026-02-04', 'tenant_prepayment', -100_000, 'payment', { leaseId: 'l1' }),
      line('m', '2026-03-01', 'tenant_prepayment', 100_000, 'advance_application', { leaseId: 'l1' }),
      line('m', '2026-03-01', 'tenant_receivable', -100_000, 'advance_application', { leaseId: 'l1' }),
    ];
    const at = (periodEnd: string) => {
      const { statement } = assembleOwnerStatement({
        currency: 'XOF', periodStart: '2026-02-01', periodEnd, lines, collections: [], mandates: [], vatBasisPoints: 0,
        depositsHeldEndMinor: 0,
      });
      return [statement.closingCashMinor, statement.advancesHeldEndMinor, statement.availableMinor, statement.invariantHolds];
    };
    expect(at('2026-02-28')).toEqual([200_000, 100_000, 100_000, true]);
    expect(at('2026-03-31')).toEqual([200_000, 0, 200_000, true]);
  });
});
