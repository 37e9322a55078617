// What a receipt says is decided here, not in the core: each builder turns
// records the interface already holds into a complete document model, every
// text in the document's language, and checks on the way that the data really
// supports the document. The core checks the result again before writing it.

import { parseIsoDate } from '../dates';
import { money } from '../money';
import { formatMoney } from '../moneyFormat';
import { amountInWords, elidesInFrench } from './amountInWords';
import { DocumentBuildError, type DocumentColumn, type DocumentIssuer, type DocumentModel, type DocumentSection, type MetaItem } from './model';

export type DocumentLocale = 'fr' | 'en';
export type UsageRole = 'owner' | 'owner_company' | 'manager';

/** "fr" for "fr", "en" for anything else. */
export function documentLocale(locale: unknown): DocumentLocale {
  return locale === 'fr' ? 'fr' : 'en';
}

export const monthNames: { readonly [L in DocumentLocale]: readonly string[] } = {
  fr: ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'],
  en: ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'],
};

export const paymentMethodLabels: { readonly [method: string]: { readonly [L in DocumentLocale]: string } } = {
  cash: { fr: 'Espèces', en: 'Cash' },
  bank_transfer: { fr: 'Virement bancaire', en: 'Bank transfer' },
  mobile_money: { fr: 'Mobile money', en: 'Mobile money' },
  card: { fr: 'Carte bancaire', en: 'Card' },
  cheque: { fr: 'Chèque', en: 'Cheque' },
  other: { fr: 'Autre', en: 'Other' },
};

export const chargeCategoryLabels: { readonly [category: string]: { readonly [L in DocumentLocale]: string } } = {
  rent: { fr: 'Loyer', en: 'Rent' },
  deposit: { fr: 'Dépôt de garantie', en: 'Security deposit' },
  fee: { fr: 'Pénalité', en: 'Late fee' },
  utilities: { fr: 'Charges', en: 'Utilities' },
  other: { fr: 'Autre', en: 'Other' },
};

function labelOf(table: typeof paymentMethodLabels, key: string | null | undefined, locale: DocumentLocale): string {
  if (!key) return '';
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key]![locale] : key;
}

/** A payment method's name on a document; an unknown method as it is, none as empty. */
export function paymentMethodLabel(locale: DocumentLocale, method: string | null | undefined): string {
  return labelOf(paymentMethodLabels, method, locale);
}

/** A charge category's name on a document; an unknown category as it is. */
export function chargeCategoryLabel(locale: DocumentLocale, category: string | null | undefined): string {
  return labelOf(chargeCategoryLabels, category, locale);
}

export const receiptTexts = {
  fr: {
    receiptTitle: 'Reçu de paiement',
    rentReceiptTitle: 'Quittance de loyer',
    numberLabel: 'N°',
    issuedOn: 'Fait le',
    receivedFrom: 'Reçu de',
    tenant: 'Locataire',
    premises: 'Pour',
    receivedOn: 'Date de réception',
    method: 'Moyen de paiement',
    reference: 'Référence',
    lease: 'Bail',
    charge: 'Échéance',
    nature: 'Nature',
    period: 'Période',
    allocated: 'Montant affecté',
    prepayment: 'Avance locataire (non affectée)',
    total: 'Total reçu',
    amountReceived: 'Montant reçu',
    amountInWords: 'Arrêté le présent reçu à la somme de',
    noAllocation: 'Aucune échéance affectée : la totalité est conservée en avance',
    reversed: 'CONTRE-PASSÉ',
    reversedText:
      'Ce reçu a été annulé par contre-passation le {date} (motif : {reason}). Il ne vaut plus preuve de paiement ; l’original est conservé pour la traçabilité comptable.',
    receiptNote:
      'Ce reçu atteste de la réception des fonds indiqués. Il ne vaut quittance pour une période que lorsque le loyer de cette période est intégralement réglé.',
    signature: 'Pour {organization} — signature et cachet',
    signatureManager: 'Pour le bailleur, son mandataire {organization} — signature et cachet',
    footer: 'Document généré par {product} le {date} — données locales, sans connexion.',
    rentAmount: 'Loyer de la période',
    paidBy: 'Réglé par',
    receiptRef: 'Reçu',
    dateCol: 'Date',
    amountCol: 'Montant',
    rentText:
      'Je soussigné(e) {organization}, bailleur des lieux désignés ci-dessus, déclare avoir reçu de {tenant} la somme de {amount} ({words}) au titre du loyer pour la période du {start} au {end}, et lui en donne quittance, sous réserve de tous mes droits.',
    rentTextCompany:
      '{organization}, bailleur des lieux désignés ci-dessus, déclare avoir reçu de {tenant} la somme de {amount} ({words}) au titre du loyer pour la période du {start} au {end}, et lui en donne quittance, sous réserve de tous ses droits.',
    rentTextManager:
      '{organization}, agissant en qualité de mandataire de {landlord}, bailleur des lieux désignés ci-dessus, déclare avoir reçu de {tenant} la somme de {amount} ({words}) au titre du loyer pour la période du {start} au {end}, et lui en donne quittance pour le compte du bailleur, sous réserve de tous ses droits.',
    rentNote:
      'Cette quittance ne libère le locataire que pour la période indiquée. Les sommes dues au titre d’autres périodes ou d’autres échéances restent exigibles.',
    landlord: 'Bailleur',
    unitSep: ' · ',
  },
  en: {
    receiptTitle: 'Payment receipt',
    rentReceiptTitle: 'Rent receipt',
    numberLabel: 'No.',
    issuedOn: 'Issued on',
    receivedFrom: 'Received from',
    tenant: 'Tenant',
    premises: 'For',
    receivedOn: 'Date received',
    method: 'Payment method',
    reference: 'Reference',
    lease: 'Lease',
    charge: 'Charge',
    nature: 'Type',
    period: 'Period',
    allocated: 'Amount allocated',
    prepayment: 'Tenant prepayment (unallocated)',
    total: 'Total received',
    amountReceived: 'Amount received',
    amountInWords: 'The present receipt is closed at the sum of',
    noAllocation: 'No charge allocated: the whole amount is held as a prepayment',
    reversed: 'REVERSED',
    reversedText:
      'This receipt was cancelled by reversal on {date} (reason: {reason}). It is no longer proof of payment; the original is kept for the accounting trail.',
    receiptNote:
      'This receipt certifies the reception of the funds listed. It only acts as a rent receipt for a period once that period’s rent is fully settled.',
    signature: 'For {organization} — signature and stamp',
    signatureManager: 'For the landlord, by its agent {organization} — signature and stamp',
    footer: 'Document generated by {product} on {date} — local data, no connection.',
    rentAmount: 'Rent for the period',
    paidBy: 'Settled by',
    receiptRef: 'Receipt',
    dateCol: 'Date',
    amountCol: 'Amount',
    rentText:
      'I, the undersigned {organization}, landlord of the premises described above, acknowledge receipt from {tenant} of the sum of {amount} ({words}) in payment of the rent for the period from {start} to {end}, and hereby grant a receipt for it, without prejudice to my rights.',
    rentTextCompany:
      '{organization}, landlord of the premises described above, acknowledges receipt from {tenant} of the sum of {amount} ({words}) in payment of the rent for the period from {start} to {end}, and hereby grants a receipt for it, without prejudice to its rights.',
    rentTextManager:
      '{organization}, acting as agent for {landlord}, landlord of the premises described above, acknowledges receipt from {tenant} of the sum of {amount} ({words}) in payment of the rent for the period from {start} to {end}, and hereby grants a receipt for it on behalf of the landlord, without prejudice to the landlord’s rights.',
    rentNote:
      'This receipt only discharges the tenant for the period stated. Amounts due for other periods or other charges remain payable.',
    landlord: 'Landlord',
    unitSep: ' · ',
  },
} as const;

/**
 * The text with each "{name}" replaced by its value (values are inserted as they are). In a
 * French text the word "de" or "que" just before a value is elided when the value calls for it:
 * "reçu de {tenant}" gives "reçu d’Éloïse Martin", "mandataire de {landlord}" gives
 * "mandataire d’Immobilière Rhône-Saône".
 */
export function fill(text: string, values: { readonly [name: string]: string }, locale?: DocumentLocale | string): string {
  const french = locale === 'fr';
  return text.replace(/(?<!\p{L})(de|que|De|Que) \{([A-Za-z]+)\}|\{([A-Za-z]+)\}/gu, (whole, word?: string, after?: string, alone?: string) => {
    const name = (after ?? alone)!;
    if (!Object.prototype.hasOwnProperty.call(values, name)) return whole;
    const value = values[name]!;
    if (word === undefined) return value;
    if (french && elidesInFrench(value)) return `${word.slice(0, -1)}’${value}`;
    return `${word} ${value}`;
  });
}

// ---------------------------------------------------------------------------
// Records the builders read.

type Text = string | null | undefined;

export interface DocumentOrganization {
  readonly name: string;
  readonly legalForm?: Text;
  readonly addressLine1?: Text;
  readonly addressLine2?: Text;
  readonly phone?: Text;
  readonly email?: Text;
  readonly registrationId?: Text;
}

export interface DocumentTenant {
  readonly firstName: string;
  readonly lastName: string;
  readonly phoneE164?: Text;
  readonly email?: Text;
}

export interface DocumentProperty {
  readonly name: string;
  readonly addressLine1?: Text;
  readonly addressLine2?: Text;
  readonly city?: Text;
  readonly countryName?: Text;
}

export interface DocumentLandlord {
  readonly name: string;
  readonly lines: readonly string[];
}

export interface DocumentCharge {
  readonly id: string;
  readonly description: string;
  readonly category: string;
  readonly currency: string;
  readonly amountMinor: number;
  readonly dueDate: string;
  readonly periodStart: string | null;
  readonly periodEnd: string | null;
  readonly status: string;
}

interface CommonInput {
  readonly locale: DocumentLocale | string;
  readonly paper: string;
  readonly generatedOn: string;
  readonly appLabel: string;
  readonly organization: DocumentOrganization;
  readonly role?: UsageRole | string | null;
  readonly landlord?: DocumentLandlord | null;
  readonly tenant: DocumentTenant;
  readonly property: DocumentProperty;
  readonly unit?: { readonly label: string } | null;
  readonly lease?: { readonly contractReference?: Text } | null;
}

export interface PaymentReceiptInput extends CommonInput {
  readonly payment: {
    readonly receiptNumber: string;
    readonly receivedOn: string;
    readonly method: string;
    readonly reference: Text;
    readonly currency: string;
    readonly amountMinor: number;
    readonly prepaymentMinor: number;
    readonly status: string;
    readonly reversal: { readonly occurredOn: string; readonly reason: string } | null;
  };
  readonly allocations: readonly { readonly chargeId: string; readonly amountMinor: number }[];
  readonly charges: readonly DocumentCharge[];
}

export interface RentSettlement {
  readonly receiptNumber: string;
  readonly receivedOn: string;
  readonly method: string;
  readonly amountMinor: number;
}

export interface RentReceiptInput extends CommonInput {
  readonly charge: DocumentCharge;
  readonly settlements: readonly RentSettlement[];
}

// ---------------------------------------------------------------------------
// Shared pieces.

function trimmed(value: Text): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** The non-empty texts, trimmed, joined with " · ". */
function dotted(...parts: Text[]): string {
  return parts.map(trimmed).filter((part) => part !== '').join(' · ');
}

/** "15 mars 2026", "1er janvier 2026"; "15 March 2026", "1 January 2026". */
export function formatLongDate(locale: DocumentLocale | string, date: string): string {
  const parsed = parseIsoDate(date);
  if (!parsed) throw new DocumentBuildError('INVALID_DATE');
  const language = documentLocale(locale);
  const day = language === 'fr' && parsed.day === 1 ? '1er' : String(parsed.day);
  return `${day} ${monthNames[language][parsed.month - 1]} ${parsed.year}`;
}

/** An amount in the document's currency, formatted for its language with the currency's symbol. */
export function documentMoney(locale: DocumentLocale | string, amountMinor: number, currency: string): string {
  return formatMoney(money(amountMinor, currency), { locale: documentLocale(locale) });
}

export function tenantFullName(tenant: DocumentTenant): string {
  return `${trimmed(tenant.firstName)} ${trimmed(tenant.lastName)}`.trim();
}

export function tenantLines(tenant: DocumentTenant): string[] {
  return [tenantFullName(tenant), dotted(tenant.phoneE164, tenant.email)].filter((line) => line !== '');
}

export function premisesLines(
  property: DocumentProperty,
  unit: { readonly label: string } | null | undefined,
  _locale?: DocumentLocale | string,
): string[] {
  const name = property.name ?? '';
  const first = unit && unit.label !== name ? `${name}${receiptTexts.fr.unitSep}${unit.label}` : name;
  const place = [trimmed(property.city), trimmed(property.countryName)].filter((part) => part !== '').join(', ');
  return [first, trimmed(property.addressLine1), trimmed(property.addressLine2), place].filter((line) => line !== '');
}

export function issuerFromOrganization(organization: DocumentOrganization): DocumentIssuer {
  return {
    name: trimmed(organization.name),
    lines: [
      trimmed(organization.legalForm),
      trimmed(organization.addressLine1),
      trimmed(organization.addressLine2),
      dotted(organization.phone, organization.email),
      trimmed(organization.registrationId),
    ].filter((line) => line !== ''),
  };
}

function periodRange(locale: DocumentLocale, start: string, end: string): string {
  const from = formatLongDate(locale, start);
  const to = formatLongDate(locale, end);
  return locale === 'fr' ? `du ${from} au ${to}` : `${from} – ${to}`;
}

/** The period of a charge, or its due date when it has none. */
export function chargePeriodText(locale: DocumentLocale | string, charge: DocumentCharge): string {
  const language = documentLocale(locale);
  if (charge.periodStart && charge.periodEnd) return periodRange(language, charge.periodStart, charge.periodEnd);
  const due = formatLongDate(language, charge.dueDate);
  return language === 'fr' ? `échéance du ${due}` : `due ${due}`;
}

/** The landlord a manager must name on a receipt; none under the other profiles. */
export function requireLandlord(role: string, landlord: DocumentLandlord | null | undefined): DocumentLandlord | null {
  if (role !== 'manager') return null;
  if (!landlord || trimmed(landlord.name) === '') throw new DocumentBuildError('LANDLORD_REQUIRED');
  return landlord;
}

export function signatureLabel(locale: DocumentLocale | string, role: string, organization: DocumentOrganization): string {
  const t = receiptTexts[documentLocale(locale)];
  return fill(role === 'manager' ? t.signatureManager : t.signature, { organization: trimmed(organization.name) }, documentLocale(locale));
}

function landlordSection(locale: DocumentLocale, landlord: DocumentLandlord | null): DocumentSection[] {
  if (!landlord) return [];
  const lines = [landlord.name, ...landlord.lines].filter((line) => trimmed(line) !== '');
  return [{ type: 'party', label: receiptTexts[locale].landlord, lines }];
}

function column(label: string, align: 'left' | 'right', width: number): DocumentColumn {
  return { label, align, width };
}

function footerText(locale: DocumentLocale, appLabel: string, generatedOn: string): string {
  return fill(receiptTexts[locale].footer, { product: appLabel, date: formatLongDate(locale, generatedOn) }, locale);
}

function fail(code: string): never {
  throw new DocumentBuildError(code);
}

// ---------------------------------------------------------------------------
// The payment receipt.

export function buildPaymentReceiptModel(input: PaymentReceiptInput): DocumentModel {
  const locale = documentLocale(input.locale);
  const t = receiptTexts[locale];
  const { payment } = input;
  const currency = payment.currency;
  const show = (amountMinor: number) => documentMoney(locale, amountMinor, currency);

  if (!payment.receiptNumber) fail('RECEIPT_NUMBER_MISSING');
  if (!(payment.amountMinor > 0)) fail('INVALID_AMOUNT');
  if (payment.prepaymentMinor < 0) fail('INVALID_PREPAYMENT');

  const byId = new Map(input.charges.map((charge) => [charge.id, charge]));
  const seen = new Set<string>();
  const rows: string[][] = [];
  let allocated = 0;
  for (const allocation of input.allocations) {
    if (!(allocation.amountMinor > 0)) fail('INVALID_ALLOCATION');
    if (seen.has(allocation.chargeId)) fail('DUPLICATE_ALLOCATION');
    seen.add(allocation.chargeId);
    const charge = byId.get(allocation.chargeId);
    if (!charge) fail('UNKNOWN_CHARGE');
    if (charge.currency !== currency) fail('CURRENCY_MISMATCH');
    if (allocation.amountMinor > charge.amountMinor) fail('OVER_ALLOCATION');
    rows.push([
      charge.description,
      chargeCategoryLabel(locale, charge.category),
      chargePeriodText(locale, charge),
      show(allocation.amountMinor),
    ]);
    allocated += allocation.amountMinor;
  }
  if (allocated + payment.prepaymentMinor !== payment.amountMinor) fail('ALLOCATIONS_MISMATCH');
  if (payment.prepaymentMinor > 0) {
    rows.push([t.prepayment, '', input.allocations.length === 0 ? t.noAllocation : '', show(payment.prepaymentMinor)]);
  }
  const reversed = payment.status === 'reversed';
  if (reversed && !payment.reversal) fail('REVERSAL_MISSING');
  const role = input.role || 'owner';
  const landlord = requireLandlord(role, input.landlord);

  const items: MetaItem[] = [
    { label: t.receivedOn, value: formatLongDate(locale, payment.receivedOn) },
    { label: t.method, value: paymentMethodLabel(locale, payment.method) },
  ];
  if (payment.reference) items.push({ label: t.reference, value: payment.reference });
  const contract = input.lease?.contractReference;
  if (contract) items.push({ label: t.lease, value: contract });

  const sections: DocumentSection[] = [
    { type: 'party', label: t.receivedFrom, lines: tenantLines(input.tenant) },
    { type: 'party', label: t.premises, lines: premisesLines(input.property, input.unit, locale) },
    ...landlordSection(locale, landlord),
    { type: 'meta', items },
    {
      type: 'table',
      table: {
        columns: [column(t.charge, 'left', 34), column(t.nature, 'left', 16), column(t.period, 'left', 30), column(t.allocated, 'right', 20)],
        rows,
        totalRow: [t.total, '', '', show(payment.amountMinor)],
      },
    },
    {
      type: 'amount',
      label: t.amountReceived,
      value: show(payment.amountMinor),
      words: `${t.amountInWords} : ${amountInWords(payment.amountMinor, currency, locale)}`,
    },
  ];
  if (reversed && payment.reversal) {
    sections.push({
      type: 'paragraph',
      text: fill(t.reversedText, { date: formatLongDate(locale, payment.reversal.occurredOn), reason: payment.reversal.reason }, locale),
      emphasis: true,
    });
  }
  sections.push({ type: 'note', text: t.receiptNote });
  sections.push({ type: 'signature', label: signatureLabel(locale, role, input.organization) });

  return {
    kind: 'payment_receipt',
    locale,
    paper: input.paper,
    title: t.receiptTitle,
    number: payment.receiptNumber,
    numberLabel: t.numberLabel,
    issuedOn: input.generatedOn,
    issuedOnLabel: t.issuedOn,
    issuer: issuerFromOrganization(input.organization),
    sections,
    watermark: reversed ? t.reversed : null,
    footer: footerText(locale, input.appLabel, input.generatedOn),
    verification: { amountMinor: payment.amountMinor, currency },
  };
}

// ---------------------------------------------------------------------------
// The rent receipt.

const receiptNumberOrder = new Intl.Collator('en', { numeric: true });

export function buildRentReceiptModel(input: RentReceiptInput): DocumentModel {
  const locale = documentLocale(input.locale);
  const t = receiptTexts[locale];
  const { charge } = input;
  const show = (amountMinor: number) => documentMoney(locale, amountMinor, charge.currency);

  if (charge.category !== 'rent') fail('NOT_A_RENT_CHARGE');
  if (charge.status !== 'paid') fail('RENT_NOT_SETTLED');
  if (!charge.periodStart || !charge.periodEnd) fail('PERIOD_MISSING');
  if (input.settlements.length === 0) fail('SETTLEMENTS_MISSING');
  let settled = 0;
  for (const settlement of input.settlements) {
    if (!(settlement.amountMinor > 0)) fail('INVALID_SETTLEMENT');
    settled += settlement.amountMinor;
  }
  if (settled !== charge.amountMinor) fail('SETTLEMENTS_MISMATCH');

  const start = formatLongDate(locale, charge.periodStart);
  const end = formatLongDate(locale, charge.periodEnd);
  const words = amountInWords(charge.amountMinor, charge.currency, locale);
  const role = input.role || 'owner';
  const landlord = requireLandlord(role, input.landlord);

  const values = {
    organization: trimmed(input.organization.name),
    tenant: tenantFullName(input.tenant),
    amount: show(charge.amountMinor),
    words: words.charAt(0).toLowerCase() + words.slice(1),
    start,
    end,
    landlord: trimmed(landlord?.name),
  };
  const text = role === 'manager' ? t.rentTextManager : role === 'owner_company' ? t.rentTextCompany : t.rentText;

  const items: MetaItem[] = [{ label: t.period, value: periodRange(locale, charge.periodStart, charge.periodEnd) }];
  const contract = input.lease?.contractReference;
  if (contract) items.push({ label: t.lease, value: contract });

  // Earliest first; a day's settlements in the order of their receipt numbers (digits compared as numbers).
  const rows = [...input.settlements]
    .sort((a, b) =>
      a.receivedOn < b.receivedOn ? -1 : a.receivedOn > b.receivedOn ? 1 : receiptNumberOrder.compare(a.receiptNumber, b.receiptNumber),
    )
    .map((s) => [s.receiptNumber, formatLongDate(locale, s.receivedOn), paymentMethodLabel(locale, s.method), show(s.amountMinor)]);

  const sections: DocumentSection[] = [
    { type: 'party', label: t.tenant, lines: tenantLines(input.tenant) },
    { type: 'party', label: t.premises, lines: premisesLines(input.property, input.unit, locale) },
    ...landlordSection(locale, landlord),
    { type: 'meta', items },
    { type: 'amount', label: t.rentAmount, value: show(charge.amountMinor), words },
    { type: 'paragraph', text: fill(text, values, locale), emphasis: false },
    {
      type: 'table',
      table: {
        columns: [column(t.receiptRef, 'left', 28), column(t.dateCol, 'left', 30), column(t.method, 'left', 22), column(t.amountCol, 'right', 20)],
        rows,
        totalRow: [t.paidBy, '', '', show(charge.amountMinor)],
      },
    },
    { type: 'note', text: t.rentNote },
    { type: 'signature', label: signatureLabel(locale, role, input.organization) },
  ];

  return {
    kind: 'rent_receipt',
    locale,
    paper: input.paper,
    title: t.rentReceiptTitle,
    number: null,
    numberLabel: t.numberLabel,
    issuedOn: input.generatedOn,
    issuedOnLabel: t.issuedOn,
    issuer: issuerFromOrganization(input.organization),
    sections,
    watermark: null,
    footer: footerText(locale, input.appLabel, input.generatedOn),
    verification: { amountMinor: charge.amountMinor, currency: charge.currency },
  };
}

// ---------------------------------------------------------------------------
// File names.

const FILE_PREFIXES: { readonly [kind: string]: { readonly [L in DocumentLocale]: string } } = {
  payment_receipt: { fr: 'recu', en: 'receipt' },
  cash_point: { fr: 'point-de-caisse', en: 'cash-report' },
  owner_statement: { fr: 'compte-rendu-de-gestion', en: 'management-statement' },
};

/** The proposed file name of a model's PDF: "recu-REC-2026-000042.pdf", "quittance-2026-03.pdf". */
export function documentFileName(model: Pick<DocumentModel, 'kind' | 'locale' | 'number' | 'issuedOn'>, key?: string | null): string {
  const locale = documentLocale(model.locale);
  const prefixes = Object.prototype.hasOwnProperty.call(FILE_PREFIXES, model.kind)
    ? FILE_PREFIXES[model.kind]!
    : { fr: 'quittance', en: 'rent-receipt' };
  const chosen = key === undefined ? model.number : key;
  const text = chosen ?? model.issuedOn;
  return `${prefixes[locale]}-${text.replace(/[^A-Za-z0-9-]+/g, '-')}.pdf`;
}
