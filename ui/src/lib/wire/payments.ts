// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { JournalEntryDraft } from './journal';

export interface AllocationLine {
  chargeId: string;
  amountMinor: number;
}

export interface PaymentDraft {
  propertyId: string;
  unitId?: string | null;
  leaseId?: string | null;
  tenantId?: string | null;
  method: string;
  currency: string;
  amountMinor: number;
  receivedOn: string;
  reference?: string | null;
  notes?: string | null;
  idempotencyKey?: string | null;
}

export interface ImportPaymentRow {
  line: number;
  payment: PaymentDraft;
  allocations?: AllocationLine[];
  prepaymentMinor?: number;
  entry: JournalEntryDraft;
}

export interface RecordPaymentInput {
  payment: PaymentDraft;
  allocations?: AllocationLine[];
  prepaymentMinor?: number;
  entry: JournalEntryDraft;
  asOf?: string | null;
}

export interface ReversePaymentInput {
  paymentId: string;
  reason: string;
  occurredOn: string;
  entry: JournalEntryDraft;
  asOf?: string | null;
}

/** Conditions of a payment or expense listing; every key optional. */
export interface PaymentFilter {
  propertyId?: string | null;
  from?: string | null;
  to?: string | null;
  limit?: number | null;
  ownerId?: string | null;
}

export interface PaymentReversal {
  id: string;
  paymentId: string;
  amountMinor: number;
  reason: string;
  occurredOn: string;
  createdAt: string;
}

/** A stored payment with its allocations and its reversal. */
export interface Payment {
  id: string;
  organizationId: string;
  propertyId: string;
  unitId: string | null;
  leaseId: string | null;
  tenantId: string | null;
  method: string;
  currency: string;
  amountMinor: number;
  prepaymentMinor: number;
  receivedOn: string;
  reference: string | null;
  notes: string | null;
  receiptNumber: string | null;
  status: 'confirmed' | 'reversed';
  createdAt: string;
  allocations: AllocationLine[];
  reversal: PaymentReversal | null;
  /** The parts of its advance applied since to charges that fell due later. */
  advanceApplied?: AllocationLine[];
  /** The part of its advance that deposit settlements refunded (reversed: what its reversal took back as a charge). */
  advanceRefundedMinor?: number;
}
