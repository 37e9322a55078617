// The rules of the statement and closing panel: its default period and currencies, which closing
// is which, and the fee postings, frozen totals and fee reversals it sends to the core.

import {
  expenseEntry,
  expenseReversalEntry,
  toEntryWire,
} from '../../vodedud-core/accounting/builders';
import type { ManagementFees, OwnerStatement } from '../../vodedud-core/accounting/ownerStatement';
import { periodContaining, shiftPeriodStart } from '../../vodedud-core/dates';
import { translate } from '../lib/i18n';
import type { Expense } from '../lib/wire/expenses';
import type { JournalEntryDraft } from '../lib/wire/journal';
import type { FeePosting, FeeReversal, Mandate, OwnerClosing, OwnerStatementData } from '../lib/wire/owners';
import type { PeriodMode } from '../reports/periodPicker';

export interface OwnedProperty {
  readonly id: string;
  readonly name: string;
  readonly ownerId: string | null;
  readonly currency: string;
  readonly archivedAt: string | null;
}

/** The picker mode of an owner: from the reporting frequency of its open-ended mandate, else month. */
export function ownerPeriodMode(mandates: readonly Mandate[], ownerId: string): PeriodMode {
  const open = mandates.find((m) => m.ownerId === ownerId && m.endsOn === null);
  if (open?.reportingFrequency === 'quarterly') return 'quarter';
  if (open?.reportingFrequency === 'yearly') return 'year';
  return 'month';
}

/** A date inside the period before the one holding today (its first day). */
export function previousPeriodAnchor(mode: PeriodMode, today: string, fiscalYearStartMonth: number): string {
  const kind = mode === 'custom' || mode === 'day' ? 'month' : mode;
  const options = { fiscalYearStartMonth };
  const current = periodContaining(kind, today, options)!;
  return shiftPeriodStart(kind, current.start, -1, options)!;
}

/** The sorted distinct currencies of the owner's properties; the reporting currency when it holds none. */
export function ownerCurrencies(properties: readonly OwnedProperty[], ownerId: string, reportingCurrency: string): string[] {
  const set = new Set<string>();
  for (const p of properties) if (p.ownerId === ownerId) set.add(p.currency);
  const list = [...set].sort();
  return list.length > 0 ? list : [reportingCurrency];
}

/** True once the loaded data are those of the selected currency and period. */
export function dataMatches(
  data: OwnerStatementData | null,
  ownerId: string,
  currency: string,
  period: { start: string; end: string },
): data is OwnerStatementData {
  return (
    data !== null &&
    data.owner.id === ownerId &&
    data.currency === currency &&
    data.periodStart === period.start &&
    data.periodEnd === period.end
  );
}

/**
 * A gate for loads that may overlap: each load takes a ticket, and only the ticket of the latest
 * load is still current when its answer comes back.
 */
export function latestGate(): { begin: () => number; isCurrent: (ticket: number) => boolean } {
  let last = 0;
  return {
    begin: () => ++last,
    isCurrent: (ticket) => ticket === last,
  };
}

export interface ClosingState {
  /** The closings of the currency, latest period first (the data's order). */
  readonly history: OwnerClosing[];
  /** The closing in force of exactly the period, or null. */
  readonly periodClosing: OwnerClosing | null;
  /** The closing in force with the latest end: the only one that can be cancelled. */
  readonly latest: OwnerClosing | null;
}

export function closingState(closings: readonly OwnerClosing[], currency: string, period: { start: string; end: string }): ClosingState {
  const history = closings.filter((c) => c.currency === currency);
  const inForce = history.filter((c) => c.cancelledAt === null);
  const periodClosing = inForce.find((c) => c.periodStart === period.start && c.periodEnd === period.end) ?? null;
  let latest: OwnerClosing | null = null;
  for (const c of inForce) if (!latest || c.periodEnd > latest.periodEnd) latest = c;
  return { history, periodClosing, latest };
}

/** Some mandate of the owner covers part of the period. */
export function mandateOverPeriod(mandates: readonly Mandate[], ownerId: string, period: { start: string; end: string }): boolean {
  return mandates.some((m) => m.ownerId === ownerId && m.startsOn <= period.end && (m.endsOn === null || m.endsOn >= period.start));
}

/** The fee still to post: none once the period is closed. */
export function feeShown(fees: ManagementFees, periodClosed: boolean): number {
  return periodClosed ? 0 : fees.totals.feeTtcMinor;
}

export interface FeePostingContext {
  readonly locale: string;
  readonly currency: string;
  readonly periodEnd: string;
  readonly periodLabel: string;
  readonly vendor: string;
  readonly method: string;
  readonly accountingStandard: string;
  readonly propertyNames: { readonly [id: string]: string };
  /** The owner's last day of the period on each property held during it (absent: the period end). */
  readonly heldUntil?: { readonly [id: string]: string };
  readonly newId: () => string;
}

/** One "management_fees" expense per property whose fee is above 0, each with its entry, dated on
 * the owner's last day of the period on the property. */
export function feePostings(fees: ManagementFees, context: FeePostingContext): FeePosting[] {
  const postings: FeePosting[] = [];
  for (const line of fees.properties) {
    if (line.feeTtcMinor <= 0) continue;
    const name = Object.prototype.hasOwnProperty.call(context.propertyNames, line.propertyId)
      ? context.propertyNames[line.propertyId]!
      : '';
    const description = translate(context.locale, 'closing.feeDescription', { period: context.periodLabel, property: name });
    // A property that passed to another owner during the period takes its fee on the owner's last day of it.
    const held = context.heldUntil && Object.prototype.hasOwnProperty.call(context.heldUntil, line.propertyId)
      ? context.heldUntil[line.propertyId]!
      : undefined;
    const day = held ?? context.periodEnd;
    const expense = {
      propertyId: line.propertyId,
      unitId: null,
      category: 'management_fees',
      vendor: context.vendor,
      description,
      currency: context.currency,
      amountMinor: line.feeTtcMinor,
      incurredOn: day,
      paidOn: day,
      paidWith: context.method,
      reference: null,
    };
    const entry = expenseEntry({ ...expense, id: context.newId() });
    postings.push({ expense, entry: toEntryWire(entry, context.accountingStandard) as unknown as JournalEntryDraft });
  }
  return postings;
}

/** The totals frozen with a closing. */
export function closingTotals(statement: OwnerStatement, fees: ManagementFees) {
  return {
    openingCashMinor: statement.openingCashMinor,
    closingCashMinor: statement.closingCashMinor,
    movements: statement.movements,
    depositsHeldEndMinor: statement.depositsHeldEndMinor,
    feesHtMinor: fees.totals.feeHtMinor,
    vatMinor: fees.totals.vatMinor,
    feesTtcMinor: fees.totals.feeTtcMinor,
    availableAfterFeesMinor: statement.availableMinor - fees.totals.feeTtcMinor,
  };
}

/** The reversal of each fee expense of a closing, dated on the expense's own date, in the given order. */
export function feeReversals(expenses: readonly Expense[], reason: string, accountingStandard: string): FeeReversal[] {
  return expenses.map((expense) => {
    const built = expenseEntry({
      id: expense.id,
      propertyId: expense.propertyId,
      unitId: expense.unitId ?? null,
      category: expense.category,
      currency: expense.currency,
      amountMinor: expense.amountMinor,
      incurredOn: expense.incurredOn,
      description: expense.description,
      paidWith: expense.paidWith ?? null,
    });
    const reversal = expenseReversalEntry(built, expense.incurredOn, reason);
    return { expenseId: expense.id, entry: toEntryWire(reversal, accountingStandard) as unknown as JournalEntryDraft };
  });
}

/** The cancellation reason, trimmed; fewer than five characters is refused on the field. */
export function cancellationReason(text: string): string {
  const reason = text.trim();
  if ([...reason].length < 5) throw new Error('INVARIANT:TOO_SHORT:reason|5');
  return reason;
}
