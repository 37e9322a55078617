// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { Charge, ChargeCancellation, ImportChargeLine } from './charges';
import type { JournalEntryDraft } from './journal';
import type { ImportPaymentRow } from './payments';

export interface LeaseInput {
  unitId: string;
  tenantId: string;
  startsOn: string;
  endsOn?: string | null;
  dueDay?: number;
  monthlyRentMinor: number;
  securityDepositMinor?: number;
  chargeTrackingStartsOn?: string | null;
  prorateFirstMonth?: boolean;
  prorateLastMonth?: boolean;
  lateFeeEnabled?: boolean;
  lateFeeBasisPoints?: number;
  lateFeeAfterDays?: number;
  contractReference?: string | null;
  notes?: string | null;
}

/** A lease as every lease command answers it. */
export interface Lease {
  id: string;
  unitId: string;
  tenantId: string;
  propertyId: string;
  currency: string;
  unitLabel: string;
  propertyName: string;
  tenantName: string;
  status: 'active' | 'ended' | 'cancelled';
  startsOn: string;
  endsOn: string | null;
  endedAt: string | null;
  dueDay: number;
  monthlyRentMinor: number;
  securityDepositMinor: number;
  chargeTrackingStartsOn: string;
  prorateFirstMonth: boolean;
  prorateLastMonth: boolean;
  lateFeeEnabled: boolean;
  lateFeeBasisPoints: number;
  lateFeeAfterDays: number;
  contractReference: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
  /** A confirmed payment, or a charge with a paid amount. */
  hasHistory: boolean;
  depositCollectedMinor: number;
  depositSettledMinor: number;
  depositDueMinor: number;
  /** The start of the latest rent period stored for the lease (cancelled rents included). */
  lastRentPeriodStart?: string | null;
  /** The tenant's advance that no charge has taken yet. */
  advanceHeldMinor?: number;
}

/** The revised terms of an active lease: every term but the reference replaces the stored one. */
export interface LeaseUpdateInput {
  dueDay: number;
  endsOn?: string | null;
  monthlyRentMinor: number;
  securityDepositMinor?: number;
  prorateLastMonth?: boolean;
  lateFeeEnabled?: boolean;
  lateFeeBasisPoints?: number;
  lateFeeAfterDays?: number;
  /** Absent or null: the stored reference is kept. */
  contractReference?: string | null;
  notes?: string | null;
}

export interface ImportLeaseRow {
  line: number;
  input: LeaseInput;
  endedOn?: string | null;
  deposit?: ImportChargeLine | null;
  depositPayment?: ImportPaymentRow | null;
}

/** The cancellation of a lease created in error; `cancellations` names each of its open charges. */
export interface CancelLeaseInput {
  leaseId: string;
  reason: string;
  cancellations?: ChargeCancellation[];
}

/** What an end at a date cancels and what stays due. */
export interface LeaseEndPreview {
  chargesToCancel: Charge[];
  chargesKept: Charge[];
  depositCollectedMinor: number;
  depositSettledMinor: number;
}

/** The end of an active lease; `cancellations` names exactly the preview's charges to cancel. */
export interface EndLeaseInput {
  leaseId: string;
  endedOn: string;
  cancellations?: ChargeCancellation[];
}

/** The settlement of the whole deposit held on an ended lease. */
export interface SettleDepositInput {
  leaseId: string;
  refundedMinor: number;
  withheldMinor: number;
  method?: string | null;
  settledOn: string;
  note?: string | null;
  entry: JournalEntryDraft;
  /** The lease's advance, settled whole with the deposit. */
  advanceMinor?: number;
}

export interface DepositSettlement {
  id: string;
  leaseId: string;
  collectedMinor: number;
  refundedMinor: number;
  withheldMinor: number;
  method: string | null;
  settledOn: string;
  note: string | null;
  createdAt: string;
  advanceRefundedMinor?: number;
}
