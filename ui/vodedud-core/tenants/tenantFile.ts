// The tenant file: what a tenant's facts say once computed for a date. The charges with what
// was paid on them and when each was settled, the payment-reliability score with its badge,
// punctuality, the average payment delay, totals per currency, the last 12 months and the
// position of each lease's security deposit. Pure computation from the payment history alone:
// no personal detail enters it and nothing of it is stored.

import { addDays, addMonthsToKey, compareDates, daysBetween, monthKeyOf } from '../dates';
import type { TenantAllocationFact, TenantChargeFact, TenantDepositFact, TenantLeaseFact } from './facts';

/** The rules of the score; the keys are the placeholders of the rule text shown to the user. */
export const RELIABILITY_RULES = {
  /** A rent is assessed from this many days after its due date. */
  assess: 4,
  /** A rent settled at most this many days late is on time. */
  grace: 4,
  /** Late, short: settled at most this many days late. */
  shortDays: 15,
  /** Late, long: settled at most this many days late. */
  longDays: 30,
  onTime: 100,
  short: 70,
  long: 40,
  beyond: 20,
  unpaid: 0,
  goldScore: 90,
  goldCount: 6,
  silverScore: 70,
  silverCount: 3,
} as const;

/** Months of the history, the month of the date included. */
export const HISTORY_MONTHS = 12;

export type RentOutcome = 'on_time' | 'late_short' | 'late_long' | 'late_beyond' | 'unpaid' | 'pending';
export type ReliabilityBadge = 'gold' | 'silver' | 'bronze';

export interface ChargeLine extends TenantChargeFact {
  readonly paidMinor: number;
  readonly outstandingMinor: number;
  /** The receipt date of the allocation that completed the charge; null while it is not settled. */
  readonly settledOn: string | null;
}

export interface RentFact {
  readonly chargeId: string;
  readonly dueDate: string;
  readonly amountMinor: number;
  readonly paidMinor: number;
  readonly settledOn: string | null;
}

export interface RentOutcomeResult {
  readonly outcome: Exclude<RentOutcome, 'pending'>;
  readonly daysLate: number | null;
  readonly points: number;
}

export interface AssessedRent extends RentFact {
  readonly outcome: RentOutcome;
  readonly daysLate: number | null;
  /** Null while the rent is pending. */
  readonly points: number | null;
}

export interface ReliabilitySummary {
  readonly score: number | null;
  readonly badge: ReliabilityBadge;
  readonly assessedRentCount: number;
  readonly onTimeRentCount: number;
  readonly lateRentCount: number;
  readonly unpaidRentCount: number;
  readonly lateShortCount: number;
  readonly lateLongCount: number;
  readonly lateBeyondCount: number;
  readonly consecutiveOnTimeCount: number;
  /** Every rent, assessed or pending, the most recent due date first. */
  readonly rents: readonly AssessedRent[];
}

export interface CurrencyTotals {
  readonly currency: string;
  readonly rentCalledMinor: number;
  readonly rentCollectedMinor: number;
  readonly feesCalledMinor: number;
  readonly feesCollectedMinor: number;
  readonly outstandingMinor: number;
  readonly oldestUnpaidDueDate: string | null;
  readonly outstandingAgeDays: number | null;
  readonly depositDueMinor: number;
}

export interface HistoryMonth {
  readonly month: string;
  readonly onTime: number;
  readonly late: number;
  readonly unpaid: number;
  readonly pending: number;
}

export interface LeaseDeposit {
  readonly leaseId: string;
  readonly currency: string;
  readonly agreedMinor: number;
  readonly collectedMinor: number;
  readonly refundedMinor: number;
  readonly withheldMinor: number;
  readonly heldMinor: number;
  readonly dueMinor: number;
  readonly settledOn: string | null;
}

export interface TenantFile {
  readonly reliability: ReliabilitySummary;
  /** Share of the assessed rents settled on or before their due date; null without any. */
  readonly punctualityRate: number | null;
  /** Days, weighted by amount, from due date to receipt over the rent allocations; null without any. */
  readonly averageDelayDays: number | null;
  readonly totals: readonly CurrencyTotals[];
  readonly history: readonly HistoryMonth[];
  readonly deposits: readonly LeaseDeposit[];
  readonly lines: readonly ChargeLine[];
}

export interface TenantFileInput {
  readonly leases: readonly TenantLeaseFact[];
  readonly charges: readonly TenantChargeFact[];
  readonly allocations: readonly TenantAllocationFact[];
  readonly depositSettlements: readonly TenantDepositFact[];
  readonly asOf: string;
}

/** Ascending order of texts by their UTF-16 code units, never by locale. */
function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/**
 * The charges that still count (neither cancelled nor draft), in the order given, each with what
 * the allocations of confirmed payments paid on it and the date it was settled (as the charge
 * gives them when the core has added them up).
 */
export function buildChargeLines(
  charges: readonly TenantChargeFact[],
  allocations: readonly TenantAllocationFact[],
): ChargeLine[] {
  const byCharge = new Map<string, TenantAllocationFact[]>();
  for (const a of allocations) {
    if (a.reversed || !(a.amountMinor > 0)) continue;
    const list = byCharge.get(a.chargeId);
    if (list) list.push(a);
    else byCharge.set(a.chargeId, [a]);
  }
  const lines: ChargeLine[] = [];
  for (const c of charges) {
    if (c.status === 'cancelled' || c.status === 'draft') continue;
    const own = [...(byCharge.get(c.id) ?? [])].sort(
      (x, y) => compareText(x.receivedOn, y.receivedOn) || compareText(x.paymentId, y.paymentId),
    );
    if (c.paidMinor !== undefined) {
      // Added up by the core from the same allocations.
      const paid = c.paidMinor;
      lines.push({ ...c, paidMinor: paid, outstandingMinor: Math.max(0, c.amountMinor - paid), settledOn: c.settledOn ?? null });
      continue;
    }
    let paid = 0;
    let settledOn: string | null = null;
    for (const a of own) {
      paid += a.amountMinor;
      if (settledOn === null && paid >= c.amountMinor) settledOn = a.receivedOn;
    }
    lines.push({ ...c, paidMinor: paid, outstandingMinor: Math.max(0, c.amountMinor - paid), settledOn });
  }
  return lines;
}

function isFullyPaid(rent: RentFact): boolean {
  return rent.settledOn !== null && rent.paidMinor >= rent.amountMinor;
}

/** The outcome of a rent paid in full `d` days after its due date (negative when early). */
export function settledRentOutcome(d: number): RentOutcomeResult {
  if (d <= RELIABILITY_RULES.grace) return { outcome: 'on_time', daysLate: d, points: RELIABILITY_RULES.onTime };
  if (d <= RELIABILITY_RULES.shortDays) return { outcome: 'late_short', daysLate: d, points: RELIABILITY_RULES.short };
  if (d <= RELIABILITY_RULES.longDays) return { outcome: 'late_long', daysLate: d, points: RELIABILITY_RULES.long };
  return { outcome: 'late_beyond', daysLate: d, points: RELIABILITY_RULES.beyond };
}

/** The outcome of a rent by its settlement alone, whatever the date. */
export function rentOutcome(rent: RentFact): RentOutcomeResult {
  if (!isFullyPaid(rent)) return { outcome: 'unpaid', daysLate: null, points: RELIABILITY_RULES.unpaid };
  return settledRentOutcome(daysBetween(rent.dueDate, rent.settledOn!));
}

/** The last due date of the rents that `asOf` assesses. */
export function lastAssessedDueDate(asOf: string): string {
  return addDays(asOf, -RELIABILITY_RULES.assess);
}

/** A rent assessed on `asOf`: pending (no points) until `assess` days after its due date. */
export function assessRent(rent: RentFact, asOf: string): AssessedRent {
  const base: RentFact = {
    chargeId: rent.chargeId,
    dueDate: rent.dueDate,
    amountMinor: rent.amountMinor,
    paidMinor: rent.paidMinor,
    settledOn: rent.settledOn,
  };
  const result = rentOutcome(rent);
  if (daysBetween(rent.dueDate, asOf) >= RELIABILITY_RULES.assess) return { ...base, ...result };
  return { ...base, outcome: 'pending', daysLate: isFullyPaid(rent) ? result.daysLate : null, points: null };
}

export function reliabilityBadge(score: number | null, assessedCount: number): ReliabilityBadge {
  if (score !== null && score >= RELIABILITY_RULES.goldScore && assessedCount >= RELIABILITY_RULES.goldCount) {
    return 'gold';
  }
  if (score !== null && score >= RELIABILITY_RULES.silverScore && assessedCount >= RELIABILITY_RULES.silverCount) {
    return 'silver';
  }
  return 'bronze';
}

/** Rents paid in full counted by the days from their due date to their settlement. */
export interface SettledRentCount {
  readonly daysLate: number;
  readonly count: number;
}

/** The score and badge of a reliability summary, without the rents they come from. */
export type ReliabilityScore = Pick<ReliabilitySummary, 'score' | 'badge' | 'assessedRentCount'>;

/**
 * The score and badge of `summary` once `settled` is added to its assessed rents: rents paid in
 * full, each due on or before `lastAssessedDueDate` of the summary's date (so assessed too), that
 * were counted instead of listed. With nothing counted, the summary's own score and badge.
 */
export function withSettledRents(summary: ReliabilitySummary, settled: readonly SettledRentCount[]): ReliabilityScore {
  let n = summary.assessedRentCount;
  let sum = summary.rents.reduce((s, r) => s + (r.points ?? 0), 0);
  for (const group of settled) {
    n += group.count;
    sum += settledRentOutcome(group.daysLate).points * group.count;
  }
  const score = n === 0 ? null : Math.floor((2 * sum + n) / (2 * n));
  return { score, badge: reliabilityBadge(score, n), assessedRentCount: n };
}

export function computeReliability(rents: readonly RentFact[], asOf: string): ReliabilitySummary {
  const all = rents
    .map((r) => assessRent(r, asOf))
    .sort((a, b) => compareDates(b.dueDate, a.dueDate) || compareText(a.chargeId, b.chargeId));
  const assessed = all.filter((r) => r.points !== null);
  const n = assessed.length;
  const sum = assessed.reduce((s, r) => s + (r.points ?? 0), 0);
  // The mean rounded to the nearest integer, halves upward, in exact integer arithmetic.
  const score = n === 0 ? null : Math.floor((2 * sum + n) / (2 * n));
  const countOf = (o: RentOutcome) => assessed.filter((r) => r.outcome === o).length;
  const lateShortCount = countOf('late_short');
  const lateLongCount = countOf('late_long');
  const lateBeyondCount = countOf('late_beyond');
  let consecutiveOnTimeCount = 0;
  for (const r of assessed) {
    if (r.outcome !== 'on_time') break;
    consecutiveOnTimeCount += 1;
  }
  return {
    score,
    badge: reliabilityBadge(score, n),
    assessedRentCount: n,
    onTimeRentCount: countOf('on_time'),
    lateRentCount: lateShortCount + lateLongCount + lateBeyondCount,
    unpaidRentCount: countOf('unpaid'),
    lateShortCount,
    lateLongCount,
    lateBeyondCount,
    consecutiveOnTimeCount,
    rents: all,
  };
}

/** Share of the items paid on or before their due date (no grace day); null without items. */
export function punctualityShare(items: readonly { dueDate: string; paidOn: string | null }[]): number | null {
  if (items.length === 0) return null;
  const onTime = items.filter((i) => i.paidOn !== null && compareDates(i.paidOn, i.dueDate) <= 0).length;
  return onTime / items.length;
}

/**
 * Days from due date to payment, early payments counting 0, weighted by amount (items of no
 * positive amount left out); null when nothing is left. Not rounded.
 */
export function averagePaymentDelay(
  items: readonly { dueDate: string; paidOn: string; amountMinor: number }[],
): number | null {
  let weight = 0;
  let total = 0;
  for (const i of items) {
    if (!(i.amountMinor > 0)) continue;
    weight += i.amountMinor;
    total += Math.max(0, daysBetween(i.dueDate, i.paidOn)) * i.amountMinor;
  }
  return weight === 0 ? null : total / weight;
}

type MutableTotals = { -readonly [K in keyof CurrencyTotals]: CurrencyTotals[K] };

function currencyTotals(lines: readonly ChargeLine[], asOf: string): CurrencyTotals[] {
  const byCurrency = new Map<string, MutableTotals>();
  for (const line of lines) {
    if (compareDates(line.dueDate, asOf) > 0) continue;
    let t = byCurrency.get(line.currency);
    if (!t) {
      t = {
        currency: line.currency,
        rentCalledMinor: 0,
        rentCollectedMinor: 0,
        feesCalledMinor: 0,
        feesCollectedMinor: 0,
        outstandingMinor: 0,
        oldestUnpaidDueDate: null,
        outstandingAgeDays: null,
        depositDueMinor: 0,
      };
      byCurrency.set(line.currency, t);
    }
    if (line.category === 'rent') {
      t.rentCalledMinor += line.amountMinor;
      t.rentCollectedMinor += line.paidMinor;
    } else if (line.category === 'fee') {
      t.feesCalledMinor += line.amountMinor;
      t.feesCollectedMinor += line.paidMinor;
    } else if (line.category === 'deposit') {
      t.depositDueMinor += line.outstandingMinor;
      continue;
    }
    if (line.outstandingMinor > 0) {
      t.outstandingMinor += line.outstandingMinor;
      if (t.oldestUnpaidDueDate === null || compareDates(line.dueDate, t.oldestUnpaidDueDate) < 0) {
        t.oldestUnpaidDueDate = line.dueDate;
      }
    }
  }
  const totals = [...byCurrency.values()];
  for (const t of totals) {
    if (t.oldestUnpaidDueDate !== null) t.outstandingAgeDays = Math.max(0, daysBetween(t.oldestUnpaidDueDate, asOf));
  }
  return totals.sort((a, b) => compareText(a.currency, b.currency));
}

function history(rents: readonly AssessedRent[], asOf: string): HistoryMonth[] {
  const last = monthKeyOf(asOf);
  const months = Array.from({ length: HISTORY_MONTHS }, (_, i) => ({
    month: addMonthsToKey(last, i - (HISTORY_MONTHS - 1)),
    onTime: 0,
    late: 0,
    unpaid: 0,
    pending: 0,
  }));
  const index = new Map(months.map((m, i) => [m.month, i]));
  for (const r of rents) {
    const i = index.get(monthKeyOf(r.dueDate));
    if (i === undefined) continue;
    const m = months[i]!;
    if (r.outcome === 'pending') m.pending += 1;
    else if (r.outcome === 'on_time') m.onTime += 1;
    else if (r.outcome === 'unpaid') m.unpaid += 1;
    else m.late += 1;
  }
  return months;
}

function leaseDeposits(
  leases: readonly TenantLeaseFact[],
  lines: readonly ChargeLine[],
  settlements: readonly TenantDepositFact[],
  asOf: string,
): LeaseDeposit[] {
  return leases.map((lease) => {
    let collected = 0;
    let due = 0;
    for (const l of lines) {
      if (l.category !== 'deposit' || l.leaseId !== lease.id) continue;
      collected += l.paidMinor;
      if (compareDates(l.dueDate, asOf) <= 0) due += l.outstandingMinor;
    }
    let refunded = 0;
    let withheld = 0;
    let settledOn: string | null = null;
    for (const s of settlements) {
      if (s.leaseId !== lease.id) continue;
      refunded += s.refundedMinor;
      withheld += s.withheldMinor;
      if (settledOn === null || compareDates(s.settledOn, settledOn) > 0) settledOn = s.settledOn;
    }
    return {
      leaseId: lease.id,
      currency: lease.currency,
      agreedMinor: lease.securityDepositMinor,
      collectedMinor: collected,
      refundedMinor: refunded,
      withheldMinor: withheld,
      heldMinor: Math.max(0, collected - refunded - withheld),
      dueMinor: due,
      settledOn,
    };
  });
}

export function computeTenantFile(input: TenantFileInput): TenantFile {
  const { asOf } = input;
  const lines = buildChargeLines(input.charges, input.allocations);
  const rentLines = lines.filter((l) => l.category === 'rent');
  const reliability = computeReliability(
    rentLines.map((l) => ({
      chargeId: l.id,
      dueDate: l.dueDate,
      amountMinor: l.amountMinor,
      paidMinor: l.paidMinor,
      settledOn: l.settledOn,
    })),
    asOf,
  );
  const assessed = reliability.rents.filter((r) => r.points !== null);
  const punctualityRate = punctualityShare(
    assessed.map((r) => ({ dueDate: r.dueDate, paidOn: isFullyPaid(r) ? r.settledOn : null })),
  );
  const rentDue = new Map(rentLines.map((l) => [l.id, l.dueDate]));
  const delays: { dueDate: string; paidOn: string; amountMinor: number }[] = [];
  for (const a of input.allocations) {
    const dueDate = rentDue.get(a.chargeId);
    if (a.reversed || dueDate === undefined) continue;
    delays.push({ dueDate, paidOn: a.receivedOn, amountMinor: a.amountMinor });
  }
  return {
    reliability,
    punctualityRate,
    averageDelayDays: averagePaymentDelay(delays),
    totals: currencyTotals(lines, asOf),
    history: history(reliability.rents, asOf),
    deposits: leaseDeposits(input.leases, lines, input.depositSettlements, asOf),
    lines,
  };
}
