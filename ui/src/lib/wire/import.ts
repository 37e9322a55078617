// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { ImportChargeRow } from './charges';
import type { ImportExpenseRow } from './expenses';
import type { ImportLeaseRow } from './leases';
import type { ImportOwnerRow } from './owners';
import type { ImportPaymentRow } from './payments';
import type { ImportPropertyRow, ImportUnitRow } from './properties';
import type { ImportTenantRow } from './tenants';

export interface ImportBatch {
  entity: string;
  sourceLabel: string;
  asOf: string;
  owners?: ImportOwnerRow[];
  properties?: ImportPropertyRow[];
  units?: ImportUnitRow[];
  tenants?: ImportTenantRow[];
  leases?: ImportLeaseRow[];
  charges?: ImportChargeRow[];
  payments?: ImportPaymentRow[];
  expenses?: ImportExpenseRow[];
}

/** A unit inside its property in the import snapshot. */
export interface ImportSnapshotUnit {
  archived: boolean;
  id: string;
  label: string;
  occupancyStatus: string;
  unitType: string;
}

/** The existing records against which the rows of an import file are matched. */
export interface ImportSnapshot {
  charges: {
    amountMinor: number;
    amountPaidMinor: number;
    category: string;
    currency: string;
    description: string;
    dueDate: string;
    id: string;
    leaseId: string | null;
    periodStart: string | null;
    propertyId: string;
    status: string;
    unitId: string | null;
  }[];
  closings: { currency: string; ownerId: string; ownerName: string; periodEnd: string; periodStart: string }[];
  countries: string[];
  expenses: {
    amountMinor: number;
    description: string;
    id: string;
    incurredOn: string;
    propertyId: string;
    voided: boolean;
  }[];
  leases: {
    contractReference: string | null;
    currency: string;
    endsOn: string | null;
    id: string;
    propertyId: string;
    startsOn: string;
    status: string;
    tenantId: string;
    unitId: string;
  }[];
  owners: {
    archived: boolean;
    displayName: string;
    email: string | null;
    firstName: string | null;
    id: string;
    kind: string;
    name: string;
  }[];
  ownerships: { endsOn: string | null; ownerId: string; propertyId: string; startsOn: string | null }[];
  payments: {
    amountMinor: number;
    id: string;
    leaseId: string | null;
    propertyId: string;
    receivedOn: string;
    reference: string | null;
    status: string;
    unitId: string | null;
  }[];
  properties: {
    archived: boolean;
    category: string;
    countryCode: string;
    currency: string;
    id: string;
    name: string;
    ownerId: string | null;
    propertyType: string;
    units: ImportSnapshotUnit[];
  }[];
  tenants: {
    archived: boolean;
    email: string | null;
    firstName: string;
    id: string;
    lastName: string;
    phoneE164: string | null;
  }[];
}

/** What one applied import batch created. */
export interface ImportBatchReport {
  batchId: string;
  entity: string;
  sourceLabel: string;
  owners: number;
  properties: number;
  units: number;
  tenants: number;
  leases: number;
  leasesEnded: number;
  deposits: number;
  charges: number;
  payments: number;
  expenses: number;
  journalEntries: number;
}

/** How far the import batch under way has got: its rows applied so far out of all its rows. */
export interface ImportBatchProgress {
  applied: number;
  total: number;
}

/** One applied import batch, with whether it can still be undone and why not. */
export interface ImportBatchSummary {
  id: string;
  entity: string;
  sourceLabel: string;
  createdAt: string;
  undoneAt: string | null;
  undoReason: string | null;
  report: ImportBatchReport | null;
  undoable: boolean;
  blocker: string | null;
}

/** The undoing of one import batch, with the user's reason. */
export interface UndoImportInput {
  batchId: string;
  reason: string;
}
