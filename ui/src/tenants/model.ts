// The values behind the tenants and leases screen: the tenant form, the directory search and
// badges, the lease forms' conversions, and the lease creation sequence (lease, deposit charge,
// rent) written against an injected port so it can be tested without the core.
import { chargeEntry, toEntryWire } from '../../vodedud-core/accounting/builders';
import { foldText } from '../../vodedud-core/fold';
import { withFieldCode } from '../../vodedud-core/formValues';
import { currencyDecimals, minorToDecimalText, parseMoney } from '../../vodedud-core/money';
import type { ReliabilitySummary } from '../../vodedud-core/tenants/tenantFile';
import type { ChargeWithEntry } from '../lib/wire/charges';
import type { Lease, LeaseInput, LeaseUpdateInput } from '../lib/wire/leases';
import type { Property } from '../lib/wire/properties';
import type { Tenant, TenantInput } from '../lib/wire/tenants';

export interface TenantForm {
  lastName: string;
  firstName: string;
  email: string;
  phoneE164: string;
  notes: string;
}

export const emptyTenantForm: TenantForm = { lastName: '', firstName: '', email: '', phoneE164: '', notes: '' };

export function tenantFormFromTenant(tenant: Tenant): TenantForm {
  return {
    lastName: tenant.lastName ?? '',
    firstName: tenant.firstName ?? '',
    email: tenant.email ?? '',
    phoneE164: tenant.phoneE164 ?? '',
    notes: tenant.notes ?? '',
  };
}

const trimmedOrNull = (text: string): string | null => {
  const value = text.trim();
  return value === '' ? null : value;
};

export function tenantInputFromForm(form: TenantForm): TenantInput {
  return {
    lastName: form.lastName,
    firstName: form.firstName,
    email: trimmedOrNull(form.email),
    phoneE164: trimmedOrNull(form.phoneE164),
    notes: trimmedOrNull(form.notes),
  };
}

export function isTenantFormBlank(form: TenantForm): boolean {
  return Object.values(form).every((value) => String(value).trim() === '');
}

/** What a telephone field keeps of a typed text: no white space, dots or hyphens. */
export function cleanPhoneText(text: string): string {
  return text.replace(/[\s.-]/gu, '');
}

export function matchesTenantSearch(tenant: Pick<Tenant, 'lastName' | 'firstName' | 'email' | 'phoneE164'>, search: string): boolean {
  const q = foldText(search).toLowerCase().trim();
  if (q === '') return true;
  const digits = q.replace(/[\s.+-]/gu, '');
  const haystack = foldText(
    [tenant.lastName, tenant.firstName, tenant.firstName, tenant.lastName, tenant.email ?? ''].join(' ').toLowerCase(),
  );
  if (haystack.includes(q)) return true;
  if (digits.length >= 3 && /^\d+$/.test(digits)) {
    return (tenant.phoneE164 ?? '').replace(/\+/g, '').includes(digits);
  }
  return false;
}

export type BadgeKey = 'gold' | 'silver' | 'bronze' | 'new';

export function badgeKey(summary: Pick<ReliabilitySummary, 'score' | 'badge'>): BadgeKey {
  return summary.score === null ? 'new' : summary.badge;
}

export const badgeOrder: { readonly [key in BadgeKey]: number } = { gold: 0, silver: 1, bronze: 2, new: 3 };

/** round(number × 100) of a rate text written with a decimal comma or point; NaN when not a number. */
export function rateTextToBasisPoints(text: string): number {
  const cleaned = text.trim().replace(',', '.');
  if (cleaned === '') return Number.NaN;
  return Math.round(Number(cleaned) * 100);
}

export function basisPointsToRateText(basisPoints: number): string {
  return String(basisPoints / 100).replace('.', ',');
}

/** An amount as an input text: the currency's decimals, written with a point. */
export function formatMinorPlain(amountMinor: number, currency: string): string {
  return minorToDecimalText(amountMinor, currency, '.', '');
}

export interface UnitChoice {
  unitId: string;
  propertyId: string;
  propertyName: string;
  unitLabel: string;
  currency: string;
  monthlyRentMinor: number | null;
  securityDepositMinor: number;
}

/** The vacant units of the non-archived properties, in the properties' order. */
export function vacantUnits(properties: readonly Property[]): UnitChoice[] {
  const out: UnitChoice[] = [];
  for (const property of properties) {
    if (property.archivedAt) continue;
    for (const unit of property.units ?? []) {
      if (unit.archivedAt || unit.occupancyStatus !== 'vacant') continue;
      out.push({
        unitId: unit.id,
        propertyId: property.id,
        propertyName: property.name,
        unitLabel: unit.label,
        currency: property.currency,
        monthlyRentMinor: unit.monthlyRentMinor,
        securityDepositMinor: unit.securityDepositMinor,
      });
    }
  }
  return out;
}

export interface LeaseForm {
  unitId: string;
  tenantId: string;
  startsOn: string;
  endsOn: string;
  dueDay: string;
  rentText: string;
  depositText: string;
  chargeTrackingStartsOn: string;
  trackingEdited: boolean;
  prorateFirstMonth: boolean;
  lateFeeEnabled: boolean;
  lateFeeRateText: string;
  lateFeeAfterDays: string;
  notes: string;
}

export function initialLeaseForm(today: string): LeaseForm {
  return {
    unitId: '',
    tenantId: '',
    startsOn: today,
    endsOn: '',
    dueDay: '5',
    rentText: '',
    depositText: '',
    chargeTrackingStartsOn: today,
    trackingEdited: false,
    prorateFirstMonth: false,
    lateFeeEnabled: false,
    lateFeeRateText: '5',
    lateFeeAfterDays: '30',
    notes: '',
  };
}

export function isLeaseFormBlank(form: LeaseForm): boolean {
  return (
    form.unitId === '' &&
    form.tenantId === '' &&
    form.endsOn === '' &&
    form.rentText.trim() === '' &&
    form.depositText.trim() === '' &&
    form.notes.trim() === '' &&
    !form.lateFeeEnabled &&
    !form.trackingEdited
  );
}

/** The form after a unit is chosen: the unit's rent and deposit fill the texts when it has them. */
export function withUnitChosen(form: LeaseForm, choice: UnitChoice | undefined, unitId: string): LeaseForm {
  const next = { ...form, unitId };
  if (!choice) return next;
  if (choice.monthlyRentMinor !== null && choice.monthlyRentMinor !== undefined) {
    next.rentText = formatMinorPlain(choice.monthlyRentMinor, choice.currency);
  }
  if (choice.securityDepositMinor > 0) next.depositText = formatMinorPlain(choice.securityDepositMinor, choice.currency);
  return next;
}

export function withStartDate(form: LeaseForm, startsOn: string): LeaseForm {
  return form.trackingEdited ? { ...form, startsOn } : { ...form, startsOn, chargeTrackingStartsOn: startsOn };
}

function parseAmount(text: string, currency: string, field: string, language?: string): number {
  return withFieldCode(field, () => parseMoney(text, currency, language).amountMinor);
}

function lateFeeRate(form: Pick<LeaseForm, 'lateFeeEnabled' | 'lateFeeRateText'>, whenOff: number): number {
  if (!form.lateFeeEnabled) return whenOff;
  const rate = rateTextToBasisPoints(form.lateFeeRateText);
  if (!Number.isFinite(rate) || rate < 0 || rate > 10000) throw new Error('INVARIANT:OUT_OF_RANGE:lateFeeBasisPoints');
  return rate;
}

/** The `LeaseInput` of a new-lease form on a vacant unit; throws a field-tagged code when a value is refused. */
export function leaseInputFromForm(form: LeaseForm, units: readonly UnitChoice[], language?: string): { input: LeaseInput; unit: UnitChoice } {
  const unit = units.find((choice) => choice.unitId === form.unitId);
  if (!unit) throw new Error('INVARIANT:REQUIRED:unitId');
  const monthlyRentMinor = parseAmount(form.rentText, unit.currency, 'monthlyRentMinor', language);
  const securityDepositMinor = form.depositText.trim() === '' ? 0 : parseAmount(form.depositText, unit.currency, 'securityDepositMinor', language);
  const lateFeeBasisPoints = lateFeeRate(form, 500);
  return {
    unit,
    input: {
      unitId: unit.unitId,
      tenantId: form.tenantId,
      startsOn: form.startsOn,
      endsOn: form.endsOn === '' ? null : form.endsOn,
      dueDay: Number(form.dueDay),
      monthlyRentMinor,
      securityDepositMinor,
      chargeTrackingStartsOn: form.chargeTrackingStartsOn === '' ? form.startsOn : form.chargeTrackingStartsOn,
      prorateFirstMonth: form.prorateFirstMonth,
      lateFeeEnabled: form.lateFeeEnabled,
      lateFeeBasisPoints,
      lateFeeAfterDays: Number(form.lateFeeAfterDays),
      notes: trimmedOrNull(form.notes),
    },
  };
}

export interface LeaseEditForm {
  dueDay: string;
  endsOn: string;
  rentText: string;
  depositText: string;
  prorateLastMonth: boolean;
  lateFeeEnabled: boolean;
  lateFeeRateText: string;
  lateFeeAfterDays: string;
  notes: string;
}

export function leaseEditFormFromLease(lease: Lease): LeaseEditForm {
  return {
    dueDay: String(lease.dueDay),
    endsOn: lease.endsOn ?? '',
    rentText: formatMinorPlain(lease.monthlyRentMinor, lease.currency),
    depositText: formatMinorPlain(lease.securityDepositMinor, lease.currency),
    prorateLastMonth: lease.prorateLastMonth,
    lateFeeEnabled: lease.lateFeeEnabled,
    lateFeeRateText: basisPointsToRateText(lease.lateFeeBasisPoints),
    lateFeeAfterDays: String(lease.lateFeeAfterDays),
    notes: lease.notes ?? '',
  };
}

export function leaseUpdateFromForm(form: LeaseEditForm, lease: Lease, language?: string): LeaseUpdateInput {
  const lateFeeBasisPoints = lateFeeRate(form, lease.lateFeeBasisPoints);
  return {
    dueDay: Number(form.dueDay),
    endsOn: form.endsOn === '' ? null : form.endsOn,
    monthlyRentMinor: parseAmount(form.rentText, lease.currency, 'monthlyRentMinor', language),
    securityDepositMinor: form.depositText.trim() === '' ? 0 : parseAmount(form.depositText, lease.currency, 'securityDepositMinor', language),
    prorateLastMonth: form.prorateLastMonth,
    lateFeeEnabled: form.lateFeeEnabled,
    lateFeeBasisPoints,
    lateFeeAfterDays: Number(form.lateFeeAfterDays),
    notes: trimmedOrNull(form.notes),
  };
}

/** The deposit charge of a new lease with its journal entry (receivable debited, liability credited). */
export function depositChargeOf(lease: Lease, description: string, standard: string, id: string): ChargeWithEntry {
  const charge = {
    id,
    propertyId: lease.propertyId,
    unitId: lease.unitId,
    leaseId: lease.id,
    category: 'deposit',
    description,
    currency: lease.currency,
    amountMinor: lease.securityDepositMinor,
    dueDate: lease.startsOn,
    source: 'manual',
  };
  const built = chargeEntry({ ...charge, periodStart: null });
  return { charge, entry: toEntryWire(built, standard) };
}

export interface LeaseCreationPort {
  createLease: (input: LeaseInput) => Promise<Lease>;
  insertCharges: (items: ChargeWithEntry[], asOf: string) => Promise<unknown>;
  syncRent: (leases: Lease[]) => Promise<unknown>;
  newId: () => string;
}

export interface LeaseCreationResult {
  lease: Lease;
  /** The error text of a failed rent synchronisation; the lease stays. */
  rentError: string | null;
  /** Present when the deposit charge was refused twice: the lease stays without it. */
  depositError?: string;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/**
 * Sends the deposit charge of a lease; a failure is tried once more with the same charge id
 * (an id already stored is skipped by the core, never doubled). Rejects with the second error.
 */
export async function invoiceDeposit(
  lease: Lease,
  options: { today: string; standard: string; depositDescription: (tenantName: string) => string },
  port: Pick<LeaseCreationPort, 'insertCharges' | 'newId'>,
): Promise<void> {
  const item = depositChargeOf(lease, options.depositDescription(lease.tenantName), options.standard, port.newId());
  try {
    await port.insertCharges([item], options.today);
  } catch {
    await port.insertCharges([item], options.today);
  }
}

/**
 * Stores a lease, then its deposit charge when one is agreed, then its rent. A refusal of the
 * lease rejects (the form stays open). Once the lease is stored it is never left unnoticed
 * without its deposit charge: a deposit refused twice is reported beside the lease, and so is a
 * failed rent synchronisation.
 */
export async function createLeaseSequence(
  input: LeaseInput,
  options: { today: string; standard: string; depositDescription: (tenantName: string) => string },
  port: LeaseCreationPort,
): Promise<LeaseCreationResult> {
  const lease = await port.createLease(input);
  let depositError: string | undefined;
  if (lease.securityDepositMinor > 0) {
    try {
      await invoiceDeposit(lease, options, port);
    } catch (error) {
      depositError = messageOf(error);
    }
  }
  const withDeposit = (result: LeaseCreationResult): LeaseCreationResult =>
    depositError === undefined ? result : { ...result, depositError };
  try {
    await port.syncRent([lease]);
    return withDeposit({ lease, rentError: null });
  } catch (error) {
    return withDeposit({ lease, rentError: messageOf(error) });
  }
}

/**
 * Whether an active lease with an agreed deposit, of which nothing is due nor collected, has no
 * deposit charge at all among its charges (a cancelled one counts: it was invoiced, then undone).
 */
export function depositNotInvoiced(
  lease: Pick<Lease, 'status' | 'securityDepositMinor' | 'depositDueMinor' | 'depositCollectedMinor'>,
  charges: readonly { category: string }[],
): boolean {
  if (!mayLackDepositCharge(lease)) return false;
  return !charges.some((charge) => charge.category === 'deposit');
}

/** The leases whose charges must be read to know whether their deposit was invoiced. */
export function mayLackDepositCharge(
  lease: Pick<Lease, 'status' | 'securityDepositMinor' | 'depositDueMinor' | 'depositCollectedMinor'>,
): boolean {
  return lease.status === 'active' && lease.securityDepositMinor > 0 && lease.depositDueMinor === 0 && lease.depositCollectedMinor === 0;
}

export { currencyDecimals };
