// The one road from the screens to the core. Every command call goes through
// `invoke`, which posts the argument object to "/invoke/<name>"; the desktop
// shell and the test bridge answer that same relative request:
//   200 -> the JSON answer; 400 -> the error string as plain text;
//   404 -> "Command <name> not found".
// `api` holds one wrapper per command; a wrapper adds no behaviour of its own.

import type { AuditFilter, AuditPage } from './wire/audit';
import type { CancelChargeInput, Charge, ChargeFilter, ChargeInsertOutcome, ChargeWithEntry } from './wire/charges';
import type { DayOperations } from './wire/daybook';
import type { DocumentFilter, DocumentModel, DocumentRecord, ExportDocumentInput } from './wire/documents';
import type { FormDraft } from './wire/drafts';
import type { Expense, RecordExpenseInput } from './wire/expenses';
import type { City, Country, TimeZoneList } from './wire/geography';
import type {
  ImportBatch,
  ImportBatchProgress,
  ImportBatchReport,
  ImportBatchSummary,
  ImportSnapshot,
  UndoImportInput,
} from './wire/import';
import type { ImportTemplateModel, ReadImportFileResult, ReadImportWorkbookResult } from './wire/import_files';
import type {
  DashboardSummary,
  FxRate,
  FxRateInput,
  JournalExport,
  JournalFilter,
  JournalRow,
  JournalSum,
  JournalPageInput,
  JournalPageTable,
  JournalTable,
  PeriodInput,
} from './wire/journal';
import type {
  CancelLeaseInput,
  DepositSettlement,
  EndLeaseInput,
  Lease,
  LeaseEndPreview,
  LeaseInput,
  LeaseUpdateInput,
  SettleDepositInput,
} from './wire/leases';
import type { Organization, OrganizationInput, ProfileInput } from './wire/organization';
import type {
  AssignInput,
  CancelClosingInput,
  CloseInput,
  Mandate,
  MandateInput,
  Owner,
  OwnerClosing,
  OwnerInput,
  OwnerMovement,
  OwnerMovementInput,
  OwnerStatementData,
  PropertyOwnership,
  ReassignmentPreview,
} from './wire/owners';
import type { Payment, PaymentFilter, RecordPaymentInput, ReversePaymentInput } from './wire/payments';
import type {
  DeleteOutcome,
  PatrimonyInput,
  Property,
  PropertyInput,
  PropertyUpdateInput,
  RestructureInput,
  Unit,
  UnitInput,
} from './wire/properties';
import type { BackupFile, BackupInspection, RestoreOutcome } from './wire/restore';
import type { EncryptionEnabled, SecurityStatus } from './wire/security';
import type { BootstrapPayload } from './wire/startup';
import type { Tenant, TenantDetails, TenantFacts, TenantInput, TenantListFacts } from './wire/tenants';
import type { UpdateInfo, UpdateSettings } from './wire/updates';

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type InvokeArgs = { readonly [key: string]: unknown };
/** Options of a call, passed through unchanged; no wrapper sets them. */
export type InvokeOptions = { readonly [key: string]: unknown };

/** The fetch function used by `invoke`; replaceable for tests. */
export type FetchLike = (input: string, init: { method: string; headers: Record<string, string>; body: string }) => Promise<{
  status: number;
  text(): Promise<string>;
}>;

let fetchImpl: FetchLike | null = null;

/** Replaces the transport of `invoke` (tests); null restores the global fetch. */
export function setInvokeTransport(transport: FetchLike | null): void {
  fetchImpl = transport;
}

function transport(): FetchLike {
  if (fetchImpl) return fetchImpl;
  return (input, init) => fetch(input, init);
}

/** Drops members whose value is undefined: a parameter left out is not sent. */
function compact(args: InvokeArgs): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/**
 * Sends one command with its argument object and resolves with the parsed
 * JSON answer, or rejects with the error text exactly as the core wrote it.
 */
export async function invoke<T = unknown>(
  name: string,
  args: InvokeArgs = {},
  _options?: InvokeOptions,
): Promise<T> {
  const response = await transport()('/invoke/' + encodeURIComponent(name), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(compact(args)),
  });
  const text = await response.text();
  if (response.status === 200) {
    return (text === '' ? null : JSON.parse(text)) as T;
  }
  if (response.status === 404) {
    throw `Command ${name} not found`;
  }
  if (response.status === 400) {
    throw text;
  }
  throw text !== '' ? text : `HTTP ${response.status}`;
}

/** The text of any rejection value: a text as it is, an error's message, else its text form. */
export function errorText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  if (value !== null && typeof value === 'object' && typeof (value as { message?: unknown }).message === 'string') {
    return (value as { message: string }).message;
  }
  return String(value);
}

export interface TextPair<T = string> {
  readonly fr: T;
  readonly en: T;
}

export function textPair<T = string>(fr: T, en: T): TextPair<T> {
  return { fr, en };
}

function emptyToNull(value: string | null | undefined): string | null {
  return value === undefined || value === null || value === '' ? null : value;
}

function absentToNull<T>(value: T | null | undefined): T | null {
  return value === undefined ? null : value;
}

// ---- Shell services (file dialogs, window) ----------------------------------

export interface DialogFilter {
  readonly name: string;
  readonly extensions: readonly string[];
}

export interface OpenDialogOptions {
  readonly title?: string;
  readonly filters?: readonly DialogFilter[];
  readonly directory?: boolean;
  readonly multiple?: boolean;
  readonly defaultPath?: string;
}

export interface SaveDialogOptions {
  readonly title?: string;
  readonly defaultPath?: string;
  readonly filters?: readonly DialogFilter[];
}

/** Native open dialog: the chosen path (a list of paths with `multiple`), or null when cancelled. */
export function dialogOpen(options?: OpenDialogOptions & { readonly multiple?: false }): Promise<string | null>;
export function dialogOpen(options: OpenDialogOptions & { readonly multiple: true }): Promise<string[] | null>;
export function dialogOpen(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('dialog_open', { ...options });
}

/** Native save dialog: the chosen path, or null when cancelled. */
export function dialogSave(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('dialog_save', { ...options });
}

/** Destroys the main window (the process ends with the event loop). */
export function windowDestroy(): Promise<null> {
  return invoke<null>('window_destroy');
}

// ---- Commands ----------------------------------------------------------------

const call = <T>(name: string, args?: InvokeArgs): Promise<T> =>
  args === undefined ? invoke<T>(name) : invoke<T>(name, args);

export const api = {
  // Start-up, dates, organization, profile, patrimony, day operations, owners
  bootstrap: () => call<BootstrapPayload>('bootstrap'),
  currentDate: () => call<string>('current_date'),
  listTimeZones: (countryCode?: string | null) =>
    call<TimeZoneList>('list_time_zones', { countryCode: absentToNull(countryCode) }),
  dismissGeoNotice: () => call<null>('dismiss_geo_notice'),
  saveOrganization: (input: OrganizationInput) => call<Organization>('save_organization', { input }),
  setUsageProfile: (input: ProfileInput) => call<Organization>('set_usage_profile', { input }),
  updatePropertyPatrimony: (propertyId: string, input: PatrimonyInput) =>
    call<Property>('update_property_patrimony', { propertyId, input }),
  dayOperations: (date: string, ownerId?: string | null) =>
    call<DayOperations>('day_operations', { date, ownerId: emptyToNull(ownerId) }),
  createOwner: (input: OwnerInput) => call<Owner>('create_owner', { input }),
  updateOwner: (id: string, input: OwnerInput) => call<Owner>('update_owner', { id, input }),
  archiveOwner: (id: string) => call<Owner>('archive_owner', { id }),
  propertyOwnerships: (propertyId: string) =>
    call<PropertyOwnership[]>('property_ownerships', { propertyId }),
  endMandate: (id: string, endsOn: string) => call<Mandate>('end_mandate', { id, endsOn }),
  revealPath: (path: string) => call<null>('reveal_path', { path }),

  // Journal, FX rates, reports and dashboard
  listJournal: ((filter: JournalFilter | null = {}, form: boolean | JournalPageInput = false) =>
    call('list_journal', typeof form === 'object' ? { filter, page: form } : form ? { filter, compact: form } : { filter })) as {
    (filter?: JournalFilter | null): Promise<JournalRow[]>;
    /** The same rows in their table form. */
    (filter: JournalFilter | null, compact: true): Promise<JournalTable>;
    /** One page of whole entries in the table form, with the count of all that match. */
    (filter: JournalFilter | null, page: JournalPageInput): Promise<JournalPageTable>;
  },
  journalSums: (period: PeriodInput) => call<JournalSum[]>('journal_sums', { period }),
  dashboardSummary: (period: PeriodInput, asOf: string, ownerId?: string | null) =>
    call<DashboardSummary[]>('dashboard_summary', { period, asOf, ownerId: emptyToNull(ownerId) }),
  saveFxRate: (input: FxRateInput) => call<FxRate>('save_fx_rate', { input }),
  listFxRates: () => call<FxRate[]>('list_fx_rates'),
  writeTextFile: (path: string, text: string) => call<number>('write_text_file', { path, text }),
  exportJournalCsv: (
    filter: JournalFilter | null = {},
    targetPath?: string | null,
    accountCodes?: Record<string, string> | null,
  ) =>
    call<JournalExport>('export_journal_csv', {
      filter,
      targetPath: absentToNull(targetPath),
      accountCodes: absentToNull(accountCodes),
    }),
  exportCashPointPdf: (model: DocumentModel, targetPath: string) =>
    call<string>('export_cash_point_pdf', { model, targetPath }),

  // Organization, settings and housekeeping
  listAuditEvents: (filter: AuditFilter | null = {}) => call<AuditPage>('list_audit_events', { filter }),
  setOrganizationImage: (kind: string, sourcePath?: string | null) =>
    call<Organization>('set_organization_image', { kind, sourcePath }),
  readOrganizationImage: (kind: string) =>
    call<{ mime: string; base64: string } | null>('read_organization_image', { kind }),
  saveFormDraft: (key: string, payload: string, label?: string | null) =>
    call<FormDraft>('save_form_draft', { key, payload, label }),
  getFormDraft: (key: string) => call<FormDraft | null>('get_form_draft', { key }),
  listFormDrafts: () => call<FormDraft[]>('list_form_drafts'),
  deleteFormDraft: (key: string) => call<boolean>('delete_form_draft', { key }),
  clearFormDrafts: () => call<number>('clear_form_drafts'),
  updateSettings: () => call<UpdateSettings>('update_settings'),
  setUpdateSettings: (autoCheck: boolean, endpoint: string) =>
    call<UpdateSettings>('set_update_settings', { autoCheck, endpoint }),
  checkForUpdates: (trigger: string | null = 'manual') => call<UpdateInfo | null>('check_for_updates', { trigger }),
  installUpdate: () => call<unknown>('install_update'),

  // Properties, units and geography
  listProperties: (includeArchived: boolean = false) => call<Property[]>('list_properties', { includeArchived }),
  createProperty: (input: PropertyInput, ownerId: string | null = null) =>
    call<Property>('create_property', { input, ownerId }),
  updateProperty: (propertyId: string, input: PropertyUpdateInput) =>
    call<Property>('update_property', { propertyId, input }),
  deleteProperty: (propertyId: string) => call<DeleteOutcome>('delete_property', { propertyId }),
  archiveProperty: (propertyId: string) => call<null>('archive_property', { propertyId }),
  unarchiveProperty: (propertyId: string) => call<Property>('unarchive_property', { propertyId }),
  restructureProperty: (input: RestructureInput) =>
    call<{ property: Property; endedLeases: Lease[] }>('restructure_property', { input }),
  createUnit: (propertyId: string, input: UnitInput) => call<Unit>('create_unit', { propertyId, input }),
  updateUnit: (unitId: string, input: UnitInput) => call<Unit>('update_unit', { unitId, input }),
  deleteUnit: (unitId: string) => call<DeleteOutcome>('delete_unit', { unitId }),
  archiveUnit: (unitId: string) => call<Unit>('archive_unit', { unitId }),
  unarchiveUnit: (unitId: string) => call<Unit>('unarchive_unit', { unitId }),
  listCountries: () => call<Country[]>('list_countries'),
  searchCities: (countryCode: string, query: string, limit: number | null = 20) =>
    call<City[]>('search_cities', { countryCode, query, limit }),

  // Tenants, leases and deposits
  listTenants: (includeArchived?: boolean) => call<Tenant[]>('list_tenants', { includeArchived }),
  createTenant: (input: TenantInput) => call<Tenant>('create_tenant', { input }),
  updateTenant: (tenantId: string, input: TenantInput) => call<Tenant>('update_tenant', { tenantId, input }),
  updateTenantDetails: (tenantId: string, input: TenantDetails) =>
    call<Tenant>('update_tenant_details', { tenantId, input }),
  tenantFacts: (tenantId: string, ownerId?: string | null) =>
    call<TenantFacts>('tenant_facts', { tenantId, ownerId: emptyToNull(ownerId) }),
  allTenantFacts: (ownerId?: string | null, settledRentsDueBy?: string) =>
    call<TenantListFacts[]>(
      'all_tenant_facts',
      settledRentsDueBy === undefined
        ? { ownerId: emptyToNull(ownerId) }
        : { ownerId: emptyToNull(ownerId), settledRentsDueBy },
    ),
  deleteTenant: (tenantId: string) => call<DeleteOutcome>('delete_tenant', { tenantId }),
  listLeases: () => call<Lease[]>('list_leases'),
  createLease: (input: LeaseInput) => call<Lease>('create_lease', { input }),
  updateLease: (leaseId: string, input: LeaseUpdateInput) => call<Lease>('update_lease', { leaseId, input }),
  cancelLease: (input: CancelLeaseInput) => call<Lease>('cancel_lease', { input }),
  leaseEndPreview: (leaseId: string, endedOn: string) =>
    call<LeaseEndPreview>('lease_end_preview', { leaseId, endedOn }),
  endLease: (input: EndLeaseInput) => call<Lease>('end_lease', { input }),
  settleDeposit: (input: SettleDepositInput) => call<DepositSettlement>('settle_deposit', { input }),
  listDepositSettlements: (leaseId: string) =>
    call<DepositSettlement[]>('list_deposit_settlements', { leaseId }),

  // Charges, payments and expenses
  insertCharges: (items: ChargeWithEntry[], asOf: string) =>
    call<ChargeInsertOutcome>('insert_charges', { items, asOf }),
  listCharges: (filter: ChargeFilter | null = {}) => call<Charge[]>('list_charges', { filter }),
  refreshOverdueStatuses: (asOf: string) => call<number>('refresh_overdue_statuses', { asOf }),
  cancelCharge: (input: CancelChargeInput) => call<Charge>('cancel_charge', { input }),
  recordPayment: (input: RecordPaymentInput) => call<Payment>('record_payment', { input }),
  reversePayment: (input: ReversePaymentInput) => call<Payment>('reverse_payment', { input }),
  listPayments: (filter: PaymentFilter | null = {}) => call<Payment[]>('list_payments', { filter }),
  recordExpense: (input: RecordExpenseInput) => call<Expense>('record_expense', { input }),
  listExpenses: (filter: PaymentFilter | null = {}) => call<Expense[]>('list_expenses', { filter }),

  // Owners, mandates and owner statements
  listOwners: (includeArchived: boolean = false) => call<Owner[]>('list_owners', { includeArchived }),
  unarchiveOwner: (id: string) => call<Owner>('unarchive_owner', { id }),
  listMandates: (ownerId: string | null = null) => call<Mandate[]>('list_mandates', { ownerId }),
  createMandate: (input: MandateInput) => call<Mandate>('create_mandate', { input }),
  reassignmentPreview: (propertyId: string, ownerId?: string | null, from?: string | null) =>
    call<ReassignmentPreview>('reassignment_preview', { propertyId, ownerId, from }),
  assignPropertyOwner: (input: AssignInput) =>
    call<PropertyOwnership[]>('assign_property_owner', { input }),
  recordOwnerMovement: (input: OwnerMovementInput) =>
    call<OwnerMovement>('record_owner_movement', { input }),
  listOwnerMovements: (ownerId: string) => call<OwnerMovement[]>('list_owner_movements', { ownerId }),
  ownerStatementData: (ownerId: string, currency: string, periodStart: string, periodEnd: string) =>
    call<OwnerStatementData>('owner_statement_data', { ownerId, currency, periodStart, periodEnd }),
  listOwnerClosings: (ownerId: string | null = null) =>
    call<OwnerClosing[]>('list_owner_closings', { ownerId }),
  closeOwnerPeriod: (input: CloseInput) => call<OwnerClosing>('close_owner_period', { input }),
  cancelOwnerClosing: (input: CancelClosingInput) =>
    call<OwnerClosing>('cancel_owner_closing', { input }),
  closingExpenses: (closingId: string) => call<Expense[]>('closing_expenses', { closingId }),
  exportOwnerStatementPdf: (model: DocumentModel, targetPath: string) =>
    call<string>('export_owner_statement_pdf', { model, targetPath }),

  // Documents
  exportDocumentPdf: (input: ExportDocumentInput) => call<DocumentRecord>('export_document_pdf', { input }),
  listDocuments: (filter: DocumentFilter | null = {}) => call<DocumentRecord[]>('list_documents', { filter }),
  peekRentReceiptNumber: (chargeId: string) => call<string>('peek_rent_receipt_number', { chargeId }),

  // Spreadsheet import
  readImportFile: (path: string) => call<ReadImportFileResult>('read_import_file', { path }),
  readImportWorkbook: (path: string) => call<ReadImportWorkbookResult>('read_import_workbook', { path }),
  writeImportTemplate: (path: string, model: ImportTemplateModel) =>
    call<number>('write_import_template', { path, model }),
  /** With the kind of import, the history lists its checks do not read come empty. */
  importSnapshot: (entity?: string) => call<ImportSnapshot>('import_snapshot', entity ? { entity } : undefined),
  importBatch: (batch: ImportBatch) => call<ImportBatchReport>('import_batch', { batch }),
  /** How far the batch under way has got; {0, 0} when none is. Answered while the batch runs. */
  importBatchProgress: () => call<ImportBatchProgress>('import_batch_progress'),
  listImportBatches: () => call<ImportBatchSummary[]>('list_import_batches'),
  undoImportBatch: (input: UndoImportInput) => call<ImportBatchSummary>('undo_import_batch', { input }),

  // Data protection
  securityStatus: () => call<SecurityStatus>('security_status'),
  unlockDatabase: (password: string) => call<SecurityStatus>('unlock_database', { password }),
  lockDatabase: () => call<SecurityStatus>('lock_database'),
  setAutoLock: (minutes: number) => call<SecurityStatus>('set_auto_lock', { minutes }),
  deletePlaintextBackup: () => call<SecurityStatus>('delete_plaintext_backup'),
  enableEncryption: (password: string, acknowledged: boolean) =>
    call<EncryptionEnabled>('enable_encryption', { password, acknowledged }),
  disableEncryption: (password: string) => call<BackupFile>('disable_encryption', { password }),
  changeDatabasePassword: (currentPassword: string, newPassword: string) =>
    call<SecurityStatus>('change_database_password', { currentPassword, newPassword }),
  rotateRecoveryCode: (password: string) => call<string>('rotate_recovery_code', { password }),
  confirmRecoveryCode: (recoveryCode: string) =>
    call<SecurityStatus>('confirm_recovery_code', { recoveryCode }),
  recoverDatabase: (recoveryCode: string, newPassword: string) =>
    call<SecurityStatus>('recover_database', { recoveryCode, newPassword }),
  writeRecoverySheet: (targetPath: string, recoveryCode: string) =>
    call<number>('write_recovery_sheet', { targetPath, recoveryCode }),
  backupDatabase: (targetDir?: string | null) =>
    call<BackupFile>('backup_database', { targetDir: absentToNull(targetDir) }),
  inspectBackup: (path: string, password?: string | null) =>
    call<BackupInspection>('inspect_backup', { path, password: emptyToNull(password) }),
  restoreBackup: (path: string, password: string | null | undefined, acknowledged: boolean) =>
    call<RestoreOutcome>('restore_backup', { path, password: emptyToNull(password), acknowledged }),
} as const;

export type Api = typeof api;
