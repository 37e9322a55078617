// Financial statements computed from the journal lines: income statement, cash flow (direct
// method), balance sheet and trial balance, plus the rent roll, the aging of receivables and the
// occupancy of the units. Every statement is computed per currency and never adds amounts of
// two currencies; converting into the reporting currency is the consolidation's job.

import { InvalidMoneyError, addMinor } from '../money';
import { assertIsoDate, daysBetween } from '../dates';
import {
  chartOfAccounts,
  isTreasuryRole,
  roleTypeOf,
  roleTypes,
  treasuryRoles,
  type Account,
  type AccountRole,
  type AccountType,
  type AccountingStandard,
  type LocalizedText,
} from './charts';

/** One journal line joined with its entry and owner, as the journal listing answers it. */
export interface JournalRow {
  entryId: string;
  entryDate: string;
  propertyId: string | null;
  unitId: string | null;
  leaseId: string | null;
  currency: string;
  role: string;
  accountCode: string;
  debitMinor: number;
  creditMinor: number;
  sourceType: string;
  sourceId: string;
  description: string;
  memo: string | null;
  ownerId: string | null;
}

/** The part of a journal line the statements read. */
export interface StatementLine {
  entryId: string;
  entryDate: string;
  propertyId: string | null;
  unitId: string | null;
  currency: string;
  role: string;
  debitMinor: number;
  creditMinor: number;
  sourceType: string;
  description: string;
  ownerId: string | null;
}

/** Restricts the lines: a key that is absent (or null, or an empty owner or currency) keeps all. */
export interface StatementFilter {
  propertyId?: string | null;
  ownerId?: string | null;
  currency?: string | null;
}

/** Two civil dates, both inclusive. */
export interface StatementPeriod {
  start: string;
  end: string;
}

export interface AccountLine {
  role: AccountRole;
  code: string;
  name: LocalizedText;
  amountMinor: number;
}

export type CashFlowCategory = 'operating' | 'investing' | 'financing';

/** The cash-flow category of each journal source type. Nothing is investing. */
export const cashFlowCategories: Readonly<Record<string, CashFlowCategory>> = Object.freeze({
  charge: 'operating',
  charge_cancellation: 'operating',
  payment: 'operating',
  payment_reversal: 'operating',
  expense: 'operating',
  expense_payment: 'operating',
  deposit_return: 'operating',
  write_off: 'operating',
  adjustment: 'operating',
  expense_reversal: 'operating',
  opening_balance: 'financing',
  owner_contribution: 'financing',
  owner_drawing: 'financing',
  deposit_transfer: 'financing',
});

/** The category of a source type, or null for a source type outside the table. */
export function cashFlowCategoryOf(sourceType: string): CashFlowCategory | null {
  return Object.prototype.hasOwnProperty.call(cashFlowCategories, sourceType)
    ? cashFlowCategories[sourceType]!
    : null;
}

export interface IncomeStatement {
  currency: string;
  period: StatementPeriod;
  revenue: AccountLine[];
  operatingExpenses: AccountLine[];
  nonOperatingExpenses: AccountLine[];
  totalRevenueMinor: number;
  totalOperatingExpensesMinor: number;
  netOperatingIncomeMinor: number;
  totalNonOperatingExpensesMinor: number;
  netResultMinor: number;
}

export interface CashFlowItem {
  category: CashFlowCategory;
  sourceType: string;
  amountMinor: number;
}

export interface CashAccountBalance {
  role: AccountRole;
  openingMinor: number;
  closingMinor: number;
}

export interface CashFlowStatement {
  currency: string;
  period: StatementPeriod;
  openingCashMinor: number;
  inflows: CashFlowItem[];
  outflows: CashFlowItem[];
  netOperatingMinor: number;
  netInvestingMinor: number;
  netFinancingMinor: number;
  netChangeMinor: number;
  closingCashMinor: number;
  byAccount: CashAccountBalance[];
}

export interface BalanceSheet {
  currency: string;
  asOf: string;
  assets: AccountLine[];
  liabilities: AccountLine[];
  equity: AccountLine[];
  totalAssetsMinor: number;
  totalLiabilitiesMinor: number;
  totalEquityMinor: number;
  cumulativeResultMinor: number;
  balanced: boolean;
}

export interface TrialBalanceRow {
  role: string;
  code: string;
  name: LocalizedText;
  debitMinor: number;
  creditMinor: number;
  balanceMinor: number;
}

export interface TrialBalance {
  currency: string;
  rows: TrialBalanceRow[];
  totalDebitMinor: number;
  totalCreditMinor: number;
}

// ---------------------------------------------------------------------------
// Exact sums and checks

const add = (a: number, b: number): number => addMinor(a, b);

function sub(a: number, b: number): number {
  return add(a, -b);
}

function checkAmount(value: unknown): number {
  if (typeof value !== 'number' || !Number.isSafeInteger(value)) {
    throw new InvalidMoneyError('INVALID_MINOR_AMOUNT');
  }
  return value;
}

function checkLines(lines: readonly StatementLine[]): void {
  for (const line of lines) {
    assertIsoDate(line.entryDate);
    checkAmount(line.debitMinor);
    checkAmount(line.creditMinor);
  }
}

function checkPeriod(period: StatementPeriod): void {
  assertIsoDate(period.start);
  assertIsoDate(period.end);
}

function inPeriod(date: string, period: StatementPeriod): boolean {
  return period.start <= date && date <= period.end;
}

function byCurrency<T extends { currency: string }>(records: T[]): T[] {
  return records.sort((a, b) => (a.currency < b.currency ? -1 : a.currency > b.currency ? 1 : 0));
}

function byCode<T extends { code: string }>(records: T[]): T[] {
  return records.sort((a, b) => a.code.localeCompare(b.code));
}

function chartMap(standard: AccountingStandard | string): Map<string, Account> {
  return new Map(chartOfAccounts(standard).map((account) => [account.role, account]));
}

/** A map that creates its entry on first access. */
function entryOf<K, V>(map: Map<K, V>, key: K, make: () => V): V {
  let value = map.get(key);
  if (value === undefined) {
    value = make();
    map.set(key, value);
  }
  return value;
}

// ---------------------------------------------------------------------------
// Lines, filter and signed balances

/** Turns journal rows into statement lines (the keys the statements read). */
export function toStatementLines(rows: readonly JournalRow[]): StatementLine[] {
  return rows.map((row) => ({
    entryId: row.entryId,
    entryDate: row.entryDate,
    propertyId: row.propertyId ?? null,
    unitId: row.unitId ?? null,
    currency: row.currency,
    role: row.role,
    debitMinor: row.debitMinor,
    creditMinor: row.creditMinor,
    sourceType: row.sourceType,
    description: row.description,
    ownerId: row.ownerId ?? null,
  }));
}

/**
 * The journal's lines of one currency, property, owner, role, source type and side summed over
 * one part of the calendar around a period (the days before its start, the period itself, the
 * days after its end), as the core answers them for the statements of that period, in the order
 * of their first line.
 */
export interface JournalSum {
  currency: string;
  propertyId: string | null;
  ownerId: string | null;
  role: string;
  sourceType: string;
  /** The entry date of the first of the lines. */
  firstDate: string;
  debitMinor: number;
  creditMinor: number;
  lines: number;
}

/**
 * Each sum as one statement line dated on its first line. A statement of the period the sums
 * were asked for, or of its opening balances, gives over these lines the figures it gives over
 * the lines themselves, for any property and owner: it adds per currency and role (and, for the
 * cash flow, per source type and side), and keeps the order in which the first lines came. They
 * name no entry, unit or description.
 */
export function statementLinesOfSums(sums: readonly JournalSum[]): StatementLine[] {
  return sums.map((sum) => ({
    entryId: '',
    entryDate: sum.firstDate,
    propertyId: sum.propertyId ?? null,
    unitId: null,
    currency: sum.currency,
    role: sum.role,
    debitMinor: sum.debitMinor,
    creditMinor: sum.creditMinor,
    sourceType: sum.sourceType,
    description: '',
    ownerId: sum.ownerId ?? null,
  }));
}

/** True when the line has every key the filter gives. */
export function matchesStatementFilter(line: StatementLine, filter: StatementFilter = {}): boolean {
  const { propertyId, ownerId, currency } = filter;
  if (propertyId !== undefined && propertyId !== null && line.propertyId !== propertyId) return false;
  if (ownerId !== undefined && ownerId !== null && ownerId !== '' && line.ownerId !== ownerId) return false;
  if (currency !== undefined && currency !== null && currency !== '' && line.currency !== currency) return false;
  return true;
}

function balanceOfType(type: AccountType, debitMinor: number, creditMinor: number): number {
  return type === 'asset' || type === 'expense' ? sub(debitMinor, creditMinor) : sub(creditMinor, debitMinor);
}

/**
 * The balance of a role on its natural side: debit minus credit for assets and expenses,
 * credit minus debit for liabilities, equity and revenue.
 */
export function signedBalance(role: AccountRole | string, debitMinor: number, creditMinor: number): number {
  const type = roleTypeOf(role);
  if (type === null) throw new Error(`UNKNOWN_ACCOUNT_ROLE:${role}`);
  return balanceOfType(type, checkAmount(debitMinor), checkAmount(creditMinor));
}

/** Per currency and role, the signed balances of the kept lines. */
function signedSums(
  lines: readonly StatementLine[],
  keep: (line: StatementLine, type: AccountType) => boolean,
): Map<string, Map<AccountRole, number>> {
  const sums = new Map<string, Map<AccountRole, number>>();
  for (const line of lines) {
    const type = roleTypeOf(line.role);
    if (type === null || !keep(line, type)) continue;
    const roles = entryOf(sums, line.currency, () => new Map<AccountRole, number>());
    const role = line.role as AccountRole;
    roles.set(role, add(roles.get(role) ?? 0, balanceOfType(type, line.debitMinor, line.creditMinor)));
  }
  return sums;
}

function accountLine(chart: Map<string, Account>, role: AccountRole, amountMinor: number): AccountLine {
  const account = chart.get(role)!;
  return { role, code: account.code, name: account.name, amountMinor };
}

function total(lines: readonly { amountMinor: number }[]): number {
  return lines.reduce((sum, line) => add(sum, line.amountMinor), 0);
}

// ---------------------------------------------------------------------------
// Income statement

/** Revenue and expenses of the period, per currency; every role met is listed, even at 0. */
export function incomeStatement(
  lines: readonly StatementLine[],
  period: StatementPeriod,
  standard: AccountingStandard | string,
  filter: StatementFilter = {},
): IncomeStatement[] {
  checkPeriod(period);
  checkLines(lines);
  const chart = chartMap(standard);
  const sums = signedSums(
    lines,
    (line, type) =>
      (type === 'revenue' || type === 'expense') &&
      inPeriod(line.entryDate, period) &&
      matchesStatementFilter(line, filter),
  );
  const records: IncomeStatement[] = [];
  for (const [currency, roles] of sums) {
    const revenue: AccountLine[] = [];
    const operatingExpenses: AccountLine[] = [];
    const nonOperatingExpenses: AccountLine[] = [];
    for (const [role, amount] of roles) {
      const line = accountLine(chart, role, amount);
      const account = chart.get(role)!;
      if (account.type === 'revenue') revenue.push(line);
      else if (account.isOperating) operatingExpenses.push(line);
      else nonOperatingExpenses.push(line);
    }
    const totalRevenueMinor = total(revenue);
    const totalOperatingExpensesMinor = total(operatingExpenses);
    const totalNonOperatingExpensesMinor = total(nonOperatingExpenses);
    const netOperatingIncomeMinor = sub(totalRevenueMinor, totalOperatingExpensesMinor);
    records.push({
      currency,
      period: { start: period.start, end: period.end },
      revenue: byCode(revenue),
      operatingExpenses: byCode(operatingExpenses),
      nonOperatingExpenses: byCode(nonOperatingExpenses),
      totalRevenueMinor,
      totalOperatingExpensesMinor,
      netOperatingIncomeMinor,
      totalNonOperatingExpensesMinor,
      netResultMinor: sub(netOperatingIncomeMinor, totalNonOperatingExpensesMinor),
    });
  }
  return byCurrency(records);
}

// ---------------------------------------------------------------------------
// Cash-flow statement (direct method)

interface CashFlowWork {
  opening: number;
  inflows: Map<string, CashFlowItem>;
  outflows: Map<string, CashFlowItem>;
  openingByRole: Map<string, number>;
  closingByRole: Map<string, number>;
}

/**
 * Movements of the treasury accounts over the period, per currency, gathered by direction and
 * source type in the order their first line came. A source type outside the category table
 * counts as operating, so that opening cash plus the net change is always the closing cash.
 */
export function cashFlowStatement(
  lines: readonly StatementLine[],
  period: StatementPeriod,
  filter: StatementFilter = {},
): CashFlowStatement[] {
  checkPeriod(period);
  checkLines(lines);
  const work = new Map<string, CashFlowWork>();
  for (const line of lines) {
    if (!isTreasuryRole(line.role) || !matchesStatementFilter(line, filter)) continue;
    const w = entryOf(work, line.currency, () => ({
      opening: 0,
      inflows: new Map<string, CashFlowItem>(),
      outflows: new Map<string, CashFlowItem>(),
      openingByRole: new Map<string, number>(),
      closingByRole: new Map<string, number>(),
    }));
    const movement = sub(line.debitMinor, line.creditMinor);
    if (line.entryDate < period.start) {
      w.opening = add(w.opening, movement);
      w.openingByRole.set(line.role, add(w.openingByRole.get(line.role) ?? 0, movement));
    }
    if (line.entryDate <= period.end) {
      w.closingByRole.set(line.role, add(w.closingByRole.get(line.role) ?? 0, movement));
    }
    if (inPeriod(line.entryDate, period)) {
      const items = movement >= 0 ? w.inflows : w.outflows;
      const item = entryOf(items, line.sourceType, () => ({
        category: cashFlowCategoryOf(line.sourceType) ?? 'operating',
        sourceType: line.sourceType,
        amountMinor: 0,
      }));
      item.amountMinor = add(item.amountMinor, Math.abs(movement));
    }
  }
  const records: CashFlowStatement[] = [];
  for (const [currency, w] of work) {
    const inflows = [...w.inflows.values()];
    const outflows = [...w.outflows.values()];
    const net = (category: CashFlowCategory) =>
      sub(
        total(inflows.filter((item) => item.category === category)),
        total(outflows.filter((item) => item.category === category)),
      );
    const netOperatingMinor = net('operating');
    const netInvestingMinor = net('investing');
    const netFinancingMinor = net('financing');
    const netChangeMinor = add(add(netOperatingMinor, netInvestingMinor), netFinancingMinor);
    const byAccount: CashAccountBalance[] = [];
    for (const role of treasuryRoles) {
      const openingMinor = w.openingByRole.get(role) ?? 0;
      const closingMinor = w.closingByRole.get(role) ?? 0;
      if (openingMinor !== 0 || closingMinor !== 0) byAccount.push({ role, openingMinor, closingMinor });
    }
    records.push({
      currency,
      period: { start: period.start, end: period.end },
      openingCashMinor: w.opening,
      inflows,
      outflows,
      netOperatingMinor,
      netInvestingMinor,
      netFinancingMinor,
      netChangeMinor,
      closingCashMinor: add(w.opening, netChangeMinor),
      byAccount,
    });
  }
  return byCurrency(records);
}

// ---------------------------------------------------------------------------
// Balance sheet

/**
 * Assets, liabilities and equity at a date, per currency. Revenue and expenses are never closed
 * into equity: their difference shows as the cumulative result, part of the equity total.
 */
export function balanceSheet(
  lines: readonly StatementLine[],
  asOf: string,
  standard: AccountingStandard | string,
  filter: StatementFilter = {},
): BalanceSheet[] {
  assertIsoDate(asOf);
  checkLines(lines);
  const chart = chartMap(standard);
  const sums = signedSums(lines, (line) => line.entryDate <= asOf && matchesStatementFilter(line, filter));
  const records: BalanceSheet[] = [];
  for (const [currency, roles] of sums) {
    const assets: AccountLine[] = [];
    const liabilities: AccountLine[] = [];
    const equity: AccountLine[] = [];
    let cumulativeResultMinor = 0;
    for (const [role, amount] of roles) {
      const type = roleTypes[role];
      if (type === 'revenue') {
        cumulativeResultMinor = add(cumulativeResultMinor, amount);
        continue;
      }
      if (type === 'expense') {
        cumulativeResultMinor = sub(cumulativeResultMinor, amount);
        continue;
      }
      if (amount === 0) continue;
      const line = accountLine(chart, role, amount);
      if (type === 'asset') assets.push(line);
      else if (type === 'liability') liabilities.push(line);
      else equity.push(line);
    }
    const totalAssetsMinor = total(assets);
    const totalLiabilitiesMinor = total(liabilities);
    const totalEquityMinor = add(total(equity), cumulativeResultMinor);
    records.push({
      currency,
      asOf,
      assets: byCode(assets),
      liabilities: byCode(liabilities),
      equity: byCode(equity),
      totalAssetsMinor,
      totalLiabilitiesMinor,
      totalEquityMinor,
      cumulativeResultMinor,
      balanced: totalAssetsMinor === add(totalLiabilitiesMinor, totalEquityMinor),
    });
  }
  return byCurrency(records);
}

// ---------------------------------------------------------------------------
// Trial balance

/**
 * Debits and credits of every role over the period, per currency, sorted by code. A role the
 * chart does not know (not one the journal accepts) keeps its own name as code and label, so the
 * two columns still add up to the whole journal.
 */
export function trialBalance(
  lines: readonly StatementLine[],
  period: StatementPeriod,
  standard: AccountingStandard | string,
  filter: StatementFilter = {},
): TrialBalance[] {
  checkPeriod(period);
  checkLines(lines);
  const chart = chartMap(standard);
  const work = new Map<string, Map<string, { debit: number; credit: number }>>();
  for (const line of lines) {
    if (!inPeriod(line.entryDate, period) || !matchesStatementFilter(line, filter)) continue;
    const roles = entryOf(work, line.currency, () => new Map<string, { debit: number; credit: number }>());
    const sums = entryOf(roles, line.role, () => ({ debit: 0, credit: 0 }));
    sums.debit = add(sums.debit, line.debitMinor);
    sums.credit = add(sums.credit, line.creditMinor);
  }
  const records: TrialBalance[] = [];
  for (const [currency, roles] of work) {
    const rows: TrialBalanceRow[] = [];
    let totalDebitMinor = 0;
    let totalCreditMinor = 0;
    for (const [role, sums] of roles) {
      const account = chart.get(role);
      rows.push({
        role,
        code: account ? account.code : role,
        name: account ? account.name : { fr: role, en: role },
        debitMinor: sums.debit,
        creditMinor: sums.credit,
        balanceMinor: sub(sums.debit, sums.credit),
      });
      totalDebitMinor = add(totalDebitMinor, sums.debit);
      totalCreditMinor = add(totalCreditMinor, sums.credit);
    }
    records.push({ currency, rows: byCode(rows), totalDebitMinor, totalCreditMinor });
  }
  return byCurrency(records);
}

// ---------------------------------------------------------------------------
// Aging of receivables

/** The fields of a charge that the aging and the rent roll read. */
export interface ReceivableCharge {
  id?: string;
  unitId?: string | null;
  category?: string;
  currency: string;
  amountMinor: number;
  amountPaidMinor: number;
  dueDate: string;
  status: string;
}

export interface AgingBucket {
  label: string;
  /** First day late of the bucket; null: no lower limit. */
  fromDays: number | null;
  /** Last day late of the bucket; null: no upper limit. */
  toDays: number | null;
  amountMinor: number;
  count: number;
}

export interface AgingReport {
  currency: string;
  asOf: string;
  totalMinor: number;
  buckets: AgingBucket[];
}

export const DEFAULT_AGING_BOUNDS: readonly number[] = [30, 60, 90];

function openAmount(charge: ReceivableCharge): number {
  return sub(checkAmount(charge.amountMinor), checkAmount(charge.amountPaidMinor));
}

function isVoid(charge: ReceivableCharge): boolean {
  return charge.status === 'cancelled' || charge.status === 'draft';
}

function agingBuckets(bounds: readonly number[]): AgingBucket[] {
  if (bounds.length === 0) throw new Error('INVALID_AGING_BOUNDS');
  let previous = 0;
  for (const bound of bounds) {
    if (!Number.isSafeInteger(bound) || bound <= previous) throw new Error('INVALID_AGING_BOUNDS');
    previous = bound;
  }
  const buckets: AgingBucket[] = [{ label: 'current', fromDays: null, toDays: 0, amountMinor: 0, count: 0 }];
  previous = 0;
  for (const bound of bounds) {
    buckets.push({ label: `${previous + 1}-${bound}`, fromDays: previous + 1, toDays: bound, amountMinor: 0, count: 0 });
    previous = bound;
  }
  buckets.push({ label: `${previous}+`, fromDays: previous + 1, toDays: null, amountMinor: 0, count: 0 });
  return buckets;
}

/**
 * Open receivables by days late, per currency. Cancelled and draft charges and charges with
 * nothing left to pay are left out; a charge not yet due is current.
 */
export function agingReport(
  charges: readonly ReceivableCharge[],
  asOf: string,
  bounds: readonly number[] = DEFAULT_AGING_BOUNDS,
): AgingReport[] {
  assertIsoDate(asOf);
  const template = agingBuckets(bounds);
  const reports = new Map<string, AgingReport>();
  for (const charge of charges) {
    if (isVoid(charge)) continue;
    const open = openAmount(charge);
    if (open <= 0) continue;
    const late = daysBetween(charge.dueDate, asOf);
    const report = entryOf(reports, charge.currency, () => ({
      currency: charge.currency,
      asOf,
      totalMinor: 0,
      buckets: template.map((bucket) => ({ ...bucket })),
    }));
    const bucket = report.buckets.find(
      (b) => (b.fromDays === null || b.fromDays <= late) && (b.toDays === null || late <= b.toDays),
    )!;
    bucket.amountMinor = add(bucket.amountMinor, open);
    bucket.count += 1;
    report.totalMinor = add(report.totalMinor, open);
  }
  return byCurrency([...reports.values()]);
}

// ---------------------------------------------------------------------------
// Occupancy and rent roll

export interface OccupancySummary {
  occupied: number;
  vacant: number;
  unavailable: number;
  rentable: number;
  occupancyRate: number;
  vacancyRate: number;
}

/** Counts of units by occupancy; unavailable units are not rentable and weigh in no rate. */
export function occupancySummary(units: readonly { occupancyStatus: string }[]): OccupancySummary {
  let occupied = 0;
  let vacant = 0;
  let unavailable = 0;
  for (const unit of units) {
    if (unit.occupancyStatus === 'occupied') occupied++;
    else if (unit.occupancyStatus === 'vacant') vacant++;
    else if (unit.occupancyStatus === 'unavailable') unavailable++;
  }
  const rentable = occupied + vacant;
  return {
    occupied,
    vacant,
    unavailable,
    rentable,
    occupancyRate: rentable === 0 ? 0 : occupied / rentable,
    vacancyRate: rentable === 0 ? 0 : vacant / rentable,
  };
}

export interface RentRollUnit {
  id: string;
  propertyId: string;
  label: string;
  occupancyStatus: string;
  currency: string;
}

export interface RentRollLease {
  id: string;
  unitId: string;
  tenantId: string;
  status: string;
  startsOn: string;
  endsOn: string | null;
  dueDay: number;
  monthlyRentMinor: number;
}

export interface RentRollTenant {
  id: string;
  displayName: string;
}

export interface RentRollInput {
  units: readonly RentRollUnit[];
  leases: readonly RentRollLease[];
  tenants: readonly RentRollTenant[];
  charges: readonly ReceivableCharge[];
  asOf: string;
}

export interface RentRollRow {
  propertyId: string;
  unitId: string;
  unitLabel: string;
  occupancyStatus: string;
  tenantName: string | null;
  leaseId: string | null;
  monthlyRentMinor: number | null;
  currency: string;
  dueDay: number | null;
  leaseStartsOn: string | null;
  leaseEndsOn: string | null;
  outstandingMinor: number;
  overdueMinor: number;
}

/**
 * One row per unit, in the order given: its active lease and tenant, and what is still open on
 * the unit's charges in the unit's currency (overdue: due before the date).
 */
export function rentRoll(input: RentRollInput): RentRollRow[] {
  const { units, leases, tenants, charges, asOf } = input;
  assertIsoDate(asOf);
  const activeLease = new Map<string, RentRollLease>();
  for (const lease of leases) {
    if (lease.status === 'active' && !activeLease.has(lease.unitId)) activeLease.set(lease.unitId, lease);
  }
  const tenantNames = new Map<string, string>();
  for (const tenant of tenants) {
    if (!tenantNames.has(tenant.id)) tenantNames.set(tenant.id, tenant.displayName);
  }
  const chargesOfUnit = new Map<string, ReceivableCharge[]>();
  for (const charge of charges) {
    if (charge.unitId === undefined || charge.unitId === null) continue;
    entryOf(chargesOfUnit, charge.unitId, () => []).push(charge);
  }
  return units.map((unit) => {
    let outstandingMinor = 0;
    let overdueMinor = 0;
    for (const charge of chargesOfUnit.get(unit.id) ?? []) {
      if (isVoid(charge) || charge.currency !== unit.currency) continue;
      const open = openAmount(charge);
      if (open <= 0) continue;
      assertIsoDate(charge.dueDate);
      outstandingMinor = add(outstandingMinor, open);
      if (charge.dueDate < asOf) overdueMinor = add(overdueMinor, open);
    }
    const lease = activeLease.get(unit.id) ?? null;
    return {
      propertyId: unit.propertyId,
      unitId: unit.id,
      unitLabel: unit.label,
      occupancyStatus: unit.occupancyStatus,
      tenantName: lease ? (tenantNames.get(lease.tenantId) ?? null) : null,
      leaseId: lease ? lease.id : null,
      monthlyRentMinor: lease ? lease.monthlyRentMinor : null,
      currency: unit.currency,
      dueDay: lease ? lease.dueDay : null,
      leaseStartsOn: lease ? lease.startsOn : null,
      leaseEndsOn: lease ? lease.endsOn : null,
      outstandingMinor,
      overdueMinor,
    };
  });
}
