// The rent schedule (the monthly rents a lease owes up to a day) and the late fee of an overdue
// rent. Amounts are exact: proration and fees are rational numbers rounded once.
import {
  addDays,
  compareDates,
  daysBetween,
  daysInMonth,
  dueDateInMonth,
  formatIsoDate,
  maxDate,
  minDate,
  monthKeyOf,
  monthKeysBetween,
  parseIsoDate,
  parseMonthKey,
  InvalidDateError,
} from './dates';
import { divideRounded, minorFromBigInt, type RoundingMode } from './money';

export type RentErrorCode = 'INVALID_RENT_AMOUNT' | 'INVALID_CHARGE_HORIZON' | 'LEASE_ENDS_BEFORE_START';
export type LateFeeErrorCode = 'INVALID_LATE_FEE_RATE' | 'INVALID_LATE_FEE_DELAY';

export class RentScheduleError extends Error {
  readonly code: RentErrorCode | LateFeeErrorCode;
  constructor(code: RentErrorCode | LateFeeErrorCode) {
    super(code);
    this.name = 'RentScheduleError';
    this.code = code;
  }
}

/** What the schedule reads of a lease. */
export interface RentLease {
  id: string;
  propertyId: string;
  unitId: string;
  currency: string;
  status: string;
  monthlyRentMinor: number;
  startsOn: string;
  endsOn?: string | null;
  endedAt?: string | null;
  chargeTrackingStartsOn: string;
  dueDay: number;
  prorateFirstMonth: boolean;
  prorateLastMonth: boolean;
}

export interface ScheduledRent {
  leaseId: string;
  propertyId: string;
  unitId: string;
  category: 'rent';
  currency: string;
  amountMinor: number;
  dueDate: string;
  periodKey: string;
  periodStart: string;
  periodEnd: string;
  prorated: boolean;
  source: 'generated';
  description: string;
}

export interface RentScheduleOptions {
  asOf: string;
  through?: string | null;
  horizonDays?: number;
  describe?: (rent: ScheduledRent) => string;
}

export const DEFAULT_CHARGE_HORIZON_DAYS = 7;
export const MAX_CHARGE_HORIZON_DAYS = 370;

function checkedDate(value: string): string {
  if (!parseIsoDate(value)) throw new InvalidDateError('INVALID_ISO_DATE');
  return value;
}

/** The rents of one lease falling due up to `through` (else `asOf` plus the horizon), month by month. */
export function rentSchedule(lease: RentLease, options: RentScheduleOptions): ScheduledRent[] {
  if (lease.status === 'cancelled') return [];
  const rent = lease.monthlyRentMinor;
  if (typeof rent !== 'number' || !Number.isSafeInteger(rent) || rent <= 0) {
    throw new RentScheduleError('INVALID_RENT_AMOUNT');
  }
  const horizon = options.horizonDays ?? DEFAULT_CHARGE_HORIZON_DAYS;
  if (!Number.isInteger(horizon) || horizon < 0 || horizon > MAX_CHARGE_HORIZON_DAYS) {
    throw new RentScheduleError('INVALID_CHARGE_HORIZON');
  }
  const through = options.through ? checkedDate(options.through) : addDays(checkedDate(options.asOf), horizon);
  const startsOn = checkedDate(lease.startsOn);
  const endText = lease.endsOn || lease.endedAt || null;
  const end = endText ? checkedDate(endText) : null;
  if (end && compareDates(end, startsOn) < 0) throw new RentScheduleError('LEASE_ENDS_BEFORE_START');
  const tracking = checkedDate(lease.chargeTrackingStartsOn);
  if (!Number.isInteger(lease.dueDay) || lease.dueDay < 1 || lease.dueDay > 31) {
    throw new InvalidDateError('INVALID_DUE_DAY');
  }

  const firstMonth = monthKeyOf(maxDate(startsOn, tracking));
  const lastDay = end ? minDate(end, through) : through;
  const firstDay = `${firstMonth}-01`;
  if (compareDates(lastDay, firstDay) < 0) return [];

  const startMonth = monthKeyOf(startsOn);
  const endMonth = end ? monthKeyOf(end) : null;
  const out: ScheduledRent[] = [];
  for (const key of monthKeysBetween(firstMonth, monthKeyOf(lastDay))) {
    const { year, month } = parseMonthKey(key);
    const monthDays = daysInMonth(year, month);
    const monthStart = formatIsoDate(year, month, 1);
    const monthEnd = formatIsoDate(year, month, monthDays);
    const coveredStart = maxDate(monthStart, startsOn);
    const coveredEnd = end ? minDate(monthEnd, end) : monthEnd;
    if (compareDates(coveredStart, coveredEnd) > 0) continue;

    let dueDate = dueDateInMonth(key, lease.dueDay);
    if (compareDates(dueDate, coveredStart) < 0) dueDate = coveredStart;
    if (compareDates(dueDate, through) > 0) continue;

    const coveredDays = daysBetween(coveredStart, coveredEnd) + 1;
    const prorated =
      coveredDays < monthDays &&
      ((key === startMonth && lease.prorateFirstMonth) || (endMonth !== null && key === endMonth && lease.prorateLastMonth));
    const amountMinor = prorated
      ? minorFromBigInt(divideRounded(BigInt(rent) * BigInt(coveredDays), BigInt(monthDays), 'half_even'))
      : rent;
    if (amountMinor <= 0) continue;

    const scheduled: ScheduledRent = {
      leaseId: lease.id,
      propertyId: lease.propertyId,
      unitId: lease.unitId,
      category: 'rent',
      currency: lease.currency,
      amountMinor,
      dueDate,
      periodKey: key,
      periodStart: prorated ? coveredStart : monthStart,
      periodEnd: prorated ? coveredEnd : monthEnd,
      prorated,
      source: 'generated',
      description: '',
    };
    scheduled.description = options.describe
      ? options.describe(scheduled)
      : `Loyer ${key}${prorated ? ' (prorata)' : ''}`;
    out.push(scheduled);
  }
  return out;
}

export interface LateFeePolicy {
  basisPoints: number;
  afterDays: number;
  basis?: 'outstanding' | 'amount';
  rounding?: RoundingMode;
  capMinor?: number | null;
}

export interface LateFeeCharge {
  amountMinor: number;
  amountPaidMinor: number;
  dueDate: string;
  currency: string;
}

export type LateFeeResult =
  | { applies: false; reason: 'nothing_outstanding' | 'not_yet_late' | 'rounds_to_nothing' }
  | { applies: true; feeMinor: number; triggeredOn: string };

/** The late fee of a charge on `asOf` under a policy. */
export function lateFeeFor(charge: LateFeeCharge, policy: LateFeePolicy, asOf: string): LateFeeResult {
  const bp = policy.basisPoints;
  if (!Number.isInteger(bp) || bp < 0 || bp > 10_000) throw new RentScheduleError('INVALID_LATE_FEE_RATE');
  const delay = policy.afterDays;
  if (!Number.isInteger(delay) || delay < 1 || delay > 365) throw new RentScheduleError('INVALID_LATE_FEE_DELAY');
  const outstanding = charge.amountMinor - charge.amountPaidMinor;
  if (outstanding <= 0) return { applies: false, reason: 'nothing_outstanding' };
  const triggeredOn = addDays(charge.dueDate, delay);
  if (compareDates(asOf, triggeredOn) < 0) return { applies: false, reason: 'not_yet_late' };
  const base = policy.basis === 'amount' ? charge.amountMinor : outstanding;
  let fee = minorFromBigInt(divideRounded(BigInt(base) * BigInt(bp), 10_000n, policy.rounding ?? 'half_even'));
  if (policy.capMinor != null && policy.capMinor >= 0 && fee > policy.capMinor) fee = policy.capMinor;
  if (fee <= 0) return { applies: false, reason: 'rounds_to_nothing' };
  return { applies: true, feeMinor: fee, triggeredOn };
}

/** A rate of basis points in percent, the shortest decimal text with a point (250 → "2.5"). */
export function basisPointsPercentText(basisPoints: number): string {
  return String(basisPoints / 100);
}
