// An owner statement leaving the application: the statement as PDF and CSV, and the fee report of
// a period over every owner. The figures come from `assembleOwnerStatement`; this file only lays
// them out and asks where to save them.

import { assembleOwnerStatement, type StatementJournalLine } from '../../vodedud-core/accounting/ownerStatement';
import { buildCsv } from '../../vodedud-core/csv';
import { buildOwnerStatementModel } from '../../vodedud-core/documents/ownerStatement';
import { minorToDecimalText } from '../../vodedud-core/money';
import { fileNameSlug } from '../../vodedud-core/slug';
import { askSavePath } from '../controls/dialogs';
import { organizationDocumentFields, ownerLines } from '../documents/receiptFlows';
import { api } from '../lib/api';
import { formatPercent, translate } from '../lib/i18n';
import type { Organization } from '../lib/wire/organization';
import type { Owner, OwnerClosing, OwnerStatementData } from '../lib/wire/owners';
import { statementMovementKinds } from './model';

/** The statement data with the lines in the shape the statement arithmetic reads. */
export function assemble(data: OwnerStatementData): ReturnType<typeof assembleOwnerStatement> {
  return assembleOwnerStatement({ ...data, lines: data.lines as unknown as StatementJournalLine[] });
}

/** The closing in force of exactly the data's period in its currency, or null. */
export function findPeriodClosing(data: OwnerStatementData): OwnerClosing | null {
  return (
    data.closings.find(
      (c) =>
        c.cancelledAt === null &&
        c.currency === data.currency &&
        c.periodStart === data.periodStart &&
        c.periodEnd === data.periodEnd,
    ) ?? null
  );
}

/** Reference, rate and fee base of the latest mandate overlapping the period, joined by " · "; null without one. */
export function mandateSummary(data: OwnerStatementData, locale: string): string | null {
  const overlapping = data.mandates
    .filter((m) => m.startsOn <= data.periodEnd && (m.endsOn === null || m.endsOn >= data.periodStart))
    .sort((a, b) => (a.startsOn < b.startsOn ? 1 : a.startsOn > b.startsOn ? -1 : 0));
  const mandate = overlapping[0];
  if (!mandate) return null;
  const bp = mandate.feeBasisPoints;
  const decimals = bp % 100 === 0 ? 0 : bp % 10 === 0 ? 1 : 2;
  const parts = [
    (mandate.reference ?? '').trim(),
    formatPercent(locale, bp / 10000, decimals),
    translate(locale, 'mandates.base.' + mandate.feeBase),
  ];
  return parts.filter((p) => p !== '').join(' · ');
}

/** Lease id → "property · unit — tenant" (the unit left out when it bears the property's name). */
export function leaseLabelMap(data: OwnerStatementData): { [leaseId: string]: string } {
  const map: { [leaseId: string]: string } = {};
  for (const l of data.leases) {
    const place = l.unitLabel !== l.propertyName ? `${l.propertyName} · ${l.unitLabel}` : l.propertyName;
    map[l.leaseId] = `${place} — ${l.tenantName}`;
  }
  return map;
}

function propertyNames(data: OwnerStatementData): { [id: string]: string } {
  const names: { [id: string]: string } = {};
  for (const [id, name] of data.properties) names[id] = name;
  return names;
}

function own(map: { [key: string]: string }, key: string | null | undefined): string | undefined {
  return key !== null && key !== undefined && Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;
}

/** The statement as CSV: cash, proposed fees per property, figures per lease, movement details. */
export function statementCsv(locale: string, data: OwnerStatementData): string {
  const t = (key: string) => translate(locale, key);
  const { fees, statement } = assemble(data);
  const currency = data.currency;
  const amount = (minor: number) => minorToDecimalText(minor, currency);
  const names = propertyNames(data);
  const leases = leaseLabelMap(data);
  const rows: string[][] = [];
  const push = (section: string, date: string, label: string, propertyId: string | null, minor: number) =>
    rows.push([section, date, label, own(names, propertyId) ?? '', amount(minor), currency]);

  const title = t('statement.title');
  push(title, '', t('statement.opening'), null, statement.openingCashMinor);
  for (const kind of statementMovementKinds) push(title, '', t('statement.' + kind), null, statement.movements[kind]);
  push(title, '', t('statement.closing'), null, statement.closingCashMinor);
  push(title, '', t('statement.depositsHeld'), null, statement.depositsHeldEndMinor);
  if (statement.advancesHeldEndMinor !== 0) push(title, '', t('statement.advancesHeld'), null, statement.advancesHeldEndMinor);
  push(title, '', t('statement.available'), null, statement.availableMinor);
  if (!findPeriodClosing(data)) {
    push(title, '', t('statement.availableAfterFees'), null, statement.availableMinor - fees.totals.feeTtcMinor);
  }
  const feesSection = t('statement.proposedFees');
  for (const p of fees.properties) {
    push(feesSection, '', t('statement.base'), p.propertyId, p.baseMinor);
    push(feesSection, '', t('statement.feeHt'), p.propertyId, p.feeHtMinor);
    push(feesSection, '', t('statement.vat'), p.propertyId, p.vatMinor);
    push(feesSection, '', t('statement.feeTtc'), p.propertyId, p.feeTtcMinor);
  }
  const leasesSection = t('statement.leases');
  for (const l of statement.leases) {
    const label = own(leases, l.leaseId) ?? l.leaseId;
    push(leasesSection, '', `${label} — ${t('statement.called')}`, l.propertyId, l.calledMinor);
    push(leasesSection, '', `${label} — ${t('statement.collected')}`, l.propertyId, l.collectedMinor);
    push(leasesSection, '', `${label} — ${t('statement.depositsCollected')}`, l.propertyId, l.depositsCollectedMinor);
    push(leasesSection, '', `${label} — ${t('statement.outstanding')}`, l.propertyId, l.outstandingEndMinor);
  }
  const movementsSection = t('statement.movements');
  for (const d of statement.details) {
    push(movementsSection, d.date, `${t('statement.' + d.kind)} — ${d.description}`, d.propertyId, d.amountMinor);
  }
  const header = ['csv.section', 'csv.date', 'csv.label', 'csv.property', 'csv.amount', 'csv.currency'].map(t);
  return buildCsv(header, rows);
}

/** The fee report: one row per owner, currency and property of the fees. */
export function feeReportCsv(locale: string, periodLabel: string, list: readonly OwnerStatementData[]): string {
  const t = (key: string) => translate(locale, key);
  const rows: string[][] = [];
  for (const data of list) {
    const { fees } = assemble(data);
    const names = propertyNames(data);
    const summary = mandateSummary(data, locale) ?? '';
    const closed = t(findPeriodClosing(data) ? 'common.yes' : 'common.no');
    const amount = (minor: number) => minorToDecimalText(minor, data.currency);
    for (const p of fees.properties) {
      rows.push([
        data.owner.displayName, summary, periodLabel, own(names, p.propertyId) ?? p.propertyId, data.currency,
        amount(p.baseMinor), amount(p.feeHtMinor), amount(p.vatMinor), amount(p.feeTtcMinor), closed,
      ]);
    }
  }
  const header = [
    'csv.owner', 'csv.mandate', 'csv.period', 'csv.property', 'csv.currency', 'csv.base', 'csv.feeHt', 'csv.vat', 'csv.feeTtc', 'csv.closed',
  ].map(t);
  return buildCsv(header, rows);
}

/** The proposed name of the statement's files: compte-rendu-<owner>-<period>.<extension>. */
export function statementFileName(locale: string, ownerName: string, periodLabel: string, extension: string): string {
  return `${translate(locale, 'statement.fileName')}-${fileNameSlug(ownerName)}-${fileNameSlug(periodLabel)}.${extension}`;
}

export function feeReportFileName(locale: string, periodLabel: string): string {
  return `${translate(locale, 'fees.stateFileName')}-${fileNameSlug(periodLabel)}.csv`;
}

/** Saves the statement CSV; the path written, or null when the dialog was cancelled. */
export async function exportStatementCsv(locale: string, data: OwnerStatementData, periodLabel: string): Promise<string | null> {
  const path = await askSavePath(statementFileName(locale, data.owner.displayName, periodLabel, 'csv'), 'CSV', 'csv');
  if (!path) return null;
  await api.writeTextFile(path, statementCsv(locale, data));
  return path;
}

export interface StatementPdfContext {
  readonly organization: Organization;
  readonly locale: string;
  readonly today: string;
  readonly appVersion: string;
  readonly periodLabel: string;
}

/** Saves the statement as a PDF; the path written, or null when the dialog was cancelled. */
export async function exportStatementPdf(data: OwnerStatementData, context: StatementPdfContext): Promise<string | null> {
  const { fees, statement } = assemble(data);
  const closing = findPeriodClosing(data);
  const owner: Owner = data.owner;
  const model = buildOwnerStatementModel({
    locale: context.locale,
    paper: context.organization.paperSize,
    organization: organizationDocumentFields(context.organization),
    generatedOn: context.today,
    appLabel: `Quillmere ${context.appVersion}`,
    owner: { name: owner.displayName, lines: ownerLines(owner) },
    currency: data.currency,
    period: { start: data.periodStart, end: data.periodEnd },
    mandate: mandateSummary(data, context.locale),
    closedOn: closing ? closing.closedAt.slice(0, 10) : null,
    statement,
    fees,
    propertyNames: propertyNames(data),
    leaseLabels: leaseLabelMap(data),
  });
  const path = await askSavePath(statementFileName(context.locale, owner.displayName, context.periodLabel, 'pdf'), 'PDF', 'pdf');
  if (!path) return null;
  return api.exportOwnerStatementPdf(model, path);
}

export interface FeeReportPeriod {
  readonly start: string;
  readonly end: string;
  readonly label: string;
}

/**
 * Loads the statement data of every owner in each of its currencies, one after the other, then
 * asks where to save the fee report. A failed load stops everything before the dialog.
 */
export async function exportFeeReport(
  locale: string,
  period: FeeReportPeriod,
  owners: readonly Owner[],
  currenciesOf: (owner: Owner) => readonly string[],
): Promise<string | null> {
  const list: OwnerStatementData[] = [];
  for (const owner of owners) {
    for (const currency of currenciesOf(owner)) {
      list.push(await api.ownerStatementData(owner.id, currency, period.start, period.end));
    }
  }
  const path = await askSavePath(feeReportFileName(locale, period.label), 'CSV', 'csv');
  if (!path) return null;
  await api.writeTextFile(path, feeReportCsv(locale, period.label, list));
  return path;
}
