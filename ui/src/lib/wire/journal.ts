// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { EntryWire } from '../../../vodedud-core/accounting/builders';
import type { FxRateRecord } from '../../../vodedud-core/accounting/consolidation';
import type {
  JournalRow as StatementJournalRow,
  JournalSum as StatementJournalSum,
} from '../../../vodedud-core/accounting/statements';

export interface JournalLineDraft {
  role: string;
  accountCode: string;
  debitMinor?: number;
  creditMinor?: number;
  unitId?: string | null;
  leaseId?: string | null;
  memo?: string | null;
}

export interface JournalEntryDraft {
  entryDate: string;
  currency: string;
  description: string;
  sourceType: string;
  sourceId: string;
  propertyId?: string | null;
  lines: JournalLineDraft[];
}

// The entry builders answer their own record; it must stay a draft the core accepts (a type
// error here when one of them changes).
type Fits<A, B> = [A] extends [B] ? true : false;

export const entryWireFitsDraft: Fits<EntryWire, JournalEntryDraft> = true;

export interface JournalExport {
  path: string;
  rows: number;
}

/** The filter of the journal listing and export; keys compared as text with the stored values. */
export interface JournalFilter {
  from?: string | null;
  to?: string | null;
  propertyId?: string | null;
  currency?: string | null;
  ownerId?: string | null;
}

/** One journal line with its entry and owner, as `list_journal` answers it. */
export type JournalRow = StatementJournalRow;

/**
 * The same rows as `list_journal` answers them with `compact: true`: each entry's fields once,
 * each repeated text once in `texts` (a number below is a place in `texts`; null is absent).
 * entries: [entryId, entryDate, propertyId, currency, sourceType, sourceId, description, ownerId];
 * lines, in the listing's order: [entry (its row in `entries`), unitId, leaseId, role,
 * accountCode, debitMinor, creditMinor, memo].
 */
export interface JournalTable {
  texts: string[];
  entries: [string, number, number | null, number, number, string, string, number | null][];
  lines: [number, number | null, number | null, number, number, number, number, string | null][];
}

/** A page of the listing, counted in entries: `offset` entries skipped, then at most `limit`. */
export interface JournalPageInput {
  offset: number;
  limit: number;
}

/** One page of the listing in the table form, with the count of every matching entry. */
export interface JournalPageTable extends JournalTable {
  total: number;
}

/** The journal summed for the statements of a period, as `journal_sums` answers it. */
export type JournalSum = StatementJournalSum;

/** A dashboard period, both days included. */
export interface PeriodInput {
  start: string;
  end: string;
}

/** The dashboard's figures of one currency (amounts in its minor unit). */
export interface DashboardSummary {
  currency: string;
  rentExpectedMinor: number;
  rentSettledMinor: number;
  rentOutstandingMinor: number;
  rentCollectionRate: number;
  collectedTotalMinor: number;
  collectedRentMinor: number;
  expensesMinor: number;
  netOperatingMinor: number;
  receivablesMinor: number;
  overdueMinor: number;
  depositsHeldMinor: number;
  depositsDueMinor: number;
  prepaymentsMinor: number;
  cashBalanceMinor: number;
}

/** One exchange rate to store: 1 base = `rate` quote on `asOf`. */
export interface FxRateInput {
  baseCurrency: string;
  quoteCurrency: string;
  rate: number;
  asOf: string;
  source?: string | null;
}

/** A stored exchange rate. */
export type FxRate = FxRateRecord;
