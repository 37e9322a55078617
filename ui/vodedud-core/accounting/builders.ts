// Journal-entry builders. Every financial write carries its double-entry entry, built here: one
// pure function per kind of operation, on account roles only. The screen turns the built entry into
// the wire record with `toEntryWire`, on the chart of the organization's standard, right before the
// command call. Builders never round, convert or split an amount: amounts are integers in minor
// units exactly as the caller gives them. Every check throws an Error whose message is a code.

import { MAX_SAFE_MINOR } from '../money';
import { type AccountingStandard, type AccountRole, accountForRole } from './charts';

// ---------------------------------------------------------------------------------------------
// Shapes

export type EntrySourceType =
  | 'charge'
  | 'charge_cancellation'
  | 'payment'
  | 'payment_reversal'
  | 'expense'
  | 'expense_reversal'
  | 'deposit_return'
  | 'deposit_transfer'
  | 'owner_contribution'
  | 'owner_drawing'
  | 'opening_balance';

/**
 * One line of a built entry. `role` is undefined when a payment method or a category outside the
 * role tables was given; `toEntryWire` refuses such a line.
 */
export interface BuiltLine {
  role: AccountRole | undefined;
  debitMinor: number;
  creditMinor: number;
  unitId?: string | null;
  leaseId?: string | null;
  memo?: string | null;
}

export interface LineExtra {
  unitId?: string | null;
  leaseId?: string | null;
  memo?: string | null;
}

/** An entry as the builders give it: the wire record without account codes. */
export interface BuiltEntry {
  entryDate: string;
  currency: string;
  description: string;
  sourceType: EntrySourceType;
  sourceId: string;
  propertyId: string | null;
  lines: BuiltLine[];
}

/** One line as it crosses the command interface. */
export interface EntryLineWire {
  role: string;
  accountCode: string;
  debitMinor: number;
  creditMinor: number;
  unitId: string | null;
  leaseId: string | null;
  memo: string | null;
}

/** The entry as it crosses the command interface (keys in wire order). */
export interface EntryWire {
  entryDate: string;
  currency: string;
  description: string;
  sourceType: string;
  sourceId: string;
  propertyId: string | null;
  lines: EntryLineWire[];
}

// ---------------------------------------------------------------------------------------------
// Line makers and role tables

export function debitLine(role: AccountRole | undefined, amount: number, extra?: LineExtra): BuiltLine {
  return { ...extra, role, debitMinor: amount, creditMinor: 0 };
}

export function creditLine(role: AccountRole | undefined, amount: number, extra?: LineExtra): BuiltLine {
  return { ...extra, role, debitMinor: 0, creditMinor: amount };
}

function lookup(table: ReadonlyMap<string, AccountRole>, key: string | null | undefined): AccountRole | undefined {
  return typeof key === 'string' ? table.get(key) : undefined;
}

const TREASURY_BY_METHOD: ReadonlyMap<string, AccountRole> = new Map([
  ['cash', 'cash'],
  ['mobile_money', 'mobile_money'],
  ['bank_transfer', 'bank'],
  ['card', 'bank'],
  ['cheque', 'bank'],
  ['other', 'bank'],
]);

const REVENUE_BY_CATEGORY: ReadonlyMap<string, AccountRole> = new Map([
  ['rent', 'rent_revenue'],
  ['fee', 'late_fee_revenue'],
  ['deposit', 'security_deposit_liability'],
  ['utilities', 'other_revenue'],
  ['other', 'other_revenue'],
]);

const EXPENSE_BY_CATEGORY: ReadonlyMap<string, AccountRole> = new Map([
  ['maintenance', 'expense_maintenance'],
  ['utilities', 'expense_utilities'],
  ['insurance', 'expense_insurance'],
  ['property_tax', 'expense_property_tax'],
  ['management_fees', 'expense_management_fees'],
  ['bank_fees', 'expense_bank_fees'],
  ['interest', 'interest_expense'],
  ['other', 'expense_other'],
]);

/** Treasury account a payment method moves: cash, mobile money, or the bank for everything else. */
export function treasuryRoleForMethod(method: string | null | undefined): AccountRole | undefined {
  return lookup(TREASURY_BY_METHOD, method);
}

/** Account credited when a charge of this category is issued. */
export function revenueRoleForCategory(category: string | null | undefined): AccountRole | undefined {
  return lookup(REVENUE_BY_CATEGORY, category);
}

/** Account debited by an expense of this category. */
export function expenseRoleForCategory(category: string | null | undefined): AccountRole | undefined {
  return lookup(EXPENSE_BY_CATEGORY, category);
}

// ---------------------------------------------------------------------------------------------
// Shared checks

export interface EntryTotals {
  debitMinor: number;
  creditMinor: number;
}

/**
 * Debit and credit totals of an entry, checking each line in order: safe-integer amounts, none
 * negative, exactly one of the two above 0. Totals are summed exactly; a total that leaves the safe
 * integer range is refused like an oversized line, so two totals are never compared after rounding.
 */
export function entryTotals(entry: { lines: readonly BuiltLine[] }): EntryTotals {
  let debit = 0n;
  let credit = 0n;
  for (const line of entry.lines) {
    const d: unknown = line.debitMinor;
    const c: unknown = line.creditMinor;
    if (!Number.isSafeInteger(d) || !Number.isSafeInteger(c)) throw new Error('INVALID_LINE_AMOUNT');
    const dn = d as number;
    const cn = c as number;
    if (dn < 0 || cn < 0) throw new Error('NEGATIVE_LINE_AMOUNT');
    if ((dn > 0) === (cn > 0)) throw new Error('LINE_MUST_BE_DEBIT_XOR_CREDIT');
    debit += BigInt(dn);
    credit += BigInt(cn);
    if (debit > MAX_SAFE_MINOR || credit > MAX_SAFE_MINOR) throw new Error('INVALID_LINE_AMOUNT');
  }
  return { debitMinor: Number(debit), creditMinor: Number(credit) };
}

export class UnbalancedEntryError extends Error {
  readonly debitMinor: number;
  readonly creditMinor: number;
  constructor(debitMinor: number, creditMinor: number) {
    super(`UNBALANCED_ENTRY:${debitMinor}:${creditMinor}`);
    this.name = 'UnbalancedEntryError';
    this.debitMinor = debitMinor;
    this.creditMinor = creditMinor;
  }
}

/** Returns the entry when its debits equal its credits and are not 0; else throws UnbalancedEntryError. */
export function assertBalanced<E extends { lines: readonly BuiltLine[] }>(entry: E): E {
  const { debitMinor, creditMinor } = entryTotals(entry);
  if (debitMinor !== creditMinor || debitMinor === 0) throw new UnbalancedEntryError(debitMinor, creditMinor);
  return entry;
}

// ---------------------------------------------------------------------------------------------
// Builder inputs: the keys each builder reads (stored records and form drafts fit as they are).

export interface ChargeEntryInput {
  id: string;
  propertyId: string | null;
  unitId?: string | null;
  leaseId?: string | null;
  category: string;
  description: string;
  currency: string;
  amountMinor: number;
  dueDate: string;
  periodStart?: string | null;
}

export interface PaymentEntryInput {
  id: string;
  propertyId: string | null;
  unitId?: string | null;
  leaseId?: string | null;
  method: string;
  currency: string;
  amountMinor: number;
  receivedOn: string;
  description: string;
}

export interface AllocationAmount {
  amountMinor: number;
}

export interface ExpenseEntryInput {
  id: string;
  propertyId: string | null;
  unitId?: string | null;
  category: string;
  currency: string;
  amountMinor: number;
  incurredOn: string;
  description: string;
  paidWith?: string | null;
}

export interface DepositReturnInput {
  id: string;
  propertyId: string | null;
  unitId?: string | null;
  leaseId?: string | null;
  currency: string;
  depositMinor: number;
  withheldMinor: number;
  method: string;
  returnedOn: string;
  description: string;
  /** The tenant's advance held on the lease, settled with the deposit (0 when absent). */
  advanceMinor?: number;
  /** What the advance and the withholding settle of the charges left open (see `settlementCharges`). */
  settledMinor?: { fromAdvanceMinor: number; fromDepositMinor: number };
}

/** An open charge of a lease as a settlement sees it. */
export interface OpenChargeForSettlement {
  id: string;
  category: string;
  dueDate: string;
  amountMinor: number;
  amountPaidMinor: number;
}

/** What a settlement takes for one open charge: from the advance first, then from the deposit withheld. */
export interface SettledCharge {
  chargeId: string;
  fromAdvanceMinor: number;
  fromDepositMinor: number;
}

/**
 * The charges left open on an ended lease that a settlement settles, oldest due first, deposits
 * excepted: the advance goes first, then the withholding; what the withholding leaves over is
 * revenue, what the advance leaves over is refunded.
 */
export function settlementCharges(
  charges: readonly OpenChargeForSettlement[],
  advanceMinor: number,
  withheldMinor: number,
): SettledCharge[] {
  let advance = advanceMinor;
  let withheld = withheldMinor;
  const open = charges
    .filter((c) => c.category !== 'deposit' && c.amountMinor > c.amountPaidMinor)
    .map((c, i) => ({ c, i }))
    .sort((a, b) => (a.c.dueDate < b.c.dueDate ? -1 : a.c.dueDate > b.c.dueDate ? 1 : a.i - b.i));
  const out: SettledCharge[] = [];
  for (const { c } of open) {
    let left = c.amountMinor - c.amountPaidMinor;
    const fromAdvanceMinor = Math.min(left, advance);
    advance -= fromAdvanceMinor;
    left -= fromAdvanceMinor;
    const fromDepositMinor = Math.min(left, withheld);
    withheld -= fromDepositMinor;
    if (fromAdvanceMinor + fromDepositMinor > 0) out.push({ chargeId: c.id, fromAdvanceMinor, fromDepositMinor });
  }
  return out;
}

export interface OwnerMovementInput {
  id: string;
  propertyId?: string | null;
  currency: string;
  amountMinor: number;
  on: string;
  method: string;
  description: string;
}

export interface DepositTransferInput {
  id: string;
  propertyId: string | null;
  currency: string;
  amountMinor: number;
  /** The tenants' advances held, moved with the deposits (0 or absent: none). */
  advancesMinor?: number;
  /** The charges falling due from the change on that are in the former owner's books: their revenue
   * (when issued there), what the former owner collected of them, and the receivable between the
   * two move too. */
  charges?: readonly {
    category: string;
    unitId?: string | null;
    leaseId?: string | null;
    revenueMinor: number;
    collectedMinor: number;
  }[];
  on: string;
  description: string;
  method?: string | null;
}

export interface OpeningBalanceInput {
  id: string;
  propertyId: string | null;
  currency: string;
  on: string;
  description: string;
  lines: readonly BuiltLine[];
}

// ---------------------------------------------------------------------------------------------
// Builders

const DASH = ' \u2014 ';

function unitAndLease(record: { unitId?: string | null; leaseId?: string | null }): LineExtra {
  return { unitId: record.unitId ?? null, leaseId: record.leaseId ?? null };
}

function mirrored(lines: readonly BuiltLine[]): BuiltLine[] {
  return lines.map((line) => ({ ...line, debitMinor: line.creditMinor, creditMinor: line.debitMinor }));
}

function entry(
  head: Omit<BuiltEntry, 'lines' | 'propertyId'> & { propertyId?: string | null },
  lines: BuiltLine[],
): BuiltEntry {
  return assertBalanced({
    entryDate: head.entryDate,
    currency: head.currency,
    description: head.description,
    sourceType: head.sourceType,
    sourceId: head.sourceId,
    propertyId: head.propertyId ?? null,
    lines,
  });
}


/** A charge issued: the tenant owes, the category's account earns (or holds the deposit). */
export function chargeEntry(charge: ChargeEntryInput): BuiltEntry {
  return entry(
    {
      entryDate: charge.periodStart ? charge.periodStart : charge.dueDate,
      currency: charge.currency,
      description: charge.description,
      sourceType: 'charge',
      sourceId: charge.id,
      propertyId: charge.propertyId,
    },
    [
      debitLine('tenant_receivable', charge.amountMinor, unitAndLease(charge)),
      creditLine(revenueRoleForCategory(charge.category), charge.amountMinor, unitAndLease(charge)),
    ],
  );
}

/** Cancellation of a charge: the category's account gives back, the tenant no longer owes. */
export function chargeCancellationEntry(charge: ChargeEntryInput, date: string, reason: string): BuiltEntry {
  return entry(
    {
      entryDate: date,
      currency: charge.currency,
      description: `Annulation${DASH}${charge.description}${DASH}${reason}`,
      sourceType: 'charge_cancellation',
      sourceId: charge.id,
      propertyId: charge.propertyId,
    },
    [
      debitLine(revenueRoleForCategory(charge.category), charge.amountMinor, unitAndLease(charge)),
      creditLine('tenant_receivable', charge.amountMinor, unitAndLease(charge)),
    ],
  );
}

function sumAllocations(allocations: readonly AllocationAmount[]): number {
  let total = 0n;
  for (const allocation of allocations) {
    const amount: unknown = allocation.amountMinor;
    if (!Number.isSafeInteger(amount)) throw new Error('INVALID_LINE_AMOUNT');
    total += BigInt(amount as number);
  }
  if (total > MAX_SAFE_MINOR || total < -MAX_SAFE_MINOR) throw new Error('INVALID_LINE_AMOUNT');
  return Number(total);
}

function paymentLines(
  payment: PaymentEntryInput,
  allocations: readonly AllocationAmount[],
  prepaymentMinor: number,
): BuiltLine[] {
  const allocated = sumAllocations(allocations);
  if (!Number.isSafeInteger(prepaymentMinor) || !Number.isSafeInteger(payment.amountMinor)) {
    throw new Error('INVALID_LINE_AMOUNT');
  }
  if (BigInt(allocated) + BigInt(prepaymentMinor) !== BigInt(payment.amountMinor)) {
    throw new Error('ALLOCATION_TOTAL_MISMATCH');
  }
  const extra = unitAndLease(payment);
  const lines = [debitLine(treasuryRoleForMethod(payment.method), payment.amountMinor, extra)];
  if (allocated > 0) lines.push(creditLine('tenant_receivable', allocated, extra));
  if (prepaymentMinor > 0) {
    lines.push(creditLine('tenant_prepayment', prepaymentMinor, { ...extra, memo: 'Avance non affectée' }));
  }
  return lines;
}

/** A payment received: the treasury takes it, the allocated part settles receivables, the rest is a prepayment. */
export function paymentEntry(
  payment: PaymentEntryInput,
  allocations: readonly AllocationAmount[],
  prepaymentMinor = 0,
): BuiltEntry {
  return entry(
    {
      entryDate: payment.receivedOn,
      currency: payment.currency,
      description: payment.description,
      sourceType: 'payment',
      sourceId: payment.id,
      propertyId: payment.propertyId,
    },
    paymentLines(payment, allocations, prepaymentMinor),
  );
}

/** Reversal of a payment: the payment's lines, in the same order, debit and credit swapped. */
export function paymentReversalEntry(
  payment: PaymentEntryInput,
  allocations: readonly AllocationAmount[],
  prepaymentMinor: number,
  date: string,
  reason: string,
): BuiltEntry {
  return entry(
    {
      entryDate: date,
      currency: payment.currency,
      description: `Contre-passation${DASH}${payment.description}${DASH}${reason}`,
      sourceType: 'payment_reversal',
      sourceId: payment.id,
      propertyId: payment.propertyId,
    },
    mirrored(paymentLines(payment, allocations, prepaymentMinor)),
  );
}

/** What a stored payment settled and still holds, as its reversal gives it back. */
export interface StoredPaymentParts {
  prepaymentMinor: number;
  /** Its allocations chosen at recording. */
  allocations: readonly AllocationAmount[];
  /** The parts of its advance applied since to charges that fell due later. */
  advanceApplied?: readonly AllocationAmount[];
  /** The part of its advance that deposit settlements refunded to the tenant. */
  advanceRefundedMinor?: number;
}

/** What a payment still holds as the tenant's advance: its prepayment less what was applied since and what settlements refunded. */
export function advanceStillHeld(parts: StoredPaymentParts): number {
  let held = parts.prepaymentMinor - (parts.advanceRefundedMinor ?? 0);
  for (const applied of parts.advanceApplied ?? []) held -= applied.amountMinor;
  return held;
}

/**
 * Reversal of a stored payment: the treasury gives the amount back; the tenant owes again what
 * it settled (its allocations, the advance applied since, and the advance that settlements
 * refunded out of it, which becomes a charge of the lease); the advance it still holds is given back.
 */
export function storedPaymentReversalEntry(
  payment: PaymentEntryInput,
  parts: StoredPaymentParts,
  date: string,
  reason: string,
): BuiltEntry {
  const receivable: AllocationAmount[] = [...parts.allocations, ...(parts.advanceApplied ?? [])];
  const refunded = parts.advanceRefundedMinor ?? 0;
  if (refunded > 0) receivable.push({ amountMinor: refunded });
  return paymentReversalEntry(payment, receivable, advanceStillHeld(parts), date, reason);
}

/** An expense: its category's account, against the treasury when paid, else the supplier. */
export function expenseEntry(expense: ExpenseEntryInput): BuiltEntry {
  const extra: LineExtra = { unitId: expense.unitId ?? null };
  const against = expense.paidWith ? treasuryRoleForMethod(expense.paidWith) : 'supplier_payable';
  return entry(
    {
      entryDate: expense.incurredOn,
      currency: expense.currency,
      description: expense.description,
      sourceType: 'expense',
      sourceId: expense.id,
      propertyId: expense.propertyId,
    },
    [debitLine(expenseRoleForCategory(expense.category), expense.amountMinor, extra), creditLine(against, expense.amountMinor, extra)],
  );
}

/** Reversal of a built expense entry (the management fees of a cancelled closing). */
export function expenseReversalEntry(expense: BuiltEntry, date: string, reason: string): BuiltEntry {
  if (expense.sourceType !== 'expense') throw new Error('NOT_AN_EXPENSE_ENTRY');
  return entry(
    {
      entryDate: date,
      currency: expense.currency,
      description: `${expense.description}${DASH}${reason}`,
      sourceType: 'expense_reversal',
      sourceId: expense.sourceId,
      propertyId: expense.propertyId,
    },
    mirrored(expense.lines),
  );
}

/**
 * Settlement of a deposit and of the advance held with it: the liability and the advance go; what
 * they settle of the charges left open credits the receivable; the rest of the advance and of the
 * deposit is refunded through the treasury; the rest of the withholding is earned.
 */
export function depositReturnEntry(input: DepositReturnInput): BuiltEntry {
  const withheld = input.withheldMinor;
  if (!(withheld >= 0 && withheld <= input.depositMinor)) throw new Error('INVALID_WITHHELD_AMOUNT');
  const advance = input.advanceMinor ?? 0;
  const fromAdvance = input.settledMinor?.fromAdvanceMinor ?? 0;
  const fromDeposit = input.settledMinor?.fromDepositMinor ?? 0;
  if (!(advance >= 0 && fromAdvance >= 0 && fromAdvance <= advance && fromDeposit >= 0 && fromDeposit <= withheld)) {
    throw new Error('INVALID_WITHHELD_AMOUNT');
  }
  const extra = unitAndLease(input);
  const refund = input.depositMinor - withheld + advance - fromAdvance;
  const lines: BuiltLine[] = [];
  // The liability line stands whenever there is no advance: an entry for nothing is refused as such.
  if (input.depositMinor > 0 || advance === 0) lines.push(debitLine('security_deposit_liability', input.depositMinor, extra));
  if (advance > 0) lines.push(debitLine('tenant_prepayment', advance, extra));
  if (refund > 0) lines.push(creditLine(treasuryRoleForMethod(input.method), refund, extra));
  if (fromAdvance + fromDeposit > 0) lines.push(creditLine('tenant_receivable', fromAdvance + fromDeposit, extra));
  if (withheld - fromDeposit > 0) {
    lines.push(creditLine('other_revenue', withheld - fromDeposit, { ...extra, memo: 'Retenue sur dépôt de garantie' }));
  }
  return entry(
    {
      entryDate: input.returnedOn,
      currency: input.currency,
      description: input.description,
      sourceType: 'deposit_return',
      sourceId: input.id,
      propertyId: input.propertyId,
    },
    lines,
  );
}

function ownerMovementHead(input: OwnerMovementInput, sourceType: EntrySourceType) {
  return {
    entryDate: input.on,
    currency: input.currency,
    description: input.description,
    sourceType,
    sourceId: input.id,
    propertyId: input.propertyId ?? null,
  };
}

/** Money an owner brings in. */
export function ownerContributionEntry(input: OwnerMovementInput): BuiltEntry {
  return entry(ownerMovementHead(input, 'owner_contribution'), [
    debitLine(treasuryRoleForMethod(input.method), input.amountMinor),
    creditLine('owner_equity', input.amountMinor),
  ]);
}

/** Money paid out to an owner. */
export function ownerDrawingEntry(input: OwnerMovementInput): BuiltEntry {
  return entry(ownerMovementHead(input, 'owner_drawing'), [
    debitLine('owner_drawings', input.amountMinor),
    creditLine(treasuryRoleForMethod(input.method), input.amountMinor),
  ]);
}

/**
 * The pair of entries moving what passes to the new owner when a property changes owner: the
 * held deposits, the tenants' advances, and the charges that fall due from the change on (their
 * revenue, what is open of them, what the former owner collected of them). The first takes them
 * out of the former owner's books against the treasury, the second puts them into the new one's.
 */
export function depositTransferEntries(input: DepositTransferInput): [BuiltEntry, BuiltEntry] {
  const amount: unknown = input.amountMinor;
  const advances: unknown = input.advancesMinor ?? 0;
  if (!Number.isSafeInteger(amount) || (amount as number) < 0) throw new Error('INVALID_TRANSFER_AMOUNT');
  if (!Number.isSafeInteger(advances) || (advances as number) < 0) throw new Error('INVALID_TRANSFER_AMOUNT');
  const charges = input.charges ?? [];
  let collected = 0;
  for (const c of charges) {
    if (!Number.isSafeInteger(c.revenueMinor) || !Number.isSafeInteger(c.collectedMinor) || c.revenueMinor < 0) {
      throw new Error('INVALID_TRANSFER_AMOUNT');
    }
    collected += c.collectedMinor;
  }
  const total = (amount as number) + (advances as number) + collected;
  if ((total <= 0 && charges.length === 0) || !Number.isSafeInteger(total)) throw new Error('INVALID_TRANSFER_AMOUNT');
  const treasury = treasuryRoleForMethod(input.method ?? 'bank_transfer');
  const other = (side: typeof debitLine) => (side === debitLine ? creditLine : debitLine);
  const held = (side: typeof debitLine) => [
    ...charges.flatMap((c) => {
      const receivable = c.revenueMinor - c.collectedMinor;
      return [
        ...(c.revenueMinor > 0 ? [side(revenueRoleForCategory(c.category), c.revenueMinor, unitAndLease(c))] : []),
        ...(receivable > 0 ? [other(side)('tenant_receivable', receivable, unitAndLease(c))] : []),
        ...(receivable < 0 ? [side('tenant_receivable', -receivable, unitAndLease(c))] : []),
      ];
    }),
    ...(input.amountMinor > 0 ? [side('security_deposit_liability', input.amountMinor)] : []),
    ...((advances as number) > 0 ? [side('tenant_prepayment', advances as number)] : []),
  ];
  const treasuryLine = (side: typeof debitLine) => (total > 0 ? [side(treasury, total)] : total < 0 ? [other(side)(treasury, -total)] : []);
  const head = {
    entryDate: input.on,
    currency: input.currency,
    description: input.description,
    sourceType: 'deposit_transfer' as const,
    sourceId: input.id,
    propertyId: input.propertyId,
  };
  return [
    entry(head, [...held(debitLine), ...treasuryLine(creditLine)]),
    entry(head, [...treasuryLine(debitLine), ...held(creditLine)]),
  ];
}

/** The opening balance of an imported receivable, on the caller's own lines. */
export function openingBalanceEntry(input: OpeningBalanceInput): BuiltEntry {
  return entry(
    {
      entryDate: input.on,
      currency: input.currency,
      description: input.description,
      sourceType: 'opening_balance',
      sourceId: input.id,
      propertyId: input.propertyId,
    },
    input.lines.map((line) => ({ ...line })),
  );
}

// ---------------------------------------------------------------------------------------------
// Conversion to the wire record

/**
 * The wire record of a built entry on the chart of the given standard: each line gets its role's
 * account code, and an absent unit, lease or memo becomes null. A line without a known role throws
 * "UNKNOWN_ACCOUNT_ROLE:" followed by the role.
 */
export function toEntryWire(built: BuiltEntry, standard: AccountingStandard | string): EntryWire {
  return {
    entryDate: built.entryDate,
    currency: built.currency,
    description: built.description,
    sourceType: built.sourceType,
    sourceId: built.sourceId,
    propertyId: built.propertyId ?? null,
    lines: built.lines.map((line) => ({
      role: String(line.role),
      accountCode: accountForRole(standard, String(line.role)).code,
      debitMinor: line.debitMinor,
      creditMinor: line.creditMinor,
      unitId: line.unitId ?? null,
      leaseId: line.leaseId ?? null,
      memo: line.memo ?? null,
    })),
  };
}

// ---------------------------------------------------------------------------------------------
// Entry descriptions composed by the screens, in the language the interface is shown in. The
// parts that need the screen's own texts (a payment method's label, a period label) are passed in.

export type EntryTextLocale = 'fr' | 'en';

function pick(locale: EntryTextLocale, fr: string, en: string): string {
  return locale === 'en' ? en : fr;
}

/** Rent of a period: "Loyer 2025-03 — A1 — Awa Diallo". */
export function rentChargeDescription(locale: EntryTextLocale, periodKey: string, unitLabel: string, tenantName: string): string {
  return `${pick(locale, 'Loyer', 'Rent')} ${periodKey}${DASH}${unitLabel}${DASH}${tenantName}`;
}

/** Deposit charge of a new lease. */
export function depositChargeDescription(locale: EntryTextLocale, tenantName: string): string {
  return `${pick(locale, 'Dépôt de garantie', 'Security deposit')}${DASH}${tenantName}`;
}

/**
 * Late fee of an overdue rent; the rate is given in basis points and shown in percent as the
 * shortest decimal with a point, in both languages (500 → "5", 750 → "7.5", 75 → "0.75"): the
 * description is stored with the charge and printed on receipts as written.
 */
export function lateFeeDescription(locale: EntryTextLocale, rateBasisPoints: number, rentDescription: string): string {
  const rate = String(rateBasisPoints / 100);
  return `${pick(locale, 'Pénalité de retard', 'Late fee')} ${rate} %${DASH}${rentDescription}`;
}

/** A payment received; the reference is added when one was typed. */
export function paymentDescription(
  locale: EntryTextLocale,
  methodLabel: string,
  unitLabel: string,
  tenantName: string,
  reference?: string | null,
): string {
  const base = `${pick(locale, 'Encaissement', 'Receipt')} ${methodLabel}${DASH}${unitLabel}${DASH}${tenantName}`;
  const ref = reference?.trim();
  return ref ? `${base}${DASH}${ref}` : base;
}

/** Deposit settlement of an ended lease. */
export function depositReturnDescription(locale: EntryTextLocale, unitLabel: string, tenantName: string): string {
  return `${pick(locale, 'Restitution du dépôt de garantie', 'Security deposit return')}${DASH}${unitLabel}${DASH}${tenantName}`;
}

/** Deposits moved at an owner change of a property. */
export function depositTransferDescription(locale: EntryTextLocale, propertyName: string): string {
  return `${pick(locale, 'Dépôts de garantie transférés', 'Security deposits transferred')}${DASH}${propertyName}`;
}

/** Management fees of a period closing for one property. */
export function managementFeeDescription(locale: EntryTextLocale, periodLabel: string, propertyName: string): string {
  return `${pick(locale, 'Honoraires de gestion', 'Management fees')} ${periodLabel}${DASH}${propertyName}`;
}

/** The prefilled description of an owner payout or contribution. */
export function ownerMovementDescription(locale: EntryTextLocale, kind: 'payout' | 'contribution', ownerName: string): string {
  const word = kind === 'payout' ? pick(locale, 'Reversement', 'Payout') : pick(locale, 'Apport', 'Contribution');
  return `${word}${DASH}${ownerName}`;
}

/** Reason given to the cancellation of the charges a lease end leaves without object. */
export function leaseEndedReason(locale: EntryTextLocale, restructured = false): string {
  return restructured
    ? pick(locale, 'Bail clos — restructuration du bien', 'Lease ended — property restructured')
    : pick(locale, 'Bail clos', 'Lease ended');
}

/** Reason given to the cancellation of the charges of a lease created in error. */
export function leaseCancelledReason(locale: EntryTextLocale, typedReason: string): string {
  return `${pick(locale, 'Bail annulé : ', 'Lease cancelled: ')}${typedReason}`;
}
