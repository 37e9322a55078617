// The cash point report: the treasury of one calendar day, per currency.
// A receipt counts on the day it was received, even if reversed since; a
// reversal counts on the day it is made; an expense counts on the day it is
// paid. So the reports of several days add up to the cash movement of the
// period. Expenses incurred but not paid that day and charges falling due that
// day are reported beside the net, never in it.

import { buildCsv } from '../../vodedud-core/csv';
import { isIsoDate, parseIsoDate } from '../../vodedud-core/dates';
import { addMinor, minorToDecimalText } from '../../vodedud-core/money';
import { fileNameSlug } from '../../vodedud-core/slug';
import {
  formatLongDate,
  issuerFromOrganization,
  monthNames,
  paymentMethodLabel,
  type DocumentColumn,
  type DocumentModel,
  type DocumentOrganization,
  type DocumentSection,
} from '../../vodedud-core/documents';
import { asLocale } from '../lib/types';
import { formatDate, formatMoney, translate, type Language } from '../lib/i18n';
import type { DayCharge, DayExpense, DayOperations, DayReceipt, DayReversal } from '../lib/wire/daybook';

/** Payment methods in the order the reports list them. */
export const CASH_POINT_METHODS = ['cash', 'mobile_money', 'bank_transfer', 'cheque', 'card', 'other'] as const;

export interface CashPointMethodTotal {
  readonly method: string;
  readonly amountMinor: number;
  readonly count: number;
}

export interface CashPointTotals {
  readonly currency: string;
  readonly receiptsMinor: number;
  readonly receiptsCount: number;
  readonly byMethod: readonly CashPointMethodTotal[];
  readonly laterReversedMinor: number;
  readonly reversalsMinor: number;
  readonly reversalsCount: number;
  readonly expensesPaidMinor: number;
  readonly expensesPaidCount: number;
  readonly expensesIncurredMinor: number;
  readonly expensesIncurredCount: number;
  readonly netMinor: number;
  readonly chargesDueMinor: number;
  readonly chargesDueCount: number;
}

/** An exact sum of minor amounts; a total beyond the exact integer range is refused, never rounded. */
const plus = (a: number, b: number): number => addMinor(a, b, 'AMOUNT_OUT_OF_RANGE');

/** True when the date is the report date (an absent or malformed date never is). */
function onDay(date: string | null | undefined, day: string): boolean {
  return typeof date === 'string' && date === day && isIsoDate(day);
}

function openAmount(charge: DayCharge): number {
  return charge.amountMinor - charge.amountPaidMinor;
}

function methodRank(method: string): number {
  const rank = (CASH_POINT_METHODS as readonly string[]).indexOf(method);
  return rank === -1 ? CASH_POINT_METHODS.length : rank;
}

type Tally = { -readonly [K in keyof CashPointTotals]: CashPointTotals[K] } & {
  methods: Map<string, { amountMinor: number; count: number }>;
};

/** The operations that count on the day, each kind in the order the day lists them. */
interface CountedOperations {
  readonly receipts: readonly DayReceipt[];
  readonly reversals: readonly DayReversal[];
  readonly expensesPaid: readonly DayExpense[];
  /** Expenses incurred that day and not paid that day. */
  readonly expensesIncurred: readonly DayExpense[];
  /** Charges falling due that day with an amount still open. */
  readonly chargesDue: readonly DayCharge[];
}

/**
 * What counts on the day: receipts received that day, reversals made that day,
 * expenses paid that day, expenses incurred that day and not paid that day,
 * and charges due that day with an open amount above 0.
 */
function countedOperations(operations: DayOperations, day: string): CountedOperations {
  return {
    receipts: operations.receipts.filter((r) => onDay(r.receivedOn, day)),
    reversals: operations.reversals.filter((v) => onDay(v.occurredOn, day)),
    expensesPaid: operations.expenses.filter((e) => onDay(e.paidOn, day)),
    expensesIncurred: operations.expenses.filter((e) => !onDay(e.paidOn, day) && onDay(e.incurredOn, day)),
    chargesDue: operations.charges.filter((c) => onDay(c.dueDate, day) && openAmount(c) > 0),
  };
}

/** The totals of the day per currency, sorted by currency code. */
export function cashPointTotals(date: string, operations: DayOperations): CashPointTotals[] {
  return totalsOf(countedOperations(operations, date));
}

function totalsOf(counted: CountedOperations): CashPointTotals[] {
  const tallies = new Map<string, Tally>();
  const tally = (currency: string): Tally => {
    let t = tallies.get(currency);
    if (!t) {
      t = {
        currency,
        receiptsMinor: 0,
        receiptsCount: 0,
        byMethod: [],
        laterReversedMinor: 0,
        reversalsMinor: 0,
        reversalsCount: 0,
        expensesPaidMinor: 0,
        expensesPaidCount: 0,
        expensesIncurredMinor: 0,
        expensesIncurredCount: 0,
        netMinor: 0,
        chargesDueMinor: 0,
        chargesDueCount: 0,
        methods: new Map(),
      };
      tallies.set(currency, t);
    }
    return t;
  };

  for (const receipt of counted.receipts) {
    const t = tally(receipt.currency);
    t.receiptsMinor = plus(t.receiptsMinor, receipt.amountMinor);
    t.receiptsCount += 1;
    if (receipt.reversedOn) t.laterReversedMinor = plus(t.laterReversedMinor, receipt.amountMinor);
    const entry = t.methods.get(receipt.method) ?? { amountMinor: 0, count: 0 };
    t.methods.set(receipt.method, { amountMinor: plus(entry.amountMinor, receipt.amountMinor), count: entry.count + 1 });
  }
  for (const reversal of counted.reversals) {
    const t = tally(reversal.currency);
    t.reversalsMinor = plus(t.reversalsMinor, reversal.amountMinor);
    t.reversalsCount += 1;
  }
  for (const expense of counted.expensesPaid) {
    const t = tally(expense.currency);
    t.expensesPaidMinor = plus(t.expensesPaidMinor, expense.amountMinor);
    t.expensesPaidCount += 1;
  }
  for (const expense of counted.expensesIncurred) {
    const t = tally(expense.currency);
    t.expensesIncurredMinor = plus(t.expensesIncurredMinor, expense.amountMinor);
    t.expensesIncurredCount += 1;
  }
  for (const charge of counted.chargesDue) {
    const t = tally(charge.currency);
    t.chargesDueMinor = plus(t.chargesDueMinor, openAmount(charge));
    t.chargesDueCount += 1;
  }

  return [...tallies.values()]
    .sort((a, b) => (a.currency < b.currency ? -1 : a.currency > b.currency ? 1 : 0))
    .map(({ methods, ...t }) => ({
      ...t,
      // Known methods in their fixed order; any other after them, as first met.
      byMethod: [...methods.entries()]
        .map(([method, entry], seen) => ({ method, ...entry, seen }))
        .sort((a, b) => methodRank(a.method) - methodRank(b.method) || a.seen - b.seen)
        .map(({ method, amountMinor, count }) => ({ method, amountMinor, count })),
      netMinor: plus(plus(t.receiptsMinor, -t.reversalsMinor), -t.expensesPaidMinor),
    }));
}

/**
 * An amount as a spreadsheet reads it: the currency's decimals, no grouping,
 * no symbol, a decimal comma in French, and an ASCII "-" for a negative value.
 */
export function plainAmount(locale: Language | string, amountMinor: number, currency: string): string {
  return minorToDecimalText(amountMinor, currency, asLocale(locale) === 'en' ? '.' : ',');
}

/** Non-empty parts (after trimming) joined by " · ". */
function joined(...parts: (string | null | undefined)[]): string {
  return parts
    .map((part) => (part ?? '').trim())
    .filter((part) => part !== '')
    .join(' · ');
}

/** The property, then the unit when it has a label of its own. */
function premises(propertyName: string, unitLabel: string | null | undefined): string {
  const unit = (unitLabel ?? '').trim();
  return unit !== '' && unit !== propertyName.trim() ? joined(propertyName, unit) : propertyName;
}

function methodText(language: Language, method: string | null | undefined): string {
  return method ? translate(language, 'method.' + method) : '';
}

/** The first of the texts that is not empty, else the empty text. */
function firstText(...texts: (string | null | undefined)[]): string {
  return texts.find((text) => typeof text === 'string' && text !== '') ?? '';
}

function withReason(text: string, reason: string | null | undefined): string {
  const r = (reason ?? '').trim();
  return r === '' ? text : `${text} — ${r}`;
}

/** The day's CSV: one row per operation that counts, then the net of each currency. */
export function cashPointCsv(locale: Language | string, operations: DayOperations): string {
  const language = asLocale(locale);
  const t = (key: string, params?: { [name: string]: unknown }) => translate(language, key, params);
  const day = operations.date;
  const counted = countedOperations(operations, day);
  const shownDay = formatDate(language, day);
  const amount = (minor: number, currency: string) => plainAmount(language, minor, currency);
  const rows: string[][] = [];
  const row = (
    kind: string,
    reference: string,
    party: string,
    property: string,
    method: string,
    value: string,
    currency: string,
    note: string,
  ) => rows.push([shownDay, t(kind), reference, party, property, method, value, currency, note]);

  for (const r of counted.receipts) {
    row(
      'cashPoint.kind.receipt',
      firstText(r.receiptNumber, r.reference),
      r.tenantName ?? '',
      premises(r.propertyName, r.unitLabel),
      methodText(language, r.method),
      amount(r.amountMinor, r.currency),
      r.currency,
      r.reversedOn ? t('cashPoint.laterReversed', { date: formatDate(language, r.reversedOn) }) : '',
    );
  }
  for (const v of counted.reversals) {
    row(
      'cashPoint.kind.reversal',
      v.receiptNumber ?? '',
      v.tenantName ?? '',
      v.propertyName,
      methodText(language, v.method),
      amount(-v.amountMinor, v.currency),
      v.currency,
      withReason(t('cashPoint.ofPayment', { date: formatDate(language, v.receivedOn) }), v.reason),
    );
  }
  for (const e of counted.expensesPaid) {
    row(
      'cashPoint.kind.expense',
      e.description,
      e.vendor ?? '',
      e.propertyName,
      methodText(language, e.paidWith),
      amount(-e.amountMinor, e.currency),
      e.currency,
      '',
    );
  }
  for (const e of counted.expensesIncurred) {
    row('cashPoint.kind.incurred', e.description, e.vendor ?? '', e.propertyName, '', amount(-e.amountMinor, e.currency), e.currency, '');
  }
  for (const c of counted.chargesDue) {
    row(
      'cashPoint.kind.due',
      c.description,
      c.tenantName ?? '',
      premises(c.propertyName, c.unitLabel),
      '',
      amount(openAmount(c), c.currency),
      c.currency,
      '',
    );
  }
  for (const total of totalsOf(counted)) {
    row('cashPoint.kind.net', '', '', '', '', amount(total.netMinor, total.currency), total.currency, t('cashPoint.netHint'));
  }

  const header = [
    'Date',
    ...[
      'cashPoint.col.kind',
      'cashPoint.col.reference',
      'cashPoint.col.party',
      'cashPoint.col.property',
      'cashPoint.col.method',
      'cashPoint.col.amount',
      'cashPoint.col.currency',
      'cashPoint.col.note',
    ].map((key) => t(key)),
  ];
  return buildCsv(header, rows);
}

/** "-" and the owner's name as a file name part, or nothing without an owner. */
function ownerSuffix(ownerName: string | null | undefined): string {
  return ownerName && ownerName.trim() !== '' ? '-' + fileNameSlug(ownerName) : '';
}

/** The default CSV file name: "point-de-caisse[-owner]-2024-05-03.csv". */
export function cashPointCsvFileName(locale: Language | string, date: string, ownerName?: string | null): string {
  return `${translate(asLocale(locale), 'cashPoint.csvName')}${ownerSuffix(ownerName)}-${date}.csv`;
}

/** The default PDF file name: "point-de-caisse-2024-05-03[-owner].pdf". */
export function cashPointPdfFileName(locale: Language | string, date: string, ownerName?: string | null): string {
  const name = translate(asLocale(locale), 'cashPoint.csvName');
  return `${name}-${date.replace(/[^A-Za-z0-9-]/g, '-')}${ownerSuffix(ownerName)}.pdf`;
}

// ---------------------------------------------------------------------------
// The printed document.

export const documentMonthNames = monthNames;

/** "1er mai 2024", "2 mai 2024", "1 May 2024"; a text that is no civil date is returned as it is. */
export function longDate(locale: Language | string, date: string): string {
  return isIsoDate(date) ? formatLongDate(asLocale(locale), date) : date;
}

/** The name of a payment method on a document; an unknown method is shown as it is, none as empty. */
export function documentMethodName(locale: Language | string, method: string | null | undefined): string {
  return paymentMethodLabel(asLocale(locale), method);
}

const documentTexts = {
  fr: {
    title: 'Point de caisse',
    issuedOnLabel: 'Édité le',
    day: 'Journée du',
    organization: 'Organisation',
    owner: 'Propriétaire',
    noOperation: 'Aucune opération ce jour-là.',
    currency: 'Devise',
    method: 'Moyen',
    count: 'Nombre',
    amount: 'Montant',
    total: 'Total',
    receipt: 'Reçu',
    tenantProperty: 'Locataire · bien',
    reversedOn: 'contre-passé le ',
    reversals: 'Contre-passations du jour',
    expensesPaid: 'Dépenses réglées ce jour',
    expense: 'Dépense',
    vendorProperty: 'Fournisseur · bien',
    net: 'Solde net du jour',
    wordsReceipts: 'Encaissements ',
    wordsReversals: ' − contre-passations ',
    wordsExpenses: ' − dépenses réglées ',
    incurred: 'Dépenses engagées ce jour, non réglées ce jour (résultat, hors trésorerie) : ',
    chargesDue: 'Échéances arrivant à terme ce jour : ',
    outstanding: ' restant dû',
    rule:
      'Un encaissement compte le jour de sa réception, même contre-passé depuis ; la contre-passation compte le jour où elle est faite. Une dépense compte le jour de son règlement. Solde net = encaissements − contre-passations − dépenses réglées.',
    generatedBy: 'Document généré par ',
    generatedOn: ' le ',
    generatedEnd: ' — données locales, sans connexion.',
  },
  en: {
    title: 'Daily cash report',
    issuedOnLabel: 'Issued on',
    day: 'Day',
    organization: 'Organization',
    owner: 'Owner',
    noOperation: 'No operation on that day.',
    currency: 'Currency',
    method: 'Method',
    count: 'Count',
    amount: 'Amount',
    total: 'Total',
    receipt: 'Receipt',
    tenantProperty: 'Tenant · property',
    reversedOn: 'reversed on ',
    reversals: 'Reversals of the day',
    expensesPaid: 'Expenses paid this day',
    expense: 'Expense',
    vendorProperty: 'Vendor · property',
    net: 'Net balance of the day',
    wordsReceipts: 'Receipts ',
    wordsReversals: ' − reversals ',
    wordsExpenses: ' − expenses paid ',
    incurred: 'Expenses incurred this day, not paid this day (result, not cash): ',
    chargesDue: 'Charges falling due this day: ',
    outstanding: ' outstanding',
    rule:
      'A receipt counts on the day it was received, even if reversed since; the reversal counts on the day it is made. An expense counts on the day it is paid. Net balance = receipts − reversals − expenses paid.',
    generatedBy: 'Document generated by ',
    generatedOn: ' on ',
    generatedEnd: ' — local data, no connection.',
  },
} as const;

export type { DocumentSection } from '../../vodedud-core/documents';

/** The cash point document. */
export type CashPointDocument = DocumentModel & { kind: 'cash_point'; number: null; watermark: null };

/** The organization's details printed in the header (as its record carries them). */
export interface CashPointOrganization {
  readonly name?: unknown;
  readonly legalForm?: unknown;
  readonly addressLine1?: unknown;
  readonly addressLine2?: unknown;
  readonly phone?: unknown;
  readonly email?: unknown;
  readonly registrationId?: unknown;
}

export interface CashPointDocumentReceipt {
  readonly currency: string;
  readonly amountMinor: number;
  /** Tenant, property and unit joined by " · ". */
  readonly label: string;
  /** The receipt number, else the payment reference. */
  readonly reference: string | null;
  readonly method: string | null;
  readonly reversedOn: string | null;
}

export interface CashPointDocumentReversal {
  readonly currency: string;
  readonly amountMinor: number;
  /** Tenant and property joined by " · ", then " — " and the reason. */
  readonly label: string;
  /** The receipt number of the reversed payment. */
  readonly reference: string | null;
}

export interface CashPointDocumentExpense {
  readonly currency: string;
  readonly amountMinor: number;
  /** Vendor and property joined by " · ". */
  readonly label: string;
  /** The description. */
  readonly reference: string;
}

export interface CashPointModelInput {
  readonly locale: Language | string;
  /** The organization's paper size. */
  readonly paper: string;
  readonly organization: CashPointOrganization;
  readonly date: string;
  readonly totals: readonly CashPointTotals[];
  readonly receipts: readonly CashPointDocumentReceipt[];
  readonly reversals: readonly CashPointDocumentReversal[];
  /** Only the expenses paid that day. */
  readonly expenses: readonly CashPointDocumentExpense[];
  readonly today: string;
  /** "Quillmere" and the version (see `applicationLabel`). */
  readonly appLabel: string;
  /** The owner's name when an owner filter is active. */
  readonly ownerName?: string | null;
}

export function applicationLabel(version: string): string {
  return `Quillmere ${version}`;
}

/** The lines of the day's operations as the document lists them: those that count on that day. */
export function cashPointDocumentItems(operations: DayOperations): {
  receipts: CashPointDocumentReceipt[];
  reversals: CashPointDocumentReversal[];
  expenses: CashPointDocumentExpense[];
} {
  const counted = countedOperations(operations, operations.date);
  return {
    receipts: counted.receipts.map((r) => ({
      currency: r.currency,
      amountMinor: r.amountMinor,
      label: joined(r.tenantName, premises(r.propertyName, r.unitLabel)),
      reference: firstText(r.receiptNumber, r.reference) || null,
      method: r.method,
      reversedOn: r.reversedOn,
    })),
    reversals: counted.reversals.map((v) => ({
      currency: v.currency,
      amountMinor: v.amountMinor,
      label: withReason(joined(v.tenantName, v.propertyName), v.reason),
      reference: v.receiptNumber,
    })),
    expenses: counted.expensesPaid.map((e) => ({
      currency: e.currency,
      amountMinor: e.amountMinor,
      label: joined(e.vendor, e.propertyName),
      reference: e.description,
    })),
  };
}

/** Name and lines of the issuer: legal form, the two address lines, phone and e-mail together, registration id. */
export function cashPointIssuer(organization: CashPointOrganization): { name: string; lines: string[] } {
  const text = (value: unknown) => (typeof value === 'string' ? value : null);
  const fields: DocumentOrganization = {
    name: text(organization.name) ?? '',
    legalForm: text(organization.legalForm),
    addressLine1: text(organization.addressLine1),
    addressLine2: text(organization.addressLine2),
    phone: text(organization.phone),
    email: text(organization.email),
    registrationId: text(organization.registrationId),
  };
  return issuerFromOrganization(fields);
}

/** The printed model of the cash point report. */
export function buildCashPointModel(input: CashPointModelInput): CashPointDocument {
  const language = asLocale(input.locale);
  const x = documentTexts[language];
  const money = (amountMinor: number, currency: string) => formatMoney({ amountMinor, currency }, { locale: language });
  const long = (date: string) => longDate(language, date);
  const issuer = cashPointIssuer(input.organization);
  const ownerName = (input.ownerName ?? '').trim();

  const sections: DocumentSection[] = [];
  const items: { label: string; value: string }[] = [
    { label: x.day, value: long(input.date) },
    { label: x.organization, value: issuer.name },
  ];
  if (ownerName !== '') items.push({ label: x.owner, value: ownerName });
  sections.push({ type: 'meta', items });

  if (input.totals.length === 0) sections.push({ type: 'paragraph', text: x.noOperation, emphasis: false });

  const column = (label: string, align: 'left' | 'right', width: number): DocumentColumn => ({ label, align, width });
  const table = (columns: DocumentColumn[], rows: string[][], totalRow: string[] | null = null): DocumentSection => ({
    type: 'table',
    table: { columns, rows, totalRow },
  });

  for (const total of input.totals) {
    const code = total.currency;
    sections.push({ type: 'paragraph', text: `${x.currency} : ${code}`, emphasis: true });

    if (total.byMethod.length > 0) {
      sections.push(
        table(
          [column(x.method, 'left', 50), column(x.count, 'right', 20), column(x.amount, 'right', 30)],
          total.byMethod.map((m) => [documentMethodName(language, m.method), String(m.count), money(m.amountMinor, code)]),
          [x.total, String(total.receiptsCount), money(total.receiptsMinor, code)],
        ),
      );
    }

    const receipts = input.receipts.filter((r) => r.currency === code);
    if (receipts.length > 0) {
      sections.push(
        table(
          [
            column(x.receipt, 'left', 22),
            column(x.tenantProperty, 'left', 40),
            column(x.method, 'left', 18),
            column(x.amount, 'right', 20),
          ],
          receipts.map((r) => [
            r.reference || '—',
            r.reversedOn
              ? [r.label, `(${x.reversedOn}${long(r.reversedOn)})`].filter((part) => part !== '').join(' ')
              : r.label,
            documentMethodName(language, r.method),
            money(r.amountMinor, code),
          ]),
        ),
      );
    }

    if (total.reversalsCount !== 0) {
      sections.push({ type: 'paragraph', text: `${x.reversals} : ${money(total.reversalsMinor, code)}`, emphasis: false });
      const reversals = input.reversals.filter((v) => v.currency === code);
      if (reversals.length > 0) {
        sections.push(
          table(
            [column(x.receipt, 'left', 22), column(x.tenantProperty, 'left', 58), column(x.amount, 'right', 20)],
            reversals.map((v) => [v.reference || '—', v.label, money(v.amountMinor, code)]),
          ),
        );
      }
    }

    if (total.expensesPaidCount !== 0) {
      sections.push({
        type: 'paragraph',
        text: `${x.expensesPaid} : ${money(total.expensesPaidMinor, code)}`,
        emphasis: false,
      });
      const expenses = input.expenses.filter((e) => e.currency === code);
      if (expenses.length > 0) {
        sections.push(
          table(
            [column(x.expense, 'left', 22), column(x.vendorProperty, 'left', 58), column(x.amount, 'right', 20)],
            expenses.map((e) => [e.reference || '—', e.label, money(e.amountMinor, code)]),
          ),
        );
      }
    }

    sections.push({
      type: 'amount',
      label: `${x.net} (${code})`,
      value: money(total.netMinor, code),
      words:
        x.wordsReceipts +
        money(total.receiptsMinor, code) +
        x.wordsReversals +
        money(total.reversalsMinor, code) +
        x.wordsExpenses +
        money(total.expensesPaidMinor, code),
    });

    if (total.expensesIncurredCount !== 0) {
      sections.push({
        type: 'note',
        text: `${x.incurred}${money(total.expensesIncurredMinor, code)} (${total.expensesIncurredCount})`,
      });
    }
    if (total.chargesDueCount !== 0) {
      sections.push({
        type: 'note',
        text: `${x.chargesDue}${money(total.chargesDueMinor, code)}${x.outstanding} (${total.chargesDueCount})`,
      });
    }
  }

  sections.push({ type: 'note', text: x.rule });

  const first = input.totals[0];
  return {
    kind: 'cash_point',
    locale: language,
    paper: input.paper,
    title: x.title,
    number: null,
    numberLabel: '',
    issuedOn: input.today,
    issuedOnLabel: x.issuedOnLabel,
    issuer,
    sections,
    watermark: null,
    footer: `${x.generatedBy}${input.appLabel}${x.generatedOn}${long(input.today)}${x.generatedEnd}`,
    verification: first ? { amountMinor: first.netMinor, currency: first.currency } : { amountMinor: 0, currency: 'XXX' },
  };
}
