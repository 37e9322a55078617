// From a stored payment or a paid rent charge to a saved PDF receipt: gather
// the parties from the stored records, compose the model, ask where to save it
// and hand it to the core, which checks it again, numbers it, writes it and
// registers it. Nothing is written before the save dialog is answered; after
// it, the export command is the only writer.

import {
  buildPaymentReceiptModel,
  buildRentReceiptModel,
  documentFileName,
  type DocumentCharge,
  type DocumentLandlord,
  type DocumentOrganization,
  type RentSettlement,
} from '../../vodedud-core/documents';
import { askSavePath } from '../controls/dialogs';
import { api } from '../lib/api';
import type { Charge } from '../lib/wire/charges';
import type { DocumentRecord } from '../lib/wire/documents';
import type { Organization } from '../lib/wire/organization';
import type { Owner } from '../lib/wire/owners';
import type { Payment } from '../lib/wire/payments';
import type { Property } from '../lib/wire/properties';
import type { Tenant } from '../lib/wire/tenants';

/** What the calling screen knows. */
export interface ReceiptContext {
  readonly organization: Organization;
  readonly locale: 'fr' | 'en' | string;
  /** Today as the application frame holds it. */
  readonly today: string;
  readonly appVersion: string;
}

/** The most charges or payments a flow reads for one lease or one property. */
export const RECEIPT_LOAD_LIMIT = 50_000;

export interface ReceiptParties {
  property: { name: string; addressLine1: string | null; addressLine2: string | null; city: string; countryName: string | null };
  unit: { label: string } | null;
  lease: { contractReference: string | null; startsOn: string } | null;
  tenant: { firstName: string; lastName: string; phoneE164: string | null; email: string | null };
}

export interface LandlordInfo {
  role: string;
  landlord: DocumentLandlord | null;
}

function notFound(entity: string): Error {
  return new Error(`NOT_FOUND:${entity}`);
}

export function organizationDocumentFields(organization: Organization): DocumentOrganization {
  return {
    name: organization.name,
    legalForm: organization.legalForm,
    addressLine1: organization.addressLine1,
    addressLine2: organization.addressLine2,
    phone: organization.phone,
    email: organization.email,
    registrationId: organization.registrationId,
  };
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The lines of the landlord block: address, city, registration, then phone and e-mail. */
export function ownerLines(owner: Owner): string[] {
  const joined = (parts: unknown[], separator: string) =>
    parts
      .map(text)
      .filter((part) => part !== '')
      .join(separator);
  return [
    joined([owner.addressLine1, owner.addressLine2], ', '),
    text(owner.city),
    text(owner.registrationId),
    joined([owner.phone, owner.email], ' · '),
  ].filter((line) => line.trim() !== '');
}

/**
 * The landlord a manager names on a receipt: the owner whose ownership period
 * covers the date. No period covering it is an error, never a guess.
 */
export async function resolveLandlord(organization: Organization, propertyId: string, date: string): Promise<LandlordInfo> {
  if (organization.usageProfile !== 'manager') return { role: organization.usageProfile, landlord: null };
  const [periods, owners] = await Promise.all([api.propertyOwnerships(propertyId), api.listOwners(true)]);
  const period = periods.find((p) => (!p.startsOn || p.startsOn <= date) && (!p.endsOn || p.endsOn >= date));
  const owner = period ? owners.find((o) => o.id === period.ownerId) : undefined;
  if (!owner) throw notFound('owner');
  return { role: 'manager', landlord: { name: owner.displayName, lines: ownerLines(owner) } };
}

export function chargeSummary(charge: Charge): DocumentCharge {
  return {
    id: charge.id,
    description: charge.description,
    category: charge.category,
    currency: charge.currency,
    amountMinor: charge.amountMinor,
    dueDate: charge.dueDate,
    periodStart: charge.periodStart,
    periodEnd: charge.periodEnd,
    status: charge.status,
  };
}

function tenantParty(tenant: Tenant): ReceiptParties['tenant'] {
  return { firstName: tenant.firstName, lastName: tenant.lastName, phoneE164: tenant.phoneE164, email: tenant.email };
}

function propertyParty(property: Property, locale: string): ReceiptParties['property'] {
  return {
    name: property.name,
    addressLine1: property.addressLine1,
    addressLine2: property.addressLine2,
    city: property.city,
    countryName: locale === 'fr' ? property.countryNameFr : property.countryNameEn,
  };
}

/**
 * The parties of a receipt, archived properties and tenants included: a receipt
 * stays printable after its tenant has left.
 */
export async function loadReceiptParties(
  propertyId: string,
  unitId: string | null,
  leaseId: string | null,
  tenantId: string | null,
  locale: string,
): Promise<ReceiptParties> {
  const [properties, tenants, leases] = await Promise.all([
    api.listProperties(true),
    api.listTenants(true),
    api.listLeases(),
  ]);
  const property = properties.find((p) => p.id === propertyId);
  if (!property) throw notFound('property');
  const lease = leaseId ? leases.find((l) => l.id === leaseId) ?? null : null;
  const wanted = tenantId ?? lease?.tenantId ?? null;
  const tenant = wanted ? tenants.find((t) => t.id === wanted) : undefined;
  if (!tenant) throw notFound('tenant');
  const unit = unitId ? [...property.units, ...(property.archivedUnits ?? [])].find((u) => u.id === unitId) ?? null : null;
  return {
    property: propertyParty(property, locale),
    unit: unit ? { label: unit.label } : null,
    lease: lease ? { contractReference: lease.contractReference, startsOn: lease.startsOn } : null,
    tenant: tenantParty(tenant),
  };
}

function appLabel(version: string): string {
  return `Quillmere ${version}`;
}

async function pickPdfPath(name: string): Promise<string | null> {
  return askSavePath(name, 'PDF', 'pdf');
}

/** Saves the receipt of a payment; null when the user cancels the file choice. */
export async function exportPaymentReceipt(payment: Payment, context: ReceiptContext): Promise<DocumentRecord | null> {
  const { organization, locale } = context;
  // The payment's own lease holds every charge it can be allocated to.
  const chargeFilter = payment.leaseId
    ? { leaseId: payment.leaseId, limit: RECEIPT_LOAD_LIMIT }
    : { propertyId: payment.propertyId, limit: RECEIPT_LOAD_LIMIT };
  const [parties, charges, landlord] = await Promise.all([
    loadReceiptParties(payment.propertyId, payment.unitId, payment.leaseId, payment.tenantId, locale),
    api.listCharges(chargeFilter),
    resolveLandlord(organization, payment.propertyId, payment.receivedOn),
  ]);
  const model = buildPaymentReceiptModel({
    ...landlord,
    locale,
    paper: organization.paperSize,
    organization: organizationDocumentFields(organization),
    generatedOn: context.today,
    appLabel: appLabel(context.appVersion),
    payment: {
      receiptNumber: payment.receiptNumber ?? '',
      receivedOn: payment.receivedOn,
      method: payment.method,
      reference: payment.reference,
      currency: payment.currency,
      amountMinor: payment.amountMinor,
      prepaymentMinor: payment.prepaymentMinor,
      status: payment.status,
      reversal: payment.reversal ? { occurredOn: payment.reversal.occurredOn, reason: payment.reversal.reason } : null,
    },
    allocations: payment.allocations,
    charges: charges.map(chargeSummary),
    ...parties,
  });
  const targetPath = await pickPdfPath(documentFileName(model));
  if (!targetPath) return null;
  return api.exportDocumentPdf({ model, targetPath, paymentId: payment.id });
}

/**
 * The settlements of a rent charge: the parts of confirmed payments with a
 * receipt number allocated to it, payments in the order listed.
 */
export function rentSettlements(charge: Pick<Charge, 'id'>, payments: readonly Payment[]): RentSettlement[] {
  const settlements: RentSettlement[] = [];
  for (const payment of payments) {
    if (payment.status !== 'confirmed' || !payment.receiptNumber) continue;
    for (const allocation of payment.allocations) {
      if (allocation.chargeId !== charge.id) continue;
      settlements.push({
        receiptNumber: payment.receiptNumber,
        receivedOn: payment.receivedOn,
        method: payment.method,
        amountMinor: allocation.amountMinor,
      });
    }
  }
  return settlements;
}

/**
 * The payments allocated to a charge: the tenant's facts name them, and the
 * property's payments between the first and the last of their dates hold them.
 */
async function paymentsSettling(charge: Charge, tenantId: string): Promise<Payment[]> {
  const facts = await api.tenantFacts(tenantId);
  const allocations = facts.allocations.filter((a) => a.chargeId === charge.id);
  if (allocations.length === 0) return [];
  const dates = allocations.map((a) => a.receivedOn).sort();
  const named = new Set(allocations.map((a) => a.paymentId));
  const payments = await api.listPayments({
    propertyId: charge.propertyId,
    from: dates[0]!,
    to: dates[dates.length - 1]!,
    limit: RECEIPT_LOAD_LIMIT,
  });
  return payments.filter((p) => named.has(p.id));
}

/** Saves the rent receipt of a paid rent charge; null when the user cancels the file choice. */
export async function exportRentReceipt(charge: Charge, context: ReceiptContext): Promise<DocumentRecord | null> {
  const { organization, locale } = context;
  const lease = charge.leaseId ? (await api.listLeases()).find((l) => l.id === charge.leaseId) ?? null : null;
  const tenantId = lease?.tenantId ?? null;
  const [parties, payments, peeked, landlord] = await Promise.all([
    loadReceiptParties(charge.propertyId, charge.unitId, charge.leaseId, tenantId, locale),
    tenantId ? paymentsSettling(charge, tenantId) : Promise.resolve([]),
    // A failed peek only changes the proposed file name.
    api.peekRentReceiptNumber(charge.id).then(
      (number) => (typeof number === 'string' && number !== '' ? number : null),
      () => null,
    ),
    // The rent is the landlord's who holds the property on its due date.
    resolveLandlord(organization, charge.propertyId, charge.dueDate),
  ]);
  const model = buildRentReceiptModel({
    ...landlord,
    locale,
    paper: organization.paperSize,
    organization: organizationDocumentFields(organization),
    generatedOn: context.today,
    appLabel: appLabel(context.appVersion),
    charge: chargeSummary(charge),
    settlements: rentSettlements(charge, payments),
    ...parties,
  });
  const key = peeked ?? (charge.periodStart ? charge.periodStart.slice(0, 7) : null);
  const targetPath = await pickPdfPath(documentFileName(model, key));
  if (!targetPath) return null;
  return api.exportDocumentPdf({ model, targetPath, chargeId: charge.id });
}

/** The notice of a saved receipt. */
export function receiptNotice(document: DocumentRecord): { key: string; params: { path: string; number?: string } } {
  return document.reprint
    ? { key: 'doc.reprinted', params: { number: document.number ?? '', path: document.filePath } }
    : { key: 'doc.generated', params: { path: document.filePath } };
}
