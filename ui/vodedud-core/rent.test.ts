import { describe, expect, it } from 'vitest';
import { lateFeeFor, rentSchedule, type RentLease } from './rent';

const base: RentLease = {
  id: 'L1',
  propertyId: 'P1',
  unitId: 'U1',
  currency: 'XOF',
  status: 'active',
  monthlyRentMinor: 100_000,
  startsOn: '2026-03-15',
  endsOn: null,
  endedAt: null,
  chargeTrackingStartsOn: '2026-03-15',
  dueDay: 5,
  prorateFirstMonth: true,
  prorateLastMonth: false,
};

type Row = [name: string, lease: Partial<RentLease>, asOf: string, through: string | null, expected: string[]];

// Each scheduled rent as "period key amount due start..end [p]".
function show(lease: Partial<RentLease>, asOf: string, through: string | null): string[] {
  return rentSchedule({ ...base, ...lease }, { asOf, through }).map(
    (r) => `${r.periodKey} ${r.amountMinor} ${r.dueDate} ${r.periodStart}..${r.periodEnd}${r.prorated ? ' p' : ''}`,
  );
}

describe('rentSchedule', () => {
  it.each<Row>([
    ['first month prorated: 17 days of 31', {}, '2026-03-20', null, ['2026-03 54839 2026-03-15 2026-03-15..2026-03-31 p']],
    ['first month in full without the flag', { prorateFirstMonth: false }, '2026-03-20', null, ['2026-03 100000 2026-03-15 2026-03-01..2026-03-31']],
    ['an exact half goes to the even neighbour (15.5 -> 16)', { monthlyRentMinor: 31, startsOn: '2026-04-16', chargeTrackingStartsOn: '2026-04-16' }, '2026-04-20', null, ['2026-04 16 2026-04-16 2026-04-16..2026-04-30 p']],
    ['tracking start in May: May in full on its due day', { startsOn: '2026-01-01', chargeTrackingStartsOn: '2026-05-10' }, '2026-05-01', '2026-06-30', ['2026-05 100000 2026-05-05 2026-05-01..2026-05-31', '2026-06 100000 2026-06-05 2026-06-01..2026-06-30']],
    ['due day 31 in February 2026', { startsOn: '2026-01-01', chargeTrackingStartsOn: '2026-02-01', dueDay: 31 }, '2026-02-01', '2026-02-28', ['2026-02 100000 2026-02-28 2026-02-01..2026-02-28']],
    ['due day 31 in February 2028', { startsOn: '2028-01-01', chargeTrackingStartsOn: '2028-02-01', dueDay: 31 }, '2028-02-01', '2028-02-29', ['2028-02 100000 2028-02-29 2028-02-01..2028-02-29']],
    ['7-day horizon: due on the 1st issued', { startsOn: '2026-03-01', chargeTrackingStartsOn: '2026-04-01', dueDay: 1 }, '2026-03-28', null, ['2026-04 100000 2026-04-01 2026-04-01..2026-04-30']],
    ['7-day horizon: due on the 5th not yet', { startsOn: '2026-03-01', chargeTrackingStartsOn: '2026-04-01', dueDay: 5 }, '2026-03-28', null, []],
    ['last month prorated: 10 days of 30', { startsOn: '2026-06-01', chargeTrackingStartsOn: '2026-06-01', endsOn: '2026-06-10', prorateFirstMonth: false, prorateLastMonth: true }, '2026-06-01', '2026-06-30', ['2026-06 33333 2026-06-05 2026-06-01..2026-06-10 p']],
    ['last month in full without the flag', { startsOn: '2026-06-01', chargeTrackingStartsOn: '2026-06-01', endsOn: '2026-06-10', prorateFirstMonth: false }, '2026-06-01', '2026-06-30', ['2026-06 100000 2026-06-05 2026-06-01..2026-06-30']],
    ['a prorated amount rounding to 0 is not issued', { monthlyRentMinor: 1, startsOn: '2026-03-31', chargeTrackingStartsOn: '2026-03-31' }, '2026-03-31', '2026-03-31', []],
    ['a cancelled lease owes nothing', { status: 'cancelled', monthlyRentMinor: 0 }, '2026-03-20', null, []],
    ['the due date moves to the start of the covered part', { startsOn: '2026-03-20', chargeTrackingStartsOn: '2026-03-20', prorateFirstMonth: false }, '2026-03-20', null, ['2026-03 100000 2026-03-20 2026-03-01..2026-03-31']],
    ['ended lease uses endedAt', { startsOn: '2026-01-01', chargeTrackingStartsOn: '2026-01-01', endedAt: '2026-02-10' }, '2026-05-01', '2026-05-31', ['2026-01 100000 2026-01-05 2026-01-01..2026-01-31', '2026-02 100000 2026-02-05 2026-02-01..2026-02-28']],
  ])('%s', (_name, lease, asOf, through, expected) => {
    expect(show(lease, asOf, through)).toEqual(expected);
  });

  it('describes prorated and whole months, or through the given function', () => {
    const [rent] = rentSchedule(base, { asOf: '2026-03-20' });
    expect(rent.description).toBe('Loyer 2026-03 (prorata)');
    const [whole] = rentSchedule({ ...base, prorateFirstMonth: false }, { asOf: '2026-03-20' });
    expect(whole.description).toBe('Loyer 2026-03');
    const [custom] = rentSchedule(base, { asOf: '2026-03-20', describe: (r) => `R ${r.periodKey}` });
    expect(custom.description).toBe('R 2026-03');
    expect(rent).toMatchObject({ leaseId: 'L1', propertyId: 'P1', unitId: 'U1', category: 'rent', currency: 'XOF', source: 'generated' });
  });

  it.each<[string, Partial<RentLease>, { horizonDays?: number; asOf?: string }, string]>([
    ['rent of 0', { monthlyRentMinor: 0 }, {}, 'INVALID_RENT_AMOUNT'],
    ['rent not whole', { monthlyRentMinor: 10.5 }, {}, 'INVALID_RENT_AMOUNT'],
    ['rent beyond the safe integers', { monthlyRentMinor: 2 ** 53 }, {}, 'INVALID_RENT_AMOUNT'],
    ['horizon of 371 days', {}, { horizonDays: 371 }, 'INVALID_CHARGE_HORIZON'],
    ['negative horizon', {}, { horizonDays: -1 }, 'INVALID_CHARGE_HORIZON'],
    ['end before start', { endsOn: '2026-03-14' }, {}, 'LEASE_ENDS_BEFORE_START'],
    ['due day 0', { dueDay: 0 }, {}, 'INVALID_DUE_DAY'],
    ['due day 32', { dueDay: 32 }, {}, 'INVALID_DUE_DAY'],
    ['malformed start', { startsOn: '2026-02-30' }, {}, 'INVALID_ISO_DATE'],
    ['malformed today', {}, { asOf: '20-03-2026' }, 'INVALID_ISO_DATE'],
  ])('refuses %s', (_name, lease, options, code) => {
    expect(() => rentSchedule({ ...base, ...lease }, { asOf: '2026-03-20', ...options })).toThrow(code);
  });

  it('accepts the horizon bounds 0 and 370', () => {
    expect(rentSchedule(base, { asOf: '2026-03-20', horizonDays: 0 })).toHaveLength(1);
    expect(rentSchedule(base, { asOf: '2026-03-20', horizonDays: 370 })).toHaveLength(13);
  });
});

describe('lateFeeFor', () => {
  const rent = { amountMinor: 100_000, amountPaidMinor: 0, dueDate: '2026-03-05', currency: 'XOF' };
  const policy = { basisPoints: 500, afterDays: 30 };

  it.each<[string, Partial<typeof rent>, Partial<typeof policy> & { basis?: 'amount'; rounding?: 'down' | 'up' | 'half_up'; capMinor?: number }, string, unknown]>([
    ['the day before it is due', {}, {}, '2026-04-03', { applies: false, reason: 'not_yet_late' }],
    ['on the day it is due', {}, {}, '2026-04-04', { applies: true, feeMinor: 5000, triggeredOn: '2026-04-04' }],
    ['on the outstanding part', { amountPaidMinor: 40_000 }, {}, '2026-05-01', { applies: true, feeMinor: 3000, triggeredOn: '2026-04-04' }],
    ['on the whole amount', { amountPaidMinor: 40_000 }, { basis: 'amount' }, '2026-05-01', { applies: true, feeMinor: 5000, triggeredOn: '2026-04-04' }],
    ['30.85 rounds to 31', { amountMinor: 1234 }, { basisPoints: 250 }, '2026-05-01', { applies: true, feeMinor: 31, triggeredOn: '2026-04-04' }],
    ['30.5 rounds to the even 30', { amountMinor: 1220 }, { basisPoints: 250 }, '2026-05-01', { applies: true, feeMinor: 30, triggeredOn: '2026-04-04' }],
    ['30.5 half up is 31', { amountMinor: 1220 }, { basisPoints: 250, rounding: 'half_up' }, '2026-05-01', { applies: true, feeMinor: 31, triggeredOn: '2026-04-04' }],
    ['the cap lowers the fee', {}, { capMinor: 1000 }, '2026-05-01', { applies: true, feeMinor: 1000, triggeredOn: '2026-04-04' }],
    ['a fee rounding to nothing', { amountMinor: 9 }, {}, '2026-05-01', { applies: false, reason: 'rounds_to_nothing' }],
    ['nothing outstanding', { amountPaidMinor: 100_000 }, {}, '2026-05-01', { applies: false, reason: 'nothing_outstanding' }],
  ])('%s', (_name, charge, pol, asOf, expected) => {
    expect(lateFeeFor({ ...rent, ...charge }, { ...policy, ...pol }, asOf)).toEqual(expected);
  });

  it.each<[number, number, string]>([
    [-1, 30, 'INVALID_LATE_FEE_RATE'],
    [10_001, 30, 'INVALID_LATE_FEE_RATE'],
    [2.5, 30, 'INVALID_LATE_FEE_RATE'],
    [500, 0, 'INVALID_LATE_FEE_DELAY'],
    [500, 366, 'INVALID_LATE_FEE_DELAY'],
  ])('refuses rate %s after %s days', (basisPoints, afterDays, code) => {
    expect(() => lateFeeFor(rent, { basisPoints, afterDays }, '2026-05-01')).toThrow(code);
  });
});
