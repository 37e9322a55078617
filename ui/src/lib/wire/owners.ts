// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { ExpenseDraft } from './expenses';
import type { JournalEntryDraft, JournalRow } from './journal';

export interface PropertyOwnership {
  id: string;
  propertyId: string;
  ownerId: string;
  ownerName: string;
  startsOn: string | null;
  endsOn: string | null;
}

export interface OwnerInput {
  kind: string;
  name: string;
  firstName?: string | null;
  legalForm?: string | null;
  registrationId?: string | null;
  email?: string | null;
  phone?: string | null;
  addressLine1?: string | null;
  addressLine2?: string | null;
  city?: string | null;
  countryCode?: string | null;
  notes?: string | null;
}

export interface ImportOwnerRow {
  line: number;
  input: OwnerInput;
}

/** A management mandate; an amendment is a later mandate that ends this one the day before. */
export interface Mandate {
  id: string;
  ownerId: string;
  reference: string | null;
  signedOn: string | null;
  startsOn: string;
  endsOn: string | null;
  feeBasisPoints: number;
  feeBase: string;
  reportingFrequency: string;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface MandateInput {
  ownerId: string;
  reference?: string | null;
  signedOn?: string | null;
  startsOn: string;
  feeBasisPoints: number;
  /** "collected_excluding_deposits" (default) or "rent_only". */
  feeBase?: string;
  /** "monthly" (default), "quarterly" or "yearly". */
  reportingFrequency?: string;
  notes?: string | null;
}

/** A charge due before a change date that keeps the change from going through. */
export interface BlockingCharge {
  chargeId: string;
  description: string;
  dueDate: string;
  currency: string;
  outstandingMinor: number;
  /** A confirmed payment received on or after the date settles it. */
  settledAfter: boolean;
}

/** What the current owner holds for the property's tenants in one currency: the collected
 * security deposits and the tenants' advances not yet applied; both move with the property. */
export interface DepositHeld {
  currency: string;
  amountMinor: number;
  advancesMinor: number;
}

/** A charge falling due on or after the change date that is in the current owner's books (issued
 * there before the date, or collected there before it): it passes to the new owner. */
export interface MovedCharge {
  chargeId: string;
  description: string;
  dueDate: string;
  currency: string;
  leaseId: string | null;
  unitId: string | null;
  category: string;
  amountMinor: number;
  /** The amount when the current owner issued it, else 0. */
  revenueMinor: number;
  /** What the current owner collected of it before the date. */
  collectedMinor: number;
}

export interface ReassignmentPreview {
  currentOwnerId: string;
  sinceOriginAllowed: boolean;
  closedUntil: string | null;
  blocking: BlockingCharge[];
  depositsHeld: DepositHeld[];
  chargesMoved?: MovedCharge[];
}

/** A change of owner: since the origin without `from`, else one pair of transfers per deposit held. */
export interface AssignInput {
  propertyId: string;
  ownerId: string;
  from?: string | null;
  transfers?: JournalEntryDraft[];
}

export interface OwnerMovementInput {
  ownerId: string;
  /** "contribution" or "payout". */
  kind: string;
  currency: string;
  amountMinor: number;
  on: string;
  method: string;
  description: string;
  entry: JournalEntryDraft;
}

export interface OwnerMovement {
  entryId: string;
  kind: string;
  on: string;
  currency: string;
  amountMinor: number;
  description: string;
}

/** One allocation of a collection: the allocated charge's category and the amount. */
export interface CollectionAllocation {
  category: string;
  amountMinor: number;
}

/** A payment received in the period, or the reversal of one (same allocations, sign applied later). */
export interface StatementCollection {
  paymentId: string;
  propertyId: string;
  leaseId: string | null;
  date: string;
  kind: 'payment' | 'reversal';
  currency: string;
  allocations: CollectionAllocation[];
  prepaymentMinor: number;
  receiptNumber: string | null;
}

export interface LeaseLabel {
  leaseId: string;
  propertyId: string;
  propertyName: string;
  unitLabel: string;
  tenantName: string;
}

/** Everything the owner statement of one period and currency is computed from. */
export interface OwnerStatementData {
  owner: Owner;
  currency: string;
  periodStart: string;
  periodEnd: string;
  /** The owner's lines of the period in the currency. */
  lines: JournalRow[];
  /** Before the period start: the treasury, the deposit liability, each lease's tenant receivable. */
  openingCashMinor: number;
  openingDepositLiabilityMinor: number;
  openingAdvancesMinor: number;
  openingReceivables: { leaseId: string; propertyId: string | null; receivableMinor: number }[];
  collections: StatementCollection[];
  leases: LeaseLabel[];
  /** [property id, property name] of every property the owner ever held. */
  properties: [string, string][];
  /** The properties the owner held during the period, with the owner's last day of it. */
  propertiesHeldUntil?: [string, string][];
  mandates: Mandate[];
  vatBasisPoints: number;
  closings: OwnerClosing[];
  /** Invoiced deposits still unpaid at the period end: part of the liability, never collected. */
  depositsDueEndMinor: number;
  /** The deposits the owner received and still holds at the period end. */
  depositsHeldEndMinor?: number;
}

/** One owner's closed period in one currency; in force while `cancelledAt` is null. */
export interface OwnerClosing {
  id: string;
  ownerId: string;
  currency: string;
  periodStart: string;
  periodEnd: string;
  closedAt: string;
  totals: unknown;
  cancelledAt: string | null;
  cancellationReason: string | null;
  feeExpenseIds: string[];
}

/** One management fee of a closing: a "management_fees" expense of the period end and its entry. */
export interface FeePosting {
  expense: ExpenseDraft;
  entry: JournalEntryDraft;
}

export interface CloseInput {
  ownerId: string;
  currency: string;
  periodStart: string;
  periodEnd: string;
  /** The frozen statement totals, stored as sent. */
  totals?: unknown;
  fees?: FeePosting[];
}

/** The reversal entry of one fee expense: credits the fee, debits the treasury it was paid from. */
export interface FeeReversal {
  expenseId: string;
  entry: JournalEntryDraft;
}

export interface CancelClosingInput {
  closingId: string;
  reason: string;
  reversals?: FeeReversal[];
}

/** An owner record. */
export interface Owner {
  id: string;
  displayName: string;
  archivedAt: string | null;
  [key: string]: unknown;
}
