// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

import type { EntryWire } from '../../vodedud-core/accounting/builders';
import type { FxRateRecord } from '../../vodedud-core/accounting/consolidation';
import type { JournalRow as StatementJournalRow } from '../../vodedud-core/accounting/statements';
import type { TenantFacts as TenantFactsRecord, TenantListFacts as TenantListFactsRecord } from '../../vodedud-core/tenants/facts';
import type { DocumentModel as DocumentRecordModel } from '../../vodedud-core/documents/model';

export interface OrganizationInput {
  name: string;
  legalForm?: string | null;
  countryCode: string;
  reportingCurrency: string;
  accountingStandard: string;
  fiscalYearStartMonth?: number;
  locale?: string;
  timeZone?: string;
  addressLine1?: string | null;
  addressLine2?: string | null;
  phone?: string | null;
  email?: string | null;
  registrationId?: string | null;
  paperSize?: string;
}

export interface ProfileInput {
  usageProfile: string;
  managementVatBasisPoints?: number | null;
}

export interface PatrimonyInput {
  acquisitionDate?: string | null;
  acquisitionCostMinor?: number | null;
  acquisitionFeesMinor?: number | null;
  worksMinor?: number | null;
  currentValueMinor?: number | null;
  valuationDate?: string | null;
}

export interface DayOperations {
  date: string;
  receipts: DayReceipt[];
  reversals: DayReversal[];
  expenses: DayExpense[];
  charges: DayCharge[];
}

export interface DayReceipt {
  id: string;
  currency: string;
  method: string;
  amountMinor: number;
  receivedOn: string;
  receiptNumber: string | null;
  reference: string | null;
  reversedOn: string | null;
  tenantName: string | null;
  propertyName: string;
  unitLabel: string | null;
}

export interface DayReversal {
  id: string;
  paymentId: string;
  currency: string;
  method: string;
  amountMinor: number;
  occurredOn: string;
  reason: string;
  receivedOn: string;
  receiptNumber: string | null;
  tenantName: string | null;
  propertyName: string;
}

export interface DayExpense {
  id: string;
  currency: string;
  amountMinor: number;
  incurredOn: string;
  paidOn: string | null;
  paidWith: string | null;
  category: string;
  description: string;
  vendor: string | null;
  propertyName: string;
}

export interface DayCharge {
  id: string;
  currency: string;
  amountMinor: number;
  amountPaidMinor: number;
  dueDate: string;
  category: string;
  description: string;
  status: string;
  tenantName: string | null;
  propertyName: string;
  unitLabel: string | null;
}

export interface PropertyOwnership {
  id: string;
  propertyId: string;
  ownerId: string;
  ownerName: string;
  startsOn: string | null;
  endsOn: string | null;
}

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

export interface ExpenseDraft {
  propertyId: string;
  unitId?: string | null;
  category: string;
  vendor?: string | null;
  description: string;
  currency: string;
  amountMinor: number;
  incurredOn: string;
  paidOn?: string | null;
  paidWith?: string | null;
  reference?: string | null;
}

export interface ImportExpenseRow {
  line: number;
  expense: ExpenseDraft;
  entry: JournalEntryDraft;
}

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

export interface ImportChargeLine {
  charge: ChargeDraft;
  entry: JournalEntryDraft;
}

export interface TenantInput {
  lastName: string;
  firstName: string;
  email?: string | null;
  phoneE164?: string | null;
  notes?: string | null;
}

/** A tenant's optional personal details; an absent key clears its stored value. */
export interface TenantDetails {
  profession?: string | null;
  employer?: string | null;
  emergencyContactName?: string | null;
  emergencyContactPhone?: string | null;
  emergencyContactRelation?: string | null;
  guarantorName?: string | null;
  guarantorPhone?: string | null;
  guarantorAddress?: string | null;
  idDocumentType?: string | null;
  idDocumentNumber?: string | null;
}

/** A stored tenant: every key is always present. */
export interface Tenant {
  id: string;
  organizationId: string;
  lastName: string;
  firstName: string;
  email: string | null;
  phoneE164: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
  archivedAt: string | null;
  profession: string | null;
  employer: string | null;
  emergencyContactName: string | null;
  emergencyContactPhone: string | null;
  emergencyContactRelation: string | null;
  guarantorName: string | null;
  guarantorPhone: string | null;
  guarantorAddress: string | null;
  idDocumentType: string | null;
  idDocumentNumber: string | null;
}

export type TenantFacts = TenantFactsRecord;
export type TenantListFacts = TenantListFactsRecord;

export interface ImportTenantRow {
  line: number;
  input: TenantInput;
  details?: TenantDetails | null;
}

export interface UnitInput {
  label: string;
  unitType?: string | null;
  occupancyStatus?: string | null;
  monthlyRentMinor?: number | null;
  securityDepositMinor?: number | null;
  surfaceM2?: number | null;
}

export interface ImportUnitRow {
  line: number;
  propertyId: string;
  input: UnitInput;
}

export interface PropertyInput {
  name: string;
  category: string;
  propertyType: string;
  addressLine1?: string | null;
  addressLine2?: string | null;
  city: string;
  cityGeonameid?: number | null;
  admin1Name?: string | null;
  countryCode: string;
  currency: string;
  acquisitionDate?: string | null;
  acquisitionCostMinor?: number | null;
  currentValueMinor?: number | null;
  valuationDate?: string | null;
  notes?: string | null;
  units?: UnitInput[];
}

export interface ImportPropertyRow {
  line: number;
  ownerId?: string | null;
  input: PropertyInput;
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

/** A record of the command interface whose members this module does not spell out. */
export type WireRecord = { readonly [key: string]: unknown };

export interface TimeZoneList {
  country: string[];
  all: string[];
}

export interface City {
  geonameid: number;
  countryCode: string;
  name: string;
  admin1Name: string | null;
  admin1NameFr: string | null;
  population: number;
  timeZone: string | null;
}

export interface Country {
  iso2: string;
  iso3: string;
  nameEn: string;
  nameFr: string;
  continent: string;
  currency: string | null;
  currencyName: string | null;
  phone: string | null;
  capital: string | null;
}

export interface JournalExport {
  path: string;
  rows: number;
}

export interface ReadImportFileResult {
  text: string;
  encoding: string;
  bytes: number;
}

/** One sheet of an import workbook: its header row and its non-blank data rows. */
export interface WorkbookSheet {
  name: string;
  headers: string[];
  rows: string[][];
  /** Row number in the sheet (from 1) of each element of `rows`. */
  lines: number[];
  /** Parallel to `rows`: true where the cell held a number. */
  numeric: boolean[][];
}

export interface ReadImportWorkbookResult {
  sheets: WorkbookSheet[];
  bytes: number;
}

/** One column of the template's data sheet. */
export interface TemplateColumn {
  header: string;
  /** "text", "number", "integer" or "date"; anything else is written as text. */
  kind: string;
  required?: boolean;
  width?: number | null;
  list?: string[] | null;
}

export interface TemplateData {
  name: string;
  columns: TemplateColumn[];
}

export interface TemplateTable {
  name: string;
  headers: string[];
  rows: string[][];
}

/** The whole content of the xlsx import template, composed by the user interface. */
export interface ImportTemplateModel {
  data: TemplateData;
  instructions: TemplateTable;
  example: TemplateTable;
  dateFormat?: string | null;
  listsName?: string | null;
  /** Sent along for the screen's own use; the core ignores them. */
  entity?: string;
  fileName?: string;
}

export interface Unit {
  id: string;
  propertyId: string;
  label: string;
  unitType: string;
  occupancyStatus: string;
  monthlyRentMinor: number | null;
  securityDepositMinor: number;
  surfaceM2: number | null;
  createdAt: string;
  updatedAt: string;
  archivedAt: string | null;
  /** In the property list only; a unit read by id answers false. */
  hasHistory: boolean;
}

export interface Property {
  id: string;
  organizationId: string;
  name: string;
  category: string;
  propertyType: string;
  addressLine1: string | null;
  addressLine2: string | null;
  city: string;
  cityGeonameid: number | null;
  admin1Name: string | null;
  admin1NameFr: string | null;
  countryCode: string;
  countryNameFr: string | null;
  countryNameEn: string | null;
  currency: string;
  acquisitionDate: string | null;
  acquisitionCostMinor: number | null;
  acquisitionFeesMinor: number | null;
  worksMinor: number | null;
  currentValueMinor: number | null;
  valuationDate: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
  archivedAt: string | null;
  hasHistory: boolean;
  units: Unit[];
  archivedUnits: Unit[];
  structureIssue: string | null;
  ownerId: string | null;
  ownerName: string | null;
}

export interface UnitTypeCorrection {
  unitId: string;
  unitType: string;
}

export interface PropertyUpdateInput {
  name: string;
  category: string;
  propertyType: string;
  addressLine1?: string | null;
  addressLine2?: string | null;
  city: string;
  cityGeonameid?: number | null;
  admin1Name?: string | null;
  countryCode: string;
  currency: string;
  notes?: string | null;
  /** Read for a multi-unit property only; null is refused. */
  unitTypeCorrections?: UnitTypeCorrection[];
}

export interface DeleteOutcome {
  deleted: boolean;
  archived: boolean;
}

/** What becomes of a unit of a single property turned multi-unit. */
export interface RestructuredUnit {
  unitId: string;
  label: string;
  unitType: string;
  monthlyRentMinor?: number | null;
  securityDepositMinor?: number | null;
  surfaceM2?: number | null;
  /** For a unit with an active lease: "keep" it on this unit, or "end" it with `endLease`. */
  leaseDecision?: 'keep' | 'end' | null;
  endLease?: EndLeaseInput | null;
}

/** The change of a property's category: towards multi or towards single. */
export interface RestructureInput {
  propertyId: string;
  targetPropertyType: string;
  existingUnits?: RestructuredUnit[];
  newUnits?: UnitInput[];
  keepUnitId?: string | null;
  keptUnitLabel?: string | null;
  deleteUnitIds?: string[];
  archiveUnitIds?: string[];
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
export type DocumentModel = DocumentRecordModel;
/** The filter of the audit listing: every key optional; civil days in the organization's zone. */
export interface AuditFilter {
  entityType?: string | null;
  from?: string | null;
  to?: string | null;
  offset?: number | null;
  limit?: number | null;
}
/** One audit event as listed, with the currency and label of its thing looked up now. */
export interface AuditEvent {
  id: number;
  entityType: string;
  entityId: string | null;
  action: string;
  actor: string;
  occurredAt: string;
  detailsJson: string;
  entityCurrency: string | null;
  entityLabel: string | null;
}
/** One page of the audit log, newest first, with the matching count and every type present. */
export interface AuditPage {
  events: AuditEvent[];
  total: number;
  entityTypes: string[];
}
/** One charge that a lease's end or cancellation cancels, with its reversal entry. */
export interface ChargeCancellation {
  chargeId: string;
  entry: JournalEntryDraft;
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
}

export interface RecordExpenseInput {
  expense: ExpenseDraft;
  entry: JournalEntryDraft;
}

/** A stored expense. */
export interface Expense {
  id: string;
  organizationId: string;
  propertyId: string;
  unitId: string | null;
  category: string;
  vendor: string | null;
  description: string;
  currency: string;
  amountMinor: number;
  incurredOn: string;
  paidOn: string | null;
  paidWith: string | null;
  reference: string | null;
  createdAt: string;
  updatedAt: string;
  voidedAt: string | null;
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

/** The collected security deposits the current owner holds on the property, in one currency. */
export interface DepositHeld {
  currency: string;
  amountMinor: number;
}

export interface ReassignmentPreview {
  currentOwnerId: string;
  sinceOriginAllowed: boolean;
  closedUntil: string | null;
  blocking: BlockingCharge[];
  depositsHeld: DepositHeld[];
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
export interface ExportDocumentInput {
  model: DocumentModel;
  targetPath: string;
  paymentId?: string | null;
  chargeId?: string | null;
}
export interface DocumentRecord {
  id: string;
  kind: string | null;
  number: string | null;
  label: string;
  filePath: string;
  sha256: string | null;
  bytes: number | null;
  issuedOn: string | null;
  createdAt: string;
  paymentId: string | null;
  chargeId: string | null;
  leaseId: string | null;
  reprint: boolean;
}
export interface DocumentFilter {
  paymentId?: string | null;
  chargeId?: string | null;
  leaseId?: string | null;
  limit?: number | null;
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
/** The answer of turning encryption on: the new recovery code in display form (8 groups of 5
 * symbols joined by "-"), the plaintext safety copy with its digest, and the status after. */
export interface EncryptionEnabled {
  recoveryCode: string;
  backupPath: string;
  backupSha256: string;
  status: SecurityStatus;
}
/** One copy of the database: its path, digest (64 lower-case hexadecimal digits), size, and
 * whether a key file was written beside it. */
export interface BackupFile {
  path: string;
  sha256: string;
  bytes: number;
  encrypted: boolean;
}
/** What a database holds, in a few figures. */
export interface BackupSummary {
  organization: string | null;
  schemaVersion: number;
  properties: number;
  units: number;
  tenants: number;
  activeLeases: number;
  payments: number;
  expenses: number;
  lastActivity: string | null;
}
/** A chosen backup file as checked before a restore. */
export interface BackupCheck {
  path: string;
  fileName: string;
  bytes: number;
  modifiedAt: string | null;
  sha256: string;
  checksum: 'verified' | 'mismatch' | 'missing';
  encrypted: boolean;
  locked: boolean;
  summary: BackupSummary | null;
  supportedSchemaVersion: number;
}
export interface BackupInspection {
  backup: BackupCheck;
  current: BackupSummary;
}
/** What a restore did: the safety copy of the replaced database, and what the backup was. */
export interface RestoreOutcome {
  safetyBackup: BackupFile;
  encrypted: boolean;
  schemaFrom: number;
}

/** The organization record. */
export interface Organization {
  id: string;
  name: string;
  legalForm: string | null;
  countryCode: string;
  reportingCurrency: string;
  accountingStandard: string;
  fiscalYearStartMonth: number;
  locale: string;
  timeZone: string;
  addressLine1: string | null;
  addressLine2: string | null;
  phone: string | null;
  email: string | null;
  registrationId: string | null;
  paperSize: string;
  logoPath: string | null;
  signaturePath: string | null;
  stampPath: string | null;
  createdAt: string;
  updatedAt: string;
  usageProfile: string;
  profileConfirmedAt: string | null;
  managementVatBasisPoints: number;
}

export interface SecurityStatus {
  encrypted: boolean;
  locked: boolean;
  autoLockMinutes: number;
  plaintextBackupPath: string | null;
  minPasswordChars: number;
  /** Present (true) only when the last recovery key made was never confirmed as noted. */
  recoveryCodeUnconfirmed?: boolean;
}

export interface UpdateSettings {
  autoCheck: boolean;
  endpoint: string;
  defaultEndpoint: string;
  lastCheckedAt: string | null;
  lastResult: string | null;
}

export type StartupNotice =
  | {
      kind: 'migrated';
      from: string;
      to: string;
      backupPath: string;
      backupSha256: string;
      sha256: string;
      bytes: number;
      legacyRenamedTo: string;
    }
  | { kind: 'migration_failed'; legacyPath: string; error: string }
  | { kind: 'open_failed'; path: string; error: string }
  | { kind: 'checking'; path: string };

export interface StructureIssue {
  propertyId: string;
  name: string;
  category: string;
  propertyType: string;
  code: string;
  activeUnits: number;
}

export interface GeoNotice {
  regions: number;
  cities: number;
  properties: string[];
}

/** The start-up answer (the core answers more members; screens read what they need through AppContext). */
export interface BootstrapPayload {
  organization: Organization | null;
  databasePath: string;
  appVersion: string;
  today: string;
  geoDatasetVersion: string;
  startupNotice: StartupNotice | null;
  security: SecurityStatus;
  updates: UpdateSettings | null;
  structureIssues: StructureIssue[];
  platform: string;
  geoNotice: GeoNotice | null;
}

/** An update the check found. */
export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
  /** "YYYY-MM-DD" then the time and the offset. */
  pubDate: string | null;
  downloadUrl: string;
  target: string;
}

/** An owner record. */
export interface Owner {
  id: string;
  displayName: string;
  archivedAt: string | null;
  [key: string]: unknown;
}

/** A stored form draft. */
export interface FormDraft {
  key: string;
  payload: string;
  label: string | null;
  createdAt: string;
  updatedAt: string;
}

/** A stored exchange rate. */
export type FxRate = FxRateRecord;
