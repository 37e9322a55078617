import { describe, expect, it } from 'vitest';
import type { Expense } from '../lib/wire/expenses';
import type { Owner, ReassignmentPreview } from '../lib/wire/owners';
import { offeredOwners, reassignBlocked, reassignTransfers } from '../properties/reassignRules';
import { assemble } from './exports';
import { closing, februaryData, mandate } from './fixtures.test-data';
import { blankToNull, emptyOwnerInput, mandateBasisPoints, ownerMandateInForce, ownerToInput, rateText } from './model';
import {
  cancellationReason, closingState, closingTotals, dataMatches, feePostings, feeReversals, latestGate, ownerCurrencies, ownerPeriodMode,
  previousPeriodAnchor,
} from './panelRules';

describe('owner vocabulary', () => {
  it.each([
    ['8', 800], ['8,5', 850], [' 8 , 5 ', 850], ['12.345', 1235], ['0', 0], ['100', 10000],
  ])('the rate %j is %i basis points', (text, bp) => {
    expect(mandateBasisPoints(text)).toBe(bp);
  });

  it.each(['120', 'abc', '-1', '100,01', '8,5,1'])('the rate %j is refused on the rate field', (text) => {
    expect(() => mandateBasisPoints(text)).toThrow('INVARIANT:OUT_OF_RANGE:feeBasisPoints');
  });

  it('shows rates with a comma in both languages', () => {
    expect([1000, 850, 825, 0, 5].map(rateText)).toEqual(['10 %', '8,5 %', '8,25 %', '0 %', '0,05 %']);
  });

  it('keeps typed text but nulls blanks, and round-trips an owner to its input', () => {
    expect([blankToNull('  '), blankToNull(''), blankToNull(' Awa '), blankToNull(null)]).toEqual([null, null, ' Awa ', null]);
    expect(emptyOwnerInput()).toEqual({
      kind: 'person', name: '', firstName: null, legalForm: null, registrationId: null, email: null, phone: null,
      addressLine1: null, addressLine2: null, city: null, countryCode: null, notes: null,
    });
    const owner = { id: 'o1', displayName: 'Acme (SARL)', archivedAt: null, kind: 'company', name: 'Acme', legalForm: 'SARL', city: 'Cotonou', isSelf: false } as Owner;
    expect(ownerToInput(owner)).toEqual({ ...emptyOwnerInput(), kind: 'company', name: 'Acme', legalForm: 'SARL', city: 'Cotonou' });
  });

  it('finds the mandate in force on a date: the latest start covering it', () => {
    const list = [
      mandate({ id: 'old', startsOn: '2025-01-01', endsOn: '2026-02-14' }),
      mandate({ id: 'new', startsOn: '2026-02-15' }),
      mandate({ id: 'other', ownerId: 'o2', startsOn: '2026-02-16' }),
    ];
    expect(ownerMandateInForce(list, 'o1', '2026-02-14')?.id).toBe('old');
    expect(ownerMandateInForce(list, 'o1', '2026-02-15')?.id).toBe('new');
    expect(ownerMandateInForce(list, 'o1', '2024-12-31')).toBeNull();
    // Ended yesterday: not in force today.
    expect(ownerMandateInForce([mandate({ endsOn: '2026-03-01' })], 'o1', '2026-03-02')).toBeNull();
  });
});

describe('statement panel rules', () => {
  it.each([
    ['quarterly', 'quarter', '2026-05-20', 1, '2026-01-01'],
    ['yearly', 'year', '2026-05-20', 1, '2025-01-01'],
    ['yearly', 'year', '2026-05-20', 7, '2024-07-01'],
    ['monthly', 'month', '2026-03-01', 1, '2026-02-01'],
    [null, 'month', '2026-01-15', 1, '2025-12-01'],
  ])('an open mandate reporting %s opens on the previous %s', (frequency, mode, today, fiscal, anchor) => {
    const list = frequency ? [mandate({ endsOn: '2025-12-31', reportingFrequency: 'yearly' }), mandate({ id: 'm2', reportingFrequency: frequency })] : [mandate({ endsOn: '2025-12-31', reportingFrequency: 'quarterly' })];
    const m = ownerPeriodMode(list, 'o1');
    expect(m).toBe(mode);
    expect(previousPeriodAnchor(m, today, fiscal)).toBe(anchor);
  });

  it('lists the owner’s currencies sorted, or the reporting currency alone', () => {
    const p = (id: string, ownerId: string, currency: string, archivedAt: string | null = null) => ({ id, name: id, ownerId, currency, archivedAt });
    const properties = [p('a', 'o1', 'XOF'), p('b', 'o1', 'EUR', '2026-01-01T00:00:00Z'), p('c', 'o1', 'XOF'), p('d', 'o2', 'USD')];
    expect(ownerCurrencies(properties, 'o1', 'XOF')).toEqual(['EUR', 'XOF']);
    expect(ownerCurrencies(properties, 'o3', 'XOF')).toEqual(['XOF']);
  });

  it('keeps only the answer of the latest load, and shows figures only for the matching selection', () => {
    const gate = latestGate();
    const first = gate.begin();
    const second = gate.begin();
    expect([gate.isCurrent(first), gate.isCurrent(second)]).toEqual([false, true]);
    const data = februaryData();
    expect(dataMatches(data, 'o1', 'EUR', { start: '2026-02-01', end: '2026-02-28' })).toBe(true);
    expect(dataMatches(data, 'o1', 'EUR', { start: '2026-03-01', end: '2026-03-31' })).toBe(false);
    expect(dataMatches(data, 'o1', 'XOF', { start: '2026-02-01', end: '2026-02-28' })).toBe(false);
    expect(dataMatches(data, 'o2', 'EUR', { start: '2026-02-01', end: '2026-02-28' })).toBe(false);
    expect(dataMatches(null, 'o1', 'EUR', { start: '2026-02-01', end: '2026-02-28' })).toBe(false);
  });

  it('tells the period’s closing from the latest one, within the currency', () => {
    const jan = closing({ id: 'jan', periodStart: '2026-01-01', periodEnd: '2026-01-31' });
    const feb = closing({ id: 'feb' });
    const cancelledMar = closing({ id: 'mar', periodStart: '2026-03-01', periodEnd: '2026-03-31', cancelledAt: '2026-04-02T00:00:00Z' });
    const eurApr = closing({ id: 'xof', currency: 'XOF', periodStart: '2026-04-01', periodEnd: '2026-04-30' });
    const s = closingState([cancelledMar, eurApr, feb, jan], 'EUR', { start: '2026-01-01', end: '2026-01-31' });
    expect(s.history.map((c) => c.id)).toEqual(['mar', 'feb', 'jan']);
    expect([s.periodClosing?.id, s.latest?.id]).toEqual(['jan', 'feb']);
    const quarter = closingState([closing({ periodStart: '2026-01-01', periodEnd: '2026-03-31' })], 'EUR', { start: '2026-02-01', end: '2026-02-28' });
    expect(quarter.periodClosing).toBeNull();
  });

  it('posts a fee only for the properties with a fee above 0, each with its expense entry', () => {
    const data = februaryData({
      collections: [
        ...februaryData().collections,
        { paymentId: 'pay2', propertyId: 'p2', leaseId: null, date: '2026-02-06', kind: 'reversal', currency: 'EUR', allocations: [{ category: 'rent', amountMinor: 500 }], prepaymentMinor: 0, receiptNumber: null },
      ] as never,
    });
    const { fees, statement } = assemble(data);
    expect(fees.properties.map((p) => [p.propertyId, p.feeTtcMinor])).toEqual([['p1', 1238], ['p2', 0]]);
    let n = 0;
    const postings = feePostings(fees, {
      locale: 'fr', currency: 'EUR', periodEnd: '2026-02-28', periodLabel: 'Février 2026', vendor: 'Agence Sud', method: 'mobile_money',
      accountingStandard: 'SYSCOHADA', propertyNames: { p1: 'Villa Ade' }, newId: () => `id${++n}`,
    });
    expect(postings).toHaveLength(1);
    expect(postings[0]!.expense).toEqual({
      propertyId: 'p1', unitId: null, category: 'management_fees', vendor: 'Agence Sud', description: 'Honoraires de gestion Février 2026 — Villa Ade',
      currency: 'EUR', amountMinor: 1238, incurredOn: '2026-02-28', paidOn: '2026-02-28', paidWith: 'mobile_money', reference: null,
    });
    const entry = postings[0]!.entry as unknown as { sourceType: string; sourceId: string; entryDate: string; lines: { role: string; debitMinor?: number; creditMinor?: number }[] };
    expect([entry.sourceType, entry.sourceId, entry.entryDate]).toEqual(['expense', 'id1', '2026-02-28']);
    expect(entry.lines.map((l) => [l.role, l.debitMinor ?? 0, l.creditMinor ?? 0])).toEqual([['expense_management_fees', 1238, 0], ['mobile_money', 0, 1238]]);
    expect(closingTotals(statement, fees)).toEqual({
      openingCashMinor: 0, closingCashMinor: 11_345, movements: statement.movements, depositsHeldEndMinor: 0,
      feesHtMinor: 1_049, vatMinor: 189, feesTtcMinor: 1_238, availableAfterFeesMinor: 10_107,
    });
  });

  it('dates the fee of a property that passed to another owner during the period on the owner\'s last day of it', () => {
    const { fees } = assemble(februaryData());
    const postings = feePostings(fees, {
      locale: 'en', currency: 'EUR', periodEnd: '2026-02-28', periodLabel: 'February 2026', vendor: 'Agence Sud', method: 'cash',
      accountingStandard: 'SYSCOHADA', propertyNames: { p1: 'Villa Ade' }, heldUntil: { p1: '2026-02-15' }, newId: () => 'id',
    });
    const entry = postings[0]!.entry as unknown as { entryDate: string };
    expect([postings[0]!.expense.incurredOn, postings[0]!.expense.paidOn, entry.entryDate]).toEqual(['2026-02-15', '2026-02-15', '2026-02-15']);
  });

  it('reverses each fee of a cancelled closing on its own date, against the treasury it was paid from', () => {
    const expense = (id: string, propertyId: string, amountMinor: number, paidWith: string | null) => ({
      id, propertyId, unitId: null, category: 'management_fees', description: `Honoraires — ${propertyId}`, currency: 'EUR', amountMinor,
      incurredOn: '2026-02-28', paidWith,
    }) as Expense;
    const reversals = feeReversals([expense('x1', 'p1', 1238, 'cash'), expense('x2', 'p2', 500, 'cheque')], 'Erreur de taux', 'SYSCOHADA');
    const shape = reversals.map((r) => {
      const e = r.entry as unknown as { sourceType: string; sourceId: string; entryDate: string; description: string; lines: { role: string; debitMinor?: number; creditMinor?: number }[] };
      return [r.expenseId, e.sourceType, e.sourceId, e.entryDate, e.description, e.lines.map((l) => [l.role, l.debitMinor ?? 0, l.creditMinor ?? 0])];
    });
    expect(shape).toEqual([
      ['x1', 'expense_reversal', 'x1', '2026-02-28', 'Honoraires — p1 — Erreur de taux', [['expense_management_fees', 0, 1238], ['cash', 1238, 0]]],
      ['x2', 'expense_reversal', 'x2', '2026-02-28', 'Honoraires — p2 — Erreur de taux', [['expense_management_fees', 0, 500], ['bank', 500, 0]]],
    ]);
  });

  it.each([['abcd', null], ['  abcd  ', null], ['abcde', 'abcde'], [' é  ok? ', 'é  ok?']])('the reason %j', (text, kept) => {
    if (kept === null) expect(() => cancellationReason(text)).toThrow('INVARIANT:TOO_SHORT:reason|5');
    else expect(cancellationReason(text)).toBe(kept);
  });
});

describe('change-of-owner rules', () => {
  const preview = (over: Partial<ReassignmentPreview> = {}): ReassignmentPreview => ({
    currentOwnerId: 'o1', sinceOriginAllowed: false, closedUntil: null, blocking: [], depositsHeld: [], ...over,
  });
  const charge = { chargeId: 'c', description: 'Loyer', dueDate: '2026-01-05', outstandingMinor: 100, currency: 'XOF', settledAfter: false } as never;

  it.each([
    [false, null, '2026-04-01', false],
    [false, preview(), '2026-04-01', false],
    [false, preview({ blocking: [charge] }), '2026-04-01', true],
    [true, preview({ blocking: [charge], closedUntil: '2026-03-31' }), '', false],
    [false, preview({ closedUntil: '2026-03-31' }), '2026-03-31', true],
    [false, preview({ closedUntil: '2026-03-31' }), '2026-04-01', false],
  ])('since origin %s, preview %j, from %s: blocked %s', (sinceOrigin, p, from, blocked) => {
    expect(reassignBlocked(sinceOrigin, p, from)).toBe(blocked);
  });

  it('builds two transfer entries per deposit held, all dated on the change, none since the origin', () => {
    const p = preview({ depositsHeld: [{ currency: 'EUR', amountMinor: 30_000, advancesMinor: 0 }, { currency: 'XOF', amountMinor: 150_000, advancesMinor: 0 }] });
    let n = 0;
    const context = { propertyId: 'p1', from: '2026-04-01', description: 'Dépôts de garantie transférés — Villa Ade', accountingStandard: 'SYSCOHADA', newId: () => `t${++n}` };
    const entries = reassignTransfers(false, p, context) as unknown as { currency: string; entryDate: string; sourceType: string; sourceId: string; propertyId: string; lines: { role: string; debitMinor?: number; creditMinor?: number }[] }[];
    expect(entries.map((e) => [e.currency, e.entryDate, e.sourceType, e.sourceId, e.propertyId, e.lines.map((l) => [l.role, l.debitMinor ?? 0, l.creditMinor ?? 0])])).toEqual([
      ['EUR', '2026-04-01', 'deposit_transfer', 't1', 'p1', [['security_deposit_liability', 30_000, 0], ['bank', 0, 30_000]]],
      ['EUR', '2026-04-01', 'deposit_transfer', 't1', 'p1', [['bank', 30_000, 0], ['security_deposit_liability', 0, 30_000]]],
      ['XOF', '2026-04-01', 'deposit_transfer', 't2', 'p1', [['security_deposit_liability', 150_000, 0], ['bank', 0, 150_000]]],
      ['XOF', '2026-04-01', 'deposit_transfer', 't2', 'p1', [['bank', 150_000, 0], ['security_deposit_liability', 0, 150_000]]],
    ]);
    expect(reassignTransfers(true, p, context)).toEqual([]);
  });

  it('moves the advances held and the charges falling due from the change in the same pair', () => {
    const p = preview({
      depositsHeld: [{ currency: 'EUR', amountMinor: 0, advancesMinor: 0 }, { currency: 'XOF', amountMinor: 50_000, advancesMinor: 100_000 }],
      chargesMoved: [
        { chargeId: 'feb', description: 'Loyer', dueDate: '2026-02-10', currency: 'EUR', leaseId: 'l2', unitId: 'u2', category: 'rent', amountMinor: 90_000, revenueMinor: 90_000, collectedMinor: 0 },
        { chargeId: 'mar', description: 'Loyer', dueDate: '2026-02-10', currency: 'XOF', leaseId: 'l1', unitId: 'u1', category: 'rent', amountMinor: 100_000, revenueMinor: 100_000, collectedMinor: 40_000 },
        // Issued on the change date, collected before it by the former owner.
        { chargeId: 'apr', description: 'Loyer', dueDate: '2026-03-10', currency: 'XOF', leaseId: 'l1', unitId: 'u1', category: 'rent', amountMinor: 100_000, revenueMinor: 0, collectedMinor: 30_000 },
      ],
    });
    let n = 0;
    const context = { propertyId: 'p1', from: '2026-02-05', description: 'Transferts', accountingStandard: 'SYSCOHADA', newId: () => `t${++n}` };
    const entries = reassignTransfers(false, p, context) as unknown as { currency: string; lines: { role: string; leaseId: string | null; debitMinor?: number; creditMinor?: number }[] }[];
    expect(entries.map((e) => [e.currency, e.lines.map((l) => [l.role, l.leaseId, l.debitMinor ?? 0, l.creditMinor ?? 0])])).toEqual([
      ['EUR', [['rent_revenue', 'l2', 90_000, 0], ['tenant_receivable', 'l2', 0, 90_000]]],
      ['EUR', [['rent_revenue', 'l2', 0, 90_000], ['tenant_receivable', 'l2', 90_000, 0]]],
      ['XOF', [['rent_revenue', 'l1', 100_000, 0], ['tenant_receivable', 'l1', 0, 60_000], ['tenant_receivable', 'l1', 30_000, 0],
        ['security_deposit_liability', null, 50_000, 0], ['tenant_prepayment', null, 100_000, 0], ['bank', null, 0, 220_000]]],
      ['XOF', [['bank', null, 220_000, 0], ['rent_revenue', 'l1', 0, 100_000], ['tenant_receivable', 'l1', 60_000, 0],
        ['tenant_receivable', 'l1', 0, 30_000], ['security_deposit_liability', null, 0, 50_000], ['tenant_prepayment', null, 0, 100_000]]],
    ]);
  });

  it('offers neither the current owner nor archived owners', () => {
    const o = (id: string, displayName: string, archivedAt: string | null = null) => ({ id, displayName, archivedAt }) as Owner;
    const list = [o('o3', 'Zoé Ahou'), o('o1', 'Agence'), o('o2', 'Acme (SARL)'), o('o4', 'Ancien', '2026-01-01T00:00:00Z')];
    expect(offeredOwners(list, 'o1').map((x) => x.id)).toEqual(['o2', 'o3']);
  });
});
