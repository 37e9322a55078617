// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { JournalEntryDraft } from './journal';

export interface ChargeDraft {
  id?: string | null;
  propertyId: string;
  unitId?: string | null;
  leaseId?: string | null;
  parentChargeId?: string | null;
  category: string;
  description: string;
  currency: string;
  amountMinor: number;
  dueDate: string;
  periodStart?: string | null;
  periodEnd?: string | null;
  source?: string;
  policyBasisPoints?: number | null;
}

export interface ImportChargeRow {
  line: number;
  charge: ChargeDraft;
  entry: JournalEntryDraft;
}

export interface ImportChargeLine {
  charge: ChargeDraft;
  entry: JournalEntryDraft;
}

/** One charge that a lease's end or cancellation cancels, with its reversal entry. */
export interface ChargeCancellation {
  chargeId: string;
  entry: JournalEntryDraft;
}

/** One charge of a batch with the journal entry that records it. */
export interface ChargeWithEntry {
  charge: ChargeDraft;
  entry: JournalEntryDraft | null;
}

export interface ChargeInsertOutcome {
  inserted: number;
  skipped: number;
  chargeIds: string[];
}

export type ChargeStatus = 'draft' | 'due' | 'partially_paid' | 'paid' | 'overdue' | 'cancelled';

/** Conditions of a charge listing; every key optional. */
export interface ChargeFilter {
  statuses?: string[] | null;
  propertyId?: string | null;
  unitId?: string | null;
  leaseId?: string | null;
  from?: string | null;
  to?: string | null;
  limit?: number | null;
  ownerId?: string | null;
}

/** A stored charge. */
export interface Charge {
  id: string;
  propertyId: string;
  unitId: string | null;
  leaseId: string | null;
  parentChargeId: string | null;
  category: string;
  description: string;
  currency: string;
  amountMinor: number;
  amountPaidMinor: number;
  dueDate: string;
  periodStart: string | null;
  periodEnd: string | null;
  status: ChargeStatus;
  source: string;
  policyBasisPoints: number | null;
  createdAt: string;
  updatedAt: string;
  cancelledAt: string | null;
  cancellationReason: string | null;
}

export interface CancelChargeInput {
  chargeId: string;
  reason: string;
  cancelledOn: string;
  entry: JournalEntryDraft | null;
}
