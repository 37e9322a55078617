// Issuing rent and late fees: the schedule of every active lease (or the overdue rents) turned
// into charges with their journal entries, sent to the core in one `insert_charges` call. The core
// skips what is already stored, so both can run any number of times; the rent of each lease is
// built only from the month after its latest stored rent period, so that a start sends only the
// missing months, however long the history.
import {
  chargeEntry,
  lateFeeDescription,
  rentChargeDescription,
  toEntryWire,
  type EntryTextLocale,
} from '../../vodedud-core/accounting/builders';
import { addMonthsToKey, isIsoDate, maxDate, monthKeyOf, monthPeriod } from '../../vodedud-core/dates';
import { lateFeeFor, rentSchedule, type RentLease } from '../../vodedud-core/rent';
import type { RentSyncOutcome } from '../controls/context';
import { api, errorText } from '../lib/api';
import type { ChargeDraft } from '../lib/wire/charges';
import type { JournalEntryDraft } from '../lib/wire/journal';

/** What the synchronisation reads of a stored lease. */
export interface SyncLease extends RentLease {
  unitLabel: string;
  tenantName: string;
  lateFeeEnabled?: boolean;
  lateFeeBasisPoints?: number;
  lateFeeAfterDays?: number;
  /** The start of the latest rent period stored (`list_leases`); absent or null: none yet. */
  lastRentPeriodStart?: string | null;
}

export type RentSyncResult = RentSyncOutcome;

export interface RentSyncInput {
  today: string;
  standard: string;
  locale: string;
  through?: string | null;
  leases?: SyncLease[] | null;
}

interface Pair {
  charge: ChargeDraft;
  entry: JournalEntryDraft;
}

interface Item {
  leaseId: string;
  periodKey: string;
  pair: Pair;
}

/** The insertion port: `api.insertCharges` unless a test gives another. */
export type InsertCharges = (items: Pair[], asOf: string) => Promise<{ inserted: number; skipped: number }>;

function newUuid(): string {
  return crypto.randomUUID();
}

function textLocale(locale: string): EntryTextLocale {
  return locale === 'fr' ? 'fr' : 'en';
}

function pairOf(charge: ChargeDraft & { id: string }, standard: string): Pair {
  const built = chargeEntry({
    id: charge.id,
    propertyId: charge.propertyId,
    unitId: charge.unitId ?? null,
    leaseId: charge.leaseId ?? null,
    category: charge.category,
    description: charge.description,
    currency: charge.currency,
    amountMinor: charge.amountMinor,
    dueDate: charge.dueDate,
    periodStart: charge.periodStart ?? null,
  });
  return { charge, entry: toEntryWire(built, standard) };
}

const PERIOD_CLOSED = 'INVARIANT:PERIOD_CLOSED:';

/** The closing named by a refusal "INVARIANT:PERIOD_CLOSED:<start>|<end>|<owner>", else null. */
export function periodClosedRefusal(error: unknown): { start: string; end: string; owner: string } | null {
  const text = errorText(error);
  if (!text.startsWith(PERIOD_CLOSED)) return null;
  const [start = '', end = '', ...owner] = text.slice(PERIOD_CLOSED.length).split('|');
  return { start, end, owner: owner.join('|') };
}

/**
 * Sends the items in one call. When the journal refuses the batch because a month lies inside a
 * closed period, the items are sent again one lease at a time, and those of a lease still refused
 * one by one, so that exactly the refused months are left out and reported. Any other refusal
 * stops everything.
 */
async function insertSparingClosedMonths(items: Item[], asOf: string, insert: InsertCharges): Promise<RentSyncResult> {
  const result: RentSyncResult = { inserted: 0, skipped: 0, closed: [] };
  const send = async (group: Item[]): Promise<boolean> => {
    try {
      const outcome = await insert(group.map((i) => i.pair), asOf);
      result.inserted += outcome.inserted;
      result.skipped += outcome.skipped;
      return true;
    } catch (error) {
      const closing = periodClosedRefusal(error);
      if (!closing) throw error;
      if (group.length === 1) {
        result.closed.push({ leaseId: group[0].leaseId, periodKey: group[0].periodKey, ...closing });
        return true;
      }
      return false;
    }
  };
  if (await send(items)) return result;
  const byLease = new Map<string, Item[]>();
  for (const item of items) {
    const list = byLease.get(item.leaseId) ?? [];
    list.push(item);
    byLease.set(item.leaseId, list);
  }
  for (const group of byLease.values()) {
    if (await send(group)) continue;
    for (const item of group) await send([item]);
  }
  return result;
}

/**
 * The first day the synchronisation still issues rent for: the lease's own tracking start, or the
 * first day of the month after its latest stored rent period when that comes later. Only the
 * first month of the schedule moves; the prorating of the lease's first and last months follows
 * its dates as before.
 */
function missingMonthsFrom(lease: SyncLease): string {
  const stored = lease.lastRentPeriodStart;
  if (!stored || !isIsoDate(stored)) return lease.chargeTrackingStartsOn;
  const next = `${addMonthsToKey(monthKeyOf(stored), 1)}-01`;
  return isIsoDate(lease.chargeTrackingStartsOn) ? maxDate(lease.chargeTrackingStartsOn, next) : lease.chargeTrackingStartsOn;
}

const defaultInsert: InsertCharges = (items, asOf) => api.insertCharges(items as never, asOf) as never;

/** Issues the rent of the active leases up to `through` (the end of today's month when absent). */
export async function syncRent(input: RentSyncInput, insert: InsertCharges = defaultInsert): Promise<RentSyncResult> {
  const through = input.through || monthPeriod(monthKeyOf(input.today)).end;
  const leases = input.leases ?? ((await api.listLeases()) as unknown as SyncLease[]);
  const locale = textLocale(input.locale);
  const items: Item[] = [];
  for (const lease of leases) {
    if (lease.status !== 'active') continue;
    const rents = rentSchedule(
      { ...lease, status: 'active', endedAt: null, chargeTrackingStartsOn: missingMonthsFrom(lease) },
      {
        asOf: input.today,
        through,
        describe: (rent) => rentChargeDescription(locale, rent.periodKey, lease.unitLabel, lease.tenantName),
      },
    );
    for (const rent of rents) {
      const charge = {
        id: newUuid(),
        propertyId: rent.propertyId,
        unitId: rent.unitId,
        leaseId: rent.leaseId,
        category: 'rent',
        description: rent.description,
        currency: rent.currency,
        amountMinor: rent.amountMinor,
        dueDate: rent.dueDate,
        periodStart: rent.periodStart,
        periodEnd: rent.periodEnd,
        source: 'generated',
      };
      items.push({ leaseId: lease.id, periodKey: rent.periodKey, pair: pairOf(charge, input.standard) });
    }
  }
  if (items.length === 0) return { inserted: 0, skipped: 0, closed: [] };
  return insertSparingClosedMonths(items, input.today, insert);
}

/** What the late fees read of a stored charge. */
export interface OverdueCharge {
  id: string;
  propertyId: string;
  unitId?: string | null;
  leaseId?: string | null;
  category: string;
  description: string;
  currency: string;
  amountMinor: number;
  amountPaidMinor: number;
  dueDate: string;
}

export interface LateFeeInput {
  today: string;
  standard: string;
  locale: string;
  leases: SyncLease[];
  /** The overdue charges; listed from the core when absent. */
  overdue?: OverdueCharge[];
}

/** Applies the late fees of the overdue rents of leases that carry one; one `insert_charges` call. */
export async function applyLateFees(input: LateFeeInput, insert: InsertCharges = defaultInsert): Promise<RentSyncResult> {
  const overdue =
    input.overdue ?? ((await api.listCharges({ statuses: ['overdue'], limit: 5000 } as never)) as unknown as OverdueCharge[]);
  const leases = new Map(input.leases.map((l) => [l.id, l]));
  const locale = textLocale(input.locale);
  const items: Item[] = [];
  for (const rent of overdue) {
    if (rent.category !== 'rent' || !rent.leaseId) continue;
    const lease = leases.get(rent.leaseId);
    if (!lease || !lease.lateFeeEnabled) continue;
    const basisPoints = lease.lateFeeBasisPoints ?? 500;
    const fee = lateFeeFor(rent, { basisPoints, afterDays: lease.lateFeeAfterDays ?? 30 }, input.today);
    if (!fee.applies) continue;
    const charge = {
      id: newUuid(),
      propertyId: rent.propertyId,
      unitId: rent.unitId ?? null,
      leaseId: rent.leaseId,
      parentChargeId: rent.id,
      category: 'fee',
      description: lateFeeDescription(locale, basisPoints, rent.description),
      currency: rent.currency,
      amountMinor: fee.feeMinor,
      dueDate: fee.triggeredOn,
      source: 'generated',
      policyBasisPoints: basisPoints,
    };
    items.push({ leaseId: lease.id, periodKey: rent.dueDate.slice(0, 7), pair: pairOf(charge, input.standard) });
  }
  if (items.length === 0) {
    const outcome = await insert([], input.today);
    return { inserted: outcome.inserted, skipped: outcome.skipped, closed: [] };
  }
  return insertSparingClosedMonths(items, input.today, insert);
}
