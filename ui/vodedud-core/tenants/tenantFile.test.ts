import { addDays } from '../dates';
import { listFactsAsTenantFacts, type TenantAllocationFact, type TenantChargeFact, type TenantDepositFact, type TenantLeaseFact } from './facts';
import {
  assessRent,
  averagePaymentDelay,
  buildChargeLines,
  computeReliability,
  computeTenantFile,
  lastAssessedDueDate,
  punctualityShare,
  reliabilityBadge,
  rentOutcome,
  withSettledRents,
  type RentFact,
} from './tenantFile';

function charge(id: string, dueDate: string, more: Partial<TenantChargeFact> = {}): TenantChargeFact {
  return {
    id,
    leaseId: 'L1',
    propertyId: 'p1',
    unitId: 'u1',
    category: 'rent',
    description: `Loyer ${id}`,
    currency: 'XOF',
    amountMinor: 100_000,
    dueDate,
    periodStart: null,
    periodEnd: null,
    status: 'due',
    ...more,
  };
}

function alloc(chargeId: string, paymentId: string, receivedOn: string, amountMinor = 100_000, reversed = false): TenantAllocationFact {
  return { chargeId, paymentId, receivedOn, amountMinor, reversed };
}

function lease(id: string, more: Partial<TenantLeaseFact> = {}): TenantLeaseFact {
  return {
    id,
    propertyId: 'p1',
    propertyName: 'Villa',
    unitId: 'u1',
    unitLabel: 'A',
    currency: 'XOF',
    status: 'active',
    startsOn: '2025-01-01',
    endsOn: null,
    endedAt: null,
    monthlyRentMinor: 100_000,
    securityDepositMinor: 0,
    ...more,
  };
}

const rent = (dueDate: string, settledOn: string | null, paidMinor = 100_000, chargeId = 'c'): RentFact => ({
  chargeId,
  dueDate,
  amountMinor: 100_000,
  paidMinor,
  settledOn,
});

describe('rentOutcome and assessRent', () => {
  it.each([
    ['on the 9th, 4 days', '2026-01-09', 'on_time', 4, 100],
    ['on the 10th', '2026-01-10', 'late_short', 5, 70],
    ['on the 20th', '2026-01-20', 'late_short', 15, 70],
    ['on the 21st', '2026-01-21', 'late_long', 16, 40],
    ['30 days late', '2026-02-04', 'late_long', 30, 40],
    ['31 days late', '2026-02-05', 'late_beyond', 31, 20],
    ['3 days early', '2026-01-02', 'on_time', -3, 100],
  ])('a rent due on the 5th settled %s', (_name, settledOn, outcome, daysLate, points) => {
    expect(rentOutcome(rent('2026-01-05', settledOn))).toEqual({ outcome, daysLate, points });
    expect(assessRent(rent('2026-01-05', settledOn), '2026-03-01')).toMatchObject({ outcome, daysLate, points });
  });

  it('a rent paid at 99 % is unpaid', () => {
    expect(rentOutcome(rent('2026-01-05', null, 99_000))).toEqual({ outcome: 'unpaid', daysLate: null, points: 0 });
  });

  it.each([
    ['due 2 days ago and paid', '2026-01-07', '2026-01-06', 'pending', 1, null],
    ['due 3 days ago and unpaid', '2026-01-08', null, 'pending', null, null],
    ['due 4 days ago and unpaid', '2026-01-09', null, 'unpaid', null, 0],
    ['due 4 days ago, paid in time', '2026-01-09', '2026-01-05', 'on_time', 0, 100],
  ])('a rent due on the 5th, %s', (_name, asOf, settledOn, outcome, daysLate, points) => {
    expect(assessRent(rent('2026-01-05', settledOn), asOf)).toEqual({
      ...rent('2026-01-05', settledOn),
      outcome,
      daysLate,
      points,
    });
  });
});

describe('reliabilityBadge', () => {
  it.each([
    [90, 6, 'gold'],
    [90, 5, 'silver'],
    [89, 6, 'silver'],
    [70, 3, 'silver'],
    [70, 2, 'bronze'],
    [69, 10, 'bronze'],
    [null, 0, 'bronze'],
  ] as const)('score %s over %s rents: %s', (score, count, badge) => {
    expect(reliabilityBadge(score, count)).toBe(badge);
  });
});

describe('computeReliability', () => {
  it('on time, late_short, on time: 90, silver, a streak of 1', () => {
    const r = computeReliability(
      [rent('2026-01-05', '2026-01-05', 100_000, 'a'), rent('2026-02-05', '2026-02-12', 100_000, 'b'), rent('2026-03-05', '2026-03-05', 100_000, 'c')],
      '2026-06-01',
    );
    expect(r).toMatchObject({
      score: 90,
      badge: 'silver',
      assessedRentCount: 3,
      onTimeRentCount: 2,
      lateRentCount: 1,
      lateShortCount: 1,
      unpaidRentCount: 0,
      consecutiveOnTimeCount: 1,
    });
    expect(r.rents.map((x) => x.chargeId)).toEqual(['c', 'b', 'a']);
  });

  it('six on time and one late_short: round(670 / 7) = 96, gold', () => {
    const rents = [1, 2, 3, 4, 5, 6].map((m) => rent(`2025-0${m}-05`, `2025-0${m}-05`, 100_000, `r${m}`));
    rents.push(rent('2025-07-05', '2025-07-15', 100_000, 'r7'));
    expect(computeReliability(rents, '2026-01-01')).toMatchObject({ score: 96, badge: 'gold', consecutiveOnTimeCount: 0 });
  });

  it('halves round upward: a mean of 84.5 gives 85', () => {
    // 13 on time, 5 late_short, 1 late_long and 1 unpaid: 1690 points over 20 rents.
    const days = [...Array(13).fill(0), ...Array(5).fill(10), 20];
    const rents = days.map((d, i) => {
      const due = `2024-${String((i % 12) + 1).padStart(2, '0')}-0${1 + Math.floor(i / 12)}`;
      return rent(due, d === 0 ? due : addDays(due, d), 100_000, `r${i}`);
    });
    rents.push(rent('2025-06-01', null, 0, 'unpaid'));
    expect(computeReliability(rents, '2026-01-01')).toMatchObject({ score: 85, assessedRentCount: 20, unpaidRentCount: 1 });
  });

  it('pending rents are listed but neither scored, counted nor walked', () => {
    const r = computeReliability([rent('2026-05-05', '2026-05-20', 100_000, 'late'), rent('2026-05-30', '2026-05-30', 100_000, 'new')], '2026-06-01');
    expect(r.rents.map((x) => x.outcome)).toEqual(['pending', 'late_short']);
    expect(r).toMatchObject({ score: 70, assessedRentCount: 1, consecutiveOnTimeCount: 0, badge: 'bronze' });
  });

  it('no assessed rent: score null, bronze, streak 0', () => {
    expect(computeReliability([], '2026-01-01')).toMatchObject({ score: null, badge: 'bronze', assessedRentCount: 0, consecutiveOnTimeCount: 0 });
  });
});

describe('punctualityShare and averagePaymentDelay', () => {
  it.each([
    [[], null],
    [[{ dueDate: '2026-01-05', paidOn: '2026-01-05' }, { dueDate: '2026-02-05', paidOn: '2026-02-06' }, { dueDate: '2026-03-05', paidOn: null }], 1 / 3],
    [[{ dueDate: '2026-01-05', paidOn: '2026-01-02' }], 1],
  ])('punctuality of %j', (items, share) => {
    expect(punctualityShare(items)).toBe(share);
  });

  it.each([
    [[], null],
    [[{ dueDate: '2026-01-05', paidOn: '2026-01-01', amountMinor: 100 }], 0],
    [[{ dueDate: '2026-01-05', paidOn: '2026-01-15', amountMinor: 100 }, { dueDate: '2026-01-05', paidOn: '2026-01-05', amountMinor: 300 }], 2.5],
    [[{ dueDate: '2026-01-05', paidOn: '2026-01-15', amountMinor: 0 }], null],
  ])('delay of %j', (items, delay) => {
    expect(averagePaymentDelay(items)).toBe(delay);
  });
});

describe('buildChargeLines', () => {
  it('settles on the payment that completed the charge; a reversed one is ignored', () => {
    const charges = [charge('c2', '2026-02-05'), charge('c1', '2026-01-05'), charge('cx', '2026-01-01', { status: 'cancelled' }), charge('cd', '2026-01-01', { status: 'draft' })];
    const allocations = [
      alloc('c1', 'p2', '2026-01-08', 60_000),
      alloc('c1', 'p1', '2026-01-08', 40_000),
      alloc('c2', 'p3', '2026-02-06', 50_000),
      alloc('c2', 'p4', '2026-02-09', 50_000, true),
      alloc('cx', 'p5', '2026-01-01', 10_000),
    ];
    const lines = buildChargeLines(charges, allocations);
    expect(lines.map((l) => [l.id, l.paidMinor, l.outstandingMinor, l.settledOn])).toEqual([
      ['c2', 50_000, 50_000, null],
      ['c1', 100_000, 0, '2026-01-08'],
    ]);
    // On the same day the payment ids decide: p1 comes first, p2 completes.
    expect(buildChargeLines([charge('c', '2026-01-05', { amountMinor: 50_000 })], [alloc('c', 'p2', '2026-01-08', 10_000), alloc('c', 'p1', '2026-01-08', 45_000)])[0]!.settledOn).toBe('2026-01-08');
    expect(buildChargeLines([charge('c', '2026-01-05', { amountMinor: 50_000 })], [alloc('c', 'p2', '2026-01-09', 10_000), alloc('c', 'p1', '2026-01-08', 45_000)])[0]!.settledOn).toBe('2026-01-09');
  });
});

describe('computeTenantFile', () => {
  it('three rents: 90, silver, punctuality 1/3, a delay of 4 days, 12 months', () => {
    const charges = [charge('mar', '2026-03-05'), charge('feb', '2026-02-05'), charge('jan', '2026-01-05')];
    const allocations = [alloc('jan', 'p1', '2026-01-05'), alloc('feb', 'p2', '2026-02-07'), alloc('mar', 'p3', '2026-03-15')];
    const f = computeTenantFile({ leases: [lease('L1')], charges, allocations, depositSettlements: [], asOf: '2026-03-20' });
    expect(f.reliability).toMatchObject({ score: 90, badge: 'silver', assessedRentCount: 3, onTimeRentCount: 2, lateShortCount: 1 });
    expect(f.punctualityRate).toBe(1 / 3);
    expect(f.averageDelayDays).toBe(4);
    expect(f.history.map((m) => m.month)).toEqual([
      '2025-04', '2025-05', '2025-06', '2025-07', '2025-08', '2025-09', '2025-10', '2025-11', '2025-12', '2026-01', '2026-02', '2026-03',
    ]);
  });

  // Three rents of one lease, as of 2026-04-10: January on time, February 10 days late, March
  // paid in two parts whose completing payment was reversed; April due 2 days ago.
  const leases = [lease('L1', { securityDepositMinor: 200_000 }), lease('L2', { currency: 'EUR', securityDepositMinor: 50_000 })];
  const charges = [
    charge('apr', '2026-04-08'),
    charge('mar', '2026-03-05'),
    charge('fee-feb', '2026-02-20', { category: 'fee', amountMinor: 5_000 }),
    charge('feb', '2026-02-05'),
    charge('jan', '2026-01-05'),
    charge('water', '2026-01-03', { category: 'utilities', amountMinor: 2_000 }),
    charge('dep', '2026-01-01', { category: 'deposit', amountMinor: 200_000 }),
    charge('eur-rent', '2026-01-05', { leaseId: 'L2', currency: 'EUR', amountMinor: 800 }),
    charge('eur-dep', '2026-01-01', { leaseId: 'L2', currency: 'EUR', category: 'deposit', amountMinor: 50_000 }),
    charge('future', '2026-05-05'),
  ];
  const allocations = [
    alloc('dep', 'pd', '2026-01-01', 200_000),
    alloc('jan', 'pa', '2026-01-05'),
    alloc('eur-rent', 'pe', '2026-01-06', 800),
    alloc('feb', 'pb', '2026-02-15'),
    alloc('mar', 'pc1', '2026-03-06', 50_000),
    alloc('mar', 'pc2', '2026-03-07', 50_000, true),
    alloc('eur-dep', 'pf', '2026-01-01', 50_000),
  ];
  const depositSettlements: TenantDepositFact[] = [
    { leaseId: 'L2', collectedMinor: 50_000, refundedMinor: 30_000, withheldMinor: 5_000, settledOn: '2026-02-01' },
    { leaseId: 'L2', collectedMinor: 15_000, refundedMinor: 15_000, withheldMinor: 0, settledOn: '2026-03-01' },
  ];
  const file = computeTenantFile({ leases, charges, allocations, depositSettlements, asOf: '2026-04-10' });

  it('scores the assessed rents and keeps the pending one aside', () => {
    expect(file.reliability.rents.map((r) => [r.chargeId, r.outcome])).toEqual([
      ['future', 'pending'],
      ['apr', 'pending'],
      ['mar', 'unpaid'],
      ['feb', 'late_short'],
      ['eur-rent', 'on_time'],
      ['jan', 'on_time'],
    ]);
    // (0 + 70 + 100 + 100) / 4 = 67.5 → 68.
    expect(file.reliability).toMatchObject({ score: 68, badge: 'bronze', assessedRentCount: 4, consecutiveOnTimeCount: 0 });
    // Only January was paid on its due date (the EUR rent came a day later).
    expect(file.punctualityRate).toBe(1 / 4);
    // January 0 days, February 10 days, March 1 day on half of it, EUR 1 day on 800; the
    // reversed part and the pending April count nothing.
    expect(file.averageDelayDays).toBeCloseTo((0 * 100_000 + 10 * 100_000 + 1 * 50_000 + 1 * 800) / 250_800, 12);
  });

  it('totals each currency, deposits apart, sorted by code', () => {
    expect(file.totals).toEqual([
      {
        currency: 'EUR',
        rentCalledMinor: 800,
        rentCollectedMinor: 800,
        feesCalledMinor: 0,
        feesCollectedMinor: 0,
        outstandingMinor: 0,
        oldestUnpaidDueDate: null,
        outstandingAgeDays: null,
        depositDueMinor: 0,
      },
      {
        currency: 'XOF',
        rentCalledMinor: 400_000,
        rentCollectedMinor: 250_000,
        feesCalledMinor: 5_000,
        feesCollectedMinor: 0,
        outstandingMinor: 100_000 + 50_000 + 5_000 + 2_000,
        oldestUnpaidDueDate: '2026-01-03',
        outstandingAgeDays: 97,
        depositDueMinor: 0,
      },
    ]);
  });

  it('has twelve months of history, oldest first, pending included', () => {
    expect(file.history).toHaveLength(12);
    expect(file.history[0]!.month).toBe('2025-05');
    expect(file.history.slice(-4)).toEqual([
      { month: '2026-01', onTime: 2, late: 0, unpaid: 0, pending: 0 },
      { month: '2026-02', onTime: 0, late: 1, unpaid: 0, pending: 0 },
      { month: '2026-03', onTime: 0, late: 0, unpaid: 1, pending: 0 },
      { month: '2026-04', onTime: 0, late: 0, unpaid: 0, pending: 1 },
    ]);
  });

  it('gives each lease its deposit position', () => {
    expect(file.deposits).toEqual([
      { leaseId: 'L1', currency: 'XOF', agreedMinor: 200_000, collectedMinor: 200_000, refundedMinor: 0, withheldMinor: 0, heldMinor: 200_000, dueMinor: 0, settledOn: null },
      { leaseId: 'L2', currency: 'EUR', agreedMinor: 50_000, collectedMinor: 50_000, refundedMinor: 45_000, withheldMinor: 5_000, heldMinor: 0, dueMinor: 0, settledOn: '2026-03-01' },
    ]);
    const unpaid = computeTenantFile({
      leases: [lease('L1', { securityDepositMinor: 100_000 }), lease('L9', { securityDepositMinor: 70_000 })],
      charges: [charge('dep', '2026-01-01', { category: 'deposit' })],
      allocations: [],
      depositSettlements: [],
      asOf: '2026-02-01',
    });
    expect(unpaid.totals[0]).toMatchObject({ depositDueMinor: 100_000, outstandingMinor: 0, oldestUnpaidDueDate: null });
    expect(unpaid.deposits.map((d) => [d.leaseId, d.collectedMinor, d.dueMinor])).toEqual([
      ['L1', 0, 100_000],
      ['L9', 0, 0],
    ]);
  });

  it('gives the same figures from the charges the tenants list answers, with what was paid on them', () => {
    // What the core adds up from the allocations above for each charge.
    const paid: Record<string, [number, string | null]> = {
      dep: [200_000, '2026-01-01'], jan: [100_000, '2026-01-05'], 'eur-rent': [800, '2026-01-06'], feb: [100_000, '2026-02-15'],
      mar: [50_000, null], 'eur-dep': [50_000, '2026-01-01'],
    };
    const listed = listFactsAsTenantFacts({
      tenantId: 't1', leases, depositSettlements, otherOwnerLeaseCount: 0, settledRents: [],
      charges: charges.map((c) => ({
        id: c.id, leaseId: c.leaseId, category: c.category, currency: c.currency, amountMinor: c.amountMinor, dueDate: c.dueDate,
        status: c.status, paidMinor: paid[c.id]?.[0] ?? 0, settledOn: paid[c.id]?.[1] ?? null,
      })),
    });
    const fromList = computeTenantFile({ ...listed, asOf: '2026-04-10' });
    expect(fromList.reliability).toEqual(file.reliability);
    expect(fromList.punctualityRate).toBe(file.punctualityRate);
    expect(fromList.totals).toEqual(file.totals);
    expect(fromList.history).toEqual(file.history);
    expect(fromList.deposits).toEqual(file.deposits);
    expect(fromList.lines.map((l) => [l.id, l.paidMinor, l.outstandingMinor, l.settledOn])).toEqual(
      file.lines.map((l) => [l.id, l.paidMinor, l.outstandingMinor, l.settledOn]),
    );
  });

  it('gives the same score and badge when the assessed rents paid in full come counted by days late', () => {
    const rent = (id: string, dueDate: string, settledOn: string | null, paidMinor = 1000) =>
      ({ id, leaseId: 'L1', category: 'rent', currency: 'XOF', amountMinor: 1000, dueDate, status: 'paid', paidMinor, settledOn });
    const all = [
      rent('r1', '2026-01-05', '2026-01-05'), rent('r2', '2026-02-05', '2026-02-12'), rent('r3', '2026-03-05', '2026-03-01'),
      rent('r4', '2026-04-05', '2026-05-20'), rent('r5', '2026-05-05', null, 400), rent('r6', '2026-06-05', '2026-06-05'),
      rent('r7', '2026-06-07', '2026-06-07'), rent('r8', '2026-01-20', '2026-01-20'),
    ];
    const facts = (charges: typeof all, settledRents: { daysLate: number; count: number }[]) =>
      listFactsAsTenantFacts({ tenantId: 't1', leases, depositSettlements: [], otherOwnerLeaseCount: 0, charges, settledRents });
    const asOf = '2026-06-10';
    const full = computeTenantFile({ ...facts(all, []), asOf }).reliability;
    // r1, r3 and r8 paid 0, -4 and 0 days late, r2 7 days, r4 45 days: counted; r5 is unpaid and r7 still pending.
    expect(lastAssessedDueDate(asOf)).toBe('2026-06-06');
    const counted = [{ daysLate: -4, count: 1 }, { daysLate: 0, count: 3 }, { daysLate: 7, count: 1 }, { daysLate: 45, count: 1 }];
    const listed = all.filter((c) => c.id === 'r5' || c.id === 'r7');
    const short = computeTenantFile({ ...facts(listed, counted), asOf }).reliability;
    expect(withSettledRents(short, counted)).toEqual({
      score: full.score, badge: full.badge, assessedRentCount: full.assessedRentCount,
    });
    expect(full).toMatchObject({ score: 70, badge: 'silver', assessedRentCount: 7 });
    expect(withSettledRents(full, [])).toEqual({ score: 70, badge: 'silver', assessedRentCount: 7 });
  });

  it('keeps the lines in the order of the facts', () => {
    expect(file.lines.map((l) => l.id)).toEqual(charges.map((c) => c.id));
  });

  it('with no rent allocation the delay is null', () => {
    const none = computeTenantFile({ leases: [], charges: [charge('jan', '2026-01-05')], allocations: [], depositSettlements: [], asOf: '2026-02-01' });
    expect(none.averageDelayDays).toBeNull();
    expect(none.punctualityRate).toBe(0);
    expect(none.reliability).toMatchObject({ score: 0, unpaidRentCount: 1 });
  });
});
