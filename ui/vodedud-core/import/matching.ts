// What the row checks of an import compare against: the snapshot of the existing records, the
// text key of names and labels, the look-ups of properties, units, tenants, owners, leases and
// closed periods, the limits of the stored fields, and the journal entry as it is sent.

import type { EntryWire } from '../accounting/builders';
import type { ImportIssue } from './issues';
import type { ImportEntity } from './columns';
import type { DateFormat, NumberFormat } from './values';

// ---- the snapshot of existing records ----

export interface SnapshotUnit {
  id: string;
  label: string;
  archived: boolean;
  occupancyStatus: string;
  unitType: string;
}

export interface SnapshotProperty {
  id: string;
  name: string;
  category: string;
  propertyType: string;
  currency: string;
  countryCode?: string;
  archived: boolean;
  ownerId: string | null;
  units: SnapshotUnit[];
}

export interface SnapshotTenant {
  id: string;
  lastName: string;
  firstName: string;
  email: string | null;
  phoneE164: string | null;
  archived: boolean;
}

export interface SnapshotLease {
  id: string;
  unitId: string;
  tenantId: string;
  propertyId: string;
  status: string;
  startsOn: string;
  endsOn: string | null;
  currency: string;
  contractReference: string | null;
}

export interface SnapshotCharge {
  id: string;
  leaseId: string | null;
  unitId: string | null;
  propertyId: string;
  category: string;
  description: string;
  dueDate: string;
  periodStart: string | null;
  amountMinor: number;
  amountPaidMinor: number;
  status: string;
  currency: string;
}

export interface SnapshotPayment {
  id: string;
  leaseId: string | null;
  unitId: string | null;
  propertyId: string;
  amountMinor: number;
  receivedOn: string;
  reference: string | null;
  status: string;
}

export interface SnapshotExpense {
  id: string;
  propertyId: string;
  incurredOn: string;
  amountMinor: number;
  description: string;
  voided: boolean;
}

export interface SnapshotOwner {
  id: string;
  kind: string;
  name: string;
  firstName: string | null;
  displayName: string;
  email: string | null;
  archived: boolean;
}

export interface SnapshotOwnership {
  propertyId: string;
  ownerId: string;
  startsOn: string | null;
  endsOn: string | null;
}

export interface SnapshotClosing {
  ownerId: string;
  ownerName: string;
  currency: string;
  periodStart: string;
  periodEnd: string;
}

export interface ImportSnapshot {
  properties: SnapshotProperty[];
  tenants: SnapshotTenant[];
  leases: SnapshotLease[];
  charges: SnapshotCharge[];
  payments: SnapshotPayment[];
  expenses: SnapshotExpense[];
  owners: SnapshotOwner[];
  ownerships: SnapshotOwnership[];
  closings: SnapshotClosing[];
  countries: string[];
}

// ---- the batch sent to the core ----

type Nullable<T> = { [K in keyof T]: T[K] | null };

export interface BatchOwnerInput {
  kind: string;
  name: string;
  firstName: string | null;
  legalForm: string | null;
  registrationId: string | null;
  email: string | null;
  phone: string | null;
  addressLine1: string | null;
  addressLine2: string | null;
  city: string | null;
  countryCode: string | null;
  notes: string | null;
}

export interface BatchUnitInput {
  label: string;
  unitType: string | null;
  occupancyStatus: string | null;
  monthlyRentMinor: number | null;
  securityDepositMinor: number | null;
  surfaceM2: number | null;
}

export interface BatchPropertyInput {
  name: string;
  category: string;
  propertyType: string;
  addressLine1: string | null;
  addressLine2: string | null;
  city: string;
  cityGeonameid: number | null;
  admin1Name: string | null;
  countryCode: string;
  currency: string;
  acquisitionDate: string | null;
  acquisitionCostMinor: number | null;
  currentValueMinor: number | null;
  valuationDate: string | null;
  notes: string | null;
  units: BatchUnitInput[];
}

export interface BatchTenantInput {
  lastName: string;
  firstName: string;
  email: string | null;
  phoneE164: string | null;
  notes: string | null;
}

export type BatchTenantDetails = Nullable<{
  profession: string;
  employer: string;
  emergencyContactName: string;
  emergencyContactPhone: string;
  emergencyContactRelation: string;
  guarantorName: string;
  guarantorPhone: string;
  guarantorAddress: string;
  idDocumentType: string;
  idDocumentNumber: string;
}>;

export interface BatchLeaseInput {
  unitId: string;
  tenantId: string;
  startsOn: string;
  endsOn: string | null;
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
}

export interface BatchChargeDraft {
  id: string;
  propertyId: string;
  unitId: string | null;
  leaseId: string | null;
  parentChargeId: null;
  category: string;
  description: string;
  currency: string;
  amountMinor: number;
  dueDate: string;
  periodStart: string | null;
  periodEnd: string | null;
  source: 'imported';
  policyBasisPoints: null;
}

export interface BatchPaymentDraft {
  propertyId: string;
  unitId: string | null;
  leaseId: string | null;
  tenantId: string | null;
  method: string;
  currency: string;
  amountMinor: number;
  receivedOn: string;
  reference: string | null;
  notes: string | null;
  idempotencyKey: null;
}

export interface BatchExpenseDraft {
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
}

export interface BatchChargeLine {
  charge: BatchChargeDraft;
  entry: EntryWire;
}

export interface BatchPaymentRow {
  line: number;
  payment: BatchPaymentDraft;
  allocations: { chargeId: string; amountMinor: number }[];
  prepaymentMinor: number;
  entry: EntryWire;
}

export interface ImportBatchDraft {
  entity: ImportEntity;
  sourceLabel: string;
  asOf: string;
  owners: { line: number; input: BatchOwnerInput }[];
  properties: { line: number; ownerId: string | null; input: BatchPropertyInput }[];
  units: { line: number; propertyId: string; input: BatchUnitInput }[];
  tenants: { line: number; input: BatchTenantInput; details: BatchTenantDetails }[];
  leases: {
    line: number;
    input: BatchLeaseInput;
    endedOn: string | null;
    deposit: BatchChargeLine | null;
    depositPayment: BatchPaymentRow | null;
  }[];
  charges: ({ line: number } & BatchChargeLine)[];
  payments: BatchPaymentRow[];
  expenses: { line: number; expense: BatchExpenseDraft; entry: EntryWire }[];
}

// ---- check options and results ----

export interface CheckOptions {
  entity: ImportEntity;
  mapping: Readonly<Record<string, number | null | undefined>>;
  numberFormat: NumberFormat;
  dateFormat: DateFormat;
  locale: 'fr' | 'en';
  /** Today's civil date. */
  today: string;
  accountingStandard: string;
  manager: boolean;
  defaults: { countryCode: string; currency: string; callingCode: string | null };
  sourceLabel: string;
  idFactory?: () => string;
}

/** The table of a delimited file or of a workbook sheet. */
export interface ImportTable {
  headers: readonly string[];
  rows: readonly (readonly string[])[];
  lines?: readonly number[] | null;
  numeric?: readonly (readonly boolean[])[] | null;
}

export type ReviewStatus = 'create' | 'duplicate' | 'ignored' | 'error';

export interface ReviewRow {
  line: number;
  status: ReviewStatus;
  summary: string;
  issues: ImportIssue[];
}

export interface CheckResult {
  entity: ImportEntity;
  rows: ReviewRow[];
  batch: ImportBatchDraft;
  counts: { total: number; create: number; duplicate: number; ignored: number; error: number };
}

// ---- text key and look-ups ----

/** Names, labels and descriptions compared without accents, case or repeated blanks. */
export function matchKey(text: string | null | undefined): string {
  return String(text ?? '')
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/\s+/gu, ' ')
    .trim();
}

// The look-ups of a snapshot, built once for it (a check asks them for every row): each name key
// to its properties, each unit to its leases that are not cancelled, and the keys of the stored
// charges, payments and expenses an imported row may repeat. They are built again when the
// snapshot's lists are replaced.
interface SnapshotIndex {
  properties: readonly SnapshotProperty[];
  leases: readonly SnapshotLease[];
  charges: readonly SnapshotCharge[];
  payments: readonly SnapshotPayment[];
  expenses: readonly SnapshotExpense[];
  propertiesByKey: Map<string, SnapshotProperty[]> | null;
  leasesByUnit: Map<string, SnapshotLease[]> | null;
  latestFirstByUnit: Map<string, SnapshotLease[]> | null;
  stored: StoredKeys | null;
}

/** The keys of the stored rows an imported row is a duplicate of. */
interface StoredKeys {
  charges: Set<string>;
  deposits: Set<string>;
  periods: Map<string, SnapshotCharge>;
  payments: Set<string>;
  expenses: Set<string>;
}

const indexes = new WeakMap<ImportSnapshot, SnapshotIndex>();

function indexOf(snapshot: ImportSnapshot): SnapshotIndex {
  let index = indexes.get(snapshot);
  if (
    !index ||
    index.properties !== snapshot.properties ||
    index.leases !== snapshot.leases ||
    index.charges !== snapshot.charges ||
    index.payments !== snapshot.payments ||
    index.expenses !== snapshot.expenses
  ) {
    index = {
      properties: snapshot.properties,
      leases: snapshot.leases,
      charges: snapshot.charges,
      payments: snapshot.payments,
      expenses: snapshot.expenses,
      propertiesByKey: null,
      leasesByUnit: null,
      latestFirstByUnit: null,
      stored: null,
    };
    indexes.set(snapshot, index);
  }
  return index;
}

/** One key of several parts; a missing part never equals a present one. */
function keyOf(...parts: (string | number | null | undefined)[]): string {
  return parts.map((part) => (part === null || part === undefined ? '\u0000' : String(part))).join('\u001f');
}

function storedKeys(snapshot: ImportSnapshot): StoredKeys {
  const index = indexOf(snapshot);
  if (!index.stored) {
    const stored: StoredKeys = { charges: new Set(), deposits: new Set(), periods: new Map(), payments: new Set(), expenses: new Set() };
    for (const charge of snapshot.charges) {
      const period = keyOf(charge.leaseId, charge.category, charge.periodStart);
      if (charge.leaseId && charge.periodStart && !stored.periods.has(period)) stored.periods.set(period, charge);
      if (charge.status === 'cancelled') continue;
      stored.charges.add(keyOf(charge.unitId, charge.category, charge.dueDate, charge.amountMinor, matchKey(charge.description)));
      if (charge.category === 'deposit' && charge.leaseId) stored.deposits.add(keyOf(charge.leaseId, charge.amountMinor));
    }
    for (const payment of snapshot.payments) {
      if (payment.status !== 'confirmed') continue;
      stored.payments.add(keyOf(payment.unitId, payment.amountMinor, payment.receivedOn, payment.reference ?? ''));
    }
    for (const expense of snapshot.expenses) {
      if (expense.voided) continue;
      stored.expenses.add(keyOf(expense.propertyId, expense.incurredOn, expense.amountMinor, matchKey(expense.description)));
    }
    index.stored = stored;
  }
  return index.stored;
}

/** Whether a charge not cancelled has that unit, category, due date, amount and description (folded). */
export function storedChargeExists(
  snapshot: ImportSnapshot,
  unitId: string,
  category: string,
  dueDate: string,
  amountMinor: number,
  description: string,
): boolean {
  return storedKeys(snapshot).charges.has(keyOf(unitId, category, dueDate, amountMinor, matchKey(description)));
}

/** Whether a deposit charge not cancelled of that amount exists for the lease. */
export function storedDepositExists(snapshot: ImportSnapshot, leaseId: string, amountMinor: number): boolean {
  return storedKeys(snapshot).deposits.has(keyOf(leaseId, amountMinor));
}

/** The first stored charge, of any status, of the lease, category and period start. */
export function storedChargeOfPeriod(
  snapshot: ImportSnapshot,
  leaseId: string,
  category: string,
  periodStart: string,
): SnapshotCharge | null {
  return storedKeys(snapshot).periods.get(keyOf(leaseId, category, periodStart)) ?? null;
}

/** Whether a confirmed payment has that unit, amount, date and reference (none: empty). */
export function storedPaymentExists(
  snapshot: ImportSnapshot,
  unitId: string,
  amountMinor: number,
  receivedOn: string,
  reference: string,
): boolean {
  return storedKeys(snapshot).payments.has(keyOf(unitId, amountMinor, receivedOn, reference));
}

/** Whether an expense not voided has that property, date, amount and description (folded). */
export function storedExpenseExists(
  snapshot: ImportSnapshot,
  propertyId: string,
  incurredOn: string,
  amountMinor: number,
  description: string,
): boolean {
  return storedKeys(snapshot).expenses.has(keyOf(propertyId, incurredOn, amountMinor, matchKey(description)));
}

function propertiesByKey(snapshot: ImportSnapshot): Map<string, SnapshotProperty[]> {
  const index = indexOf(snapshot);
  if (!index.propertiesByKey) {
    const map = new Map<string, SnapshotProperty[]>();
    for (const property of snapshot.properties) {
      const key = matchKey(property.name);
      const same = map.get(key);
      if (same) same.push(property);
      else map.set(key, [property]);
    }
    index.propertiesByKey = map;
  }
  return index.propertiesByKey;
}

function leasesByUnit(snapshot: ImportSnapshot): Map<string, SnapshotLease[]> {
  const index = indexOf(snapshot);
  if (!index.leasesByUnit) {
    const map = new Map<string, SnapshotLease[]>();
    for (const lease of snapshot.leases) {
      if (lease.status === 'cancelled') continue;
      const list = map.get(lease.unitId);
      if (list) list.push(lease);
      else map.set(lease.unitId, [lease]);
    }
    index.leasesByUnit = map;
  }
  return index.leasesByUnit;
}

function latestFirstByUnit(snapshot: ImportSnapshot): Map<string, SnapshotLease[]> {
  const index = indexOf(snapshot);
  if (!index.latestFirstByUnit) {
    const map = new Map<string, SnapshotLease[]>();
    // Latest start first; leases starting the same day keep the snapshot's order.
    for (const [unit, list] of leasesByUnit(snapshot))
      map.set(unit, [...list].sort((a, b) => (a.startsOn < b.startsOn ? 1 : a.startsOn > b.startsOn ? -1 : 0)));
    index.latestFirstByUnit = map;
  }
  return index.latestFirstByUnit;
}

/** The leases of the unit that are not cancelled, in the snapshot's order. */
export function leasesOnUnit(snapshot: ImportSnapshot, unitId: string): readonly SnapshotLease[] {
  return leasesByUnit(snapshot).get(unitId) ?? [];
}

/** The property of that name, one not archived first. */
export function findProperty(snapshot: ImportSnapshot, name: string | null | undefined): SnapshotProperty | null {
  const key = matchKey(name);
  if (key === '') return null;
  const same = propertiesByKey(snapshot).get(key) ?? [];
  return same.find((property) => !property.archived) ?? same[0] ?? null;
}

export type Found<T> = { ok: true; value: T } | { ok: false; code: string };

export function findUnit(
  property: SnapshotProperty,
  label: string | null | undefined,
  includeArchived: boolean,
): Found<SnapshotUnit> {
  const key = matchKey(label);
  if (key !== '') {
    const unit = property.units.find((u) => (includeArchived || !u.archived) && matchKey(u.label) === key);
    if (unit) return { ok: true, value: unit };
    const archived = property.units.some((u) => u.archived && matchKey(u.label) === key);
    return { ok: false, code: archived ? 'UNIT_ARCHIVED' : 'UNIT_NOT_FOUND' };
  }
  const active = property.units.filter((u) => !u.archived);
  if (active.length === 1) return { ok: true, value: active[0] };
  return { ok: false, code: active.length === 0 ? 'UNIT_NOT_FOUND' : 'UNIT_AMBIGUOUS' };
}

export interface TenantIdentifiers {
  email?: string | null;
  phone?: string | null;
  lastName?: string | null;
  firstName?: string | null;
}

export function findTenant(snapshot: ImportSnapshot, ids: TenantIdentifiers): Found<SnapshotTenant> {
  const tenants = snapshot.tenants.filter((tenant) => !tenant.archived);
  const email = (ids.email ?? '').trim().toLowerCase();
  if (email !== '') {
    const found = tenants.find((tenant) => (tenant.email ?? '').trim().toLowerCase() === email);
    if (found) return { ok: true, value: found };
  }
  const phone = (ids.phone ?? '').trim();
  if (phone !== '') {
    const found = tenants.find((tenant) => tenant.phoneE164 === phone);
    if (found) return { ok: true, value: found };
  }
  const last = matchKey(ids.lastName);
  const first = matchKey(ids.firstName);
  let named: SnapshotTenant[] = [];
  if (last !== '' && first !== '') {
    named = tenants.filter((tenant) => matchKey(tenant.lastName) === last && matchKey(tenant.firstName) === first);
  } else if (last !== '') {
    named = tenants.filter(
      (tenant) =>
        matchKey(`${tenant.firstName} ${tenant.lastName}`) === last || matchKey(`${tenant.lastName} ${tenant.firstName}`) === last,
    );
  }
  if (named.length === 1) return { ok: true, value: named[0] };
  if (named.length > 1) return { ok: false, code: 'TENANT_AMBIGUOUS' };
  const anyGiven = email !== '' || phone !== '' || last !== '' || first !== '';
  return { ok: false, code: anyGiven ? 'TENANT_NOT_FOUND' : 'TENANT_IDENTIFIER_REQUIRED' };
}

export function findOwner(snapshot: ImportSnapshot, text: string | null | undefined): Found<SnapshotOwner> {
  const owners = snapshot.owners.filter((owner) => !owner.archived);
  const raw = String(text ?? '').trim();
  if (raw.includes('@')) {
    const email = raw.toLowerCase();
    const byEmail = owners.filter((owner) => (owner.email ?? '').trim().toLowerCase() === email);
    if (byEmail.length === 1) return { ok: true, value: byEmail[0] };
    if (byEmail.length > 1) return { ok: false, code: 'OWNER_AMBIGUOUS' };
  }
  const key = matchKey(raw);
  const named =
    key === ''
      ? []
      : owners.filter((owner) => {
          const first = owner.firstName ?? '';
          return [owner.displayName, owner.name, `${first} ${owner.name}`, `${owner.name} ${first}`].some(
            (candidate) => matchKey(candidate) === key,
          );
        });
  if (named.length === 1) return { ok: true, value: named[0] };
  return { ok: false, code: named.length > 1 ? 'OWNER_AMBIGUOUS' : 'OWNER_NOT_FOUND' };
}

const FAR_END = '9999-12-31';
const FAR_START = '0000-01-01';

/** The lease of the unit (and tenant) running on the date, the latest start first. */
export function findLeaseOn(
  snapshot: ImportSnapshot,
  unitId: string,
  tenantId: string | null | undefined,
  date: string,
): SnapshotLease | null {
  const ofUnit = latestFirstByUnit(snapshot).get(unitId) ?? [];
  return (
    ofUnit.find(
      (lease) => (!tenantId || lease.tenantId === tenantId) && lease.startsOn <= date && (lease.endsOn ?? FAR_END) >= date,
    ) ?? null
  );
}

/** The closed period of the property's owner on the date, in the currency, or null. */
export function closingOn(
  snapshot: ImportSnapshot,
  propertyId: string,
  currency: string,
  date: string,
): SnapshotClosing | null {
  const periods = snapshot.ownerships
    .filter(
      (period) => period.propertyId === propertyId && (period.startsOn ?? FAR_START) <= date && (period.endsOn ?? FAR_END) >= date,
    )
    .sort((a, b) => ((a.startsOn ?? FAR_START) < (b.startsOn ?? FAR_START) ? 1 : (a.startsOn ?? FAR_START) > (b.startsOn ?? FAR_START) ? -1 : 0));
  const owner = periods[0]?.ownerId;
  if (!owner) return null;
  return (
    snapshot.closings.find(
      (closing) => closing.ownerId === owner && closing.currency === currency && closing.periodStart <= date && closing.periodEnd >= date,
    ) ?? null
  );
}

/** The detail of a "PERIOD_CLOSED" issue. */
export function closingDetail(closing: SnapshotClosing): string {
  return `${closing.ownerName} : ${closing.periodStart} \u2192 ${closing.periodEnd}`;
}

// ---- limits of the stored fields ----

export type RuleOutcome = { code: string; detail?: string | null } | null;

const length = (min: number, max: number) => (value: string): RuleOutcome => {
  const n = [...value.trim()].length;
  if (n < min) return { code: 'TOO_SHORT', detail: String(min) };
  if (n > max) return { code: 'TOO_LONG', detail: String(max) };
  return null;
};
const atLeastZero = (value: number): RuleOutcome => (value < 0 ? { code: 'NEGATIVE' } : null);
const aboveZero = (value: number): RuleOutcome => (value > 0 ? null : { code: 'MUST_BE_POSITIVE' });
const wholeBetween = (min: number, max: number) => (value: number): RuleOutcome =>
  Number.isInteger(value) && value >= min && value <= max ? null : { code: 'OUT_OF_RANGE', detail: `${min}\u2013${max}` };
const oneOf = (...allowed: string[]) => (value: string): RuleOutcome =>
  allowed.includes(value) ? null : { code: 'UNKNOWN_VALUE', detail: value };

/** The checks of the imported fields: the same limits as the database and the commands. */
export const importRules = {
  'owner.name': length(1, 120),
  'owner.kind': oneOf('person', 'company'),
  'property.name': length(2, 120),
  'property.acquisitionCost': atLeastZero,
  'property.currentValue': atLeastZero,
  'unit.monthlyRent': atLeastZero,
  'unit.securityDeposit': atLeastZero,
  'unit.surface': aboveZero,
  'tenant.lastName': length(1, 80),
  'tenant.firstName': length(1, 80),
  'tenant.profession': length(1, 120),
  'tenant.employer': length(1, 120),
  'tenant.emergencyContactName': length(1, 120),
  'tenant.emergencyContactRelation': length(1, 120),
  'tenant.guarantorName': length(1, 120),
  'tenant.guarantorAddress': length(1, 300),
  'tenant.idDocumentNumber': length(1, 60),
  'lease.dueDay': wholeBetween(1, 31),
  'lease.monthlyRent': aboveZero,
  'lease.securityDeposit': atLeastZero,
  'lease.lateFeeBasisPoints': wholeBetween(0, 10000),
  'lease.lateFeeAfterDays': wholeBetween(1, 365),
  'expense.amount': aboveZero,
} as const;

type RuleTable = typeof importRules;
export type RuleName = keyof RuleTable;
type RuleValue<N extends RuleName> = Parameters<RuleTable[N]>[0];

/** The outcome of one rule; a value of none passes. An unknown rule is a programming error. */
export function checkRule<N extends RuleName>(name: N, value: RuleValue<N> | null | undefined): RuleOutcome {
  const rule = importRules[name] as ((value: unknown) => RuleOutcome) | undefined;
  if (!rule) throw new Error(`UNKNOWN_IMPORT_RULE:${String(name)}`);
  if (value === null || value === undefined) return null;
  return rule(value);
}
