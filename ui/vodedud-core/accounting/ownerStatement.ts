// The arithmetic of an owner's management report for one period and currency: the management
// fees that the mandates give, and the statement (cash from opening to closing by kind of
// movement, deposits held, the amount available, figures per lease). Amounts are signed integers
// in minor units of the statement currency.
import { compareDates, isInRange, type DateRange } from '../dates';
import { applyBasisPoints, money } from '../money';

export interface CollectionAllocation {
  category: string;
  amountMinor: number;
}

export interface StatementCollection {
  paymentId: string;
  propertyId: string;
  leaseId: string | null;
  date: string;
  kind: string;
  currency: string;
  allocations: readonly CollectionAllocation[];
  prepaymentMinor: number;
  receiptNumber?: string | null;
}

export interface FeeMandate {
  id: string;
  startsOn: string;
  endsOn: string | null;
  feeBasisPoints: number;
  feeBase: string;
}

export interface StatementJournalLine {
  entryId: string;
  entryDate: string;
  propertyId: string | null;
  currency: string;
  role: string;
  debitMinor: number;
  creditMinor: number;
  sourceType: string;
  description: string | null;
  leaseId: string | null;
}

export interface FeeLine {
  propertyId: string;
  mandateId: string;
  feeBasisPoints: number;
  baseMinor: number;
  feeMinor: number;
}

export interface PropertyFee {
  propertyId: string;
  baseMinor: number;
  feeHtMinor: number;
  vatMinor: number;
  feeTtcMinor: number;
  negativeBase: boolean;
}

export interface ManagementFees {
  currency: string;
  period: DateRange;
  vatBasisPoints: number;
  lines: FeeLine[];
  properties: PropertyFee[];
  totals: { baseMinor: number; feeHtMinor: number; vatMinor: number; feeTtcMinor: number };
  outsideMandateMinor: number;
}

export const statementKinds = [
  'receipts', 'reversals', 'expenses', 'fees', 'depositRefunds', 'payouts', 'contributions', 'other',
] as const;
export type StatementKind = (typeof statementKinds)[number];

export interface StatementDetail {
  entryId: string;
  date: string;
  propertyId: string | null;
  description: string;
  kind: StatementKind;
  amountMinor: number;
}

export interface LeaseFigures {
  leaseId: string;
  propertyId: string | null;
  calledMinor: number;
  collectedMinor: number;
  depositsCollectedMinor: number;
  outstandingEndMinor: number;
}

export interface OwnerStatement {
  currency: string;
  period: DateRange;
  openingCashMinor: number;
  closingCashMinor: number;
  movements: Record<StatementKind, number>;
  invariantHolds: boolean;
  details: StatementDetail[];
  leases: LeaseFigures[];
  depositsHeldEndMinor: number;
  /** The tenants' advances the owner received and that no charge has taken yet: owed to the tenants. */
  advancesHeldEndMinor: number;
  availableMinor: number;
}

/** What a collection adds to the fee base: rent only, or everything but deposits; prepayments count. */
export function feeBaseAmount(collection: StatementCollection, feeBase: string): number {
  let base = collection.prepaymentMinor;
  for (const a of collection.allocations) {
    if (feeBase === 'rent_only' ? a.category === 'rent' : a.category !== 'deposit') base += a.amountMinor;
  }
  return collection.kind === 'reversal' ? -base : base;
}

/** The mandate in force on the date, the latest start winning; none when no mandate covers it. */
export function mandateInForce<M extends FeeMandate>(mandates: readonly M[], date: string): M | undefined {
  const covering = mandates.filter(
    (m) => compareDates(m.startsOn, date) <= 0 && (m.endsOn === null || compareDates(m.endsOn, date) >= 0),
  );
  return [...covering].sort((a, b) => compareDates(b.startsOn, a.startsOn))[0];
}

export function treasuryDelta(line: Pick<StatementJournalLine, 'role' | 'debitMinor' | 'creditMinor'>): number {
  return line.role === 'cash' || line.role === 'bank' || line.role === 'mobile_money' ? line.debitMinor - line.creditMinor : 0;
}

export function statementKind(sourceType: string, roles: ReadonlySet<string>): StatementKind {
  switch (sourceType) {
    case 'payment': return 'receipts';
    case 'payment_reversal': return 'reversals';
    case 'expense':
    case 'expense_payment':
    case 'expense_reversal':
      return roles.has('expense_management_fees') ? 'fees' : 'expenses';
    case 'deposit_return': return 'depositRefunds';
    case 'owner_drawing': return 'payouts';
    case 'owner_contribution': return 'contributions';
    default: return 'other';
  }
}

const basisPoints = (amountMinor: number, bp: number, currency: string) =>
  applyBasisPoints(money(amountMinor, currency), bp).amountMinor;

export function computeManagementFees(input: {
  currency: string;
  period: DateRange;
  collections: readonly StatementCollection[];
  mandates: readonly FeeMandate[];
  vatBasisPoints: number;
}): ManagementFees {
  const { currency, period, vatBasisPoints } = input;
  if (!Number.isInteger(vatBasisPoints) || vatBasisPoints < 0 || vatBasisPoints > 10_000) throw new Error('INVALID_VAT_RATE');
  const lines = new Map<string, FeeLine>();
  let outsideMandateMinor = 0;
  for (const c of input.collections) {
    if (c.currency !== currency || !isInRange(c.date, period)) continue;
    const mandate = mandateInForce(input.mandates, c.date);
    if (!mandate) {
      outsideMandateMinor += feeBaseAmount(c, 'collected_excluding_deposits');
      continue;
    }
    const key = `${c.propertyId}|${mandate.id}`;
    let line = lines.get(key);
    if (!line) {
      line = { propertyId: c.propertyId, mandateId: mandate.id, feeBasisPoints: mandate.feeBasisPoints, baseMinor: 0, feeMinor: 0 };
      lines.set(key, line);
    }
    line.baseMinor += feeBaseAmount(c, mandate.feeBase);
  }
  const byProperty = new Map<string, PropertyFee>();
  for (const line of lines.values()) {
    line.feeMinor = basisPoints(line.baseMinor, line.feeBasisPoints, currency);
    let p = byProperty.get(line.propertyId);
    if (!p) {
      p = { propertyId: line.propertyId, baseMinor: 0, feeHtMinor: 0, vatMinor: 0, feeTtcMinor: 0, negativeBase: false };
      byProperty.set(line.propertyId, p);
    }
    p.baseMinor += line.baseMinor;
    p.feeHtMinor += line.feeMinor;
  }
  const totals = { baseMinor: 0, feeHtMinor: 0, vatMinor: 0, feeTtcMinor: 0 };
  for (const p of byProperty.values()) {
    if (p.feeHtMinor <= 0) {
      p.negativeBase = p.baseMinor < 0;
      p.feeHtMinor = 0;
    }
    p.vatMinor = basisPoints(p.feeHtMinor, vatBasisPoints, currency);
    p.feeTtcMinor = p.feeHtMinor + p.vatMinor;
    totals.baseMinor += p.baseMinor;
    totals.feeHtMinor += p.feeHtMinor;
    totals.vatMinor += p.vatMinor;
    totals.feeTtcMinor += p.feeTtcMinor;
  }
  return {
    currency, period, vatBasisPoints, lines: [...lines.values()], properties: [...byProperty.values()], totals,
    outsideMandateMinor,
  };
}

/** What the lines dated before the period sum to, as the core counts them: the treasury, the
 * deposit liability, and each lease's tenant receivable (the leases in the order of their first
 * line). With it, the lines given are those of the period. */
export interface StatementOpening {
  cashMinor: number;
  depositLiabilityMinor: number;
  /** The tenants' advances not yet applied (tenant_prepayment, credit less debit). */
  advancesMinor: number;
  receivables: readonly { leaseId: string; propertyId: string | null; receivableMinor: number }[];
}

/** The opening figures of `lines` for a period starting on `start`. */
export function statementOpening(lines: readonly StatementJournalLine[], currency: string, start: string): StatementOpening {
  let cashMinor = 0;
  let depositLiabilityMinor = 0;
  let advancesMinor = 0;
  const receivables = new Map<string, { leaseId: string; propertyId: string | null; receivableMinor: number }>();
  for (const l of lines) {
    if (l.currency !== currency || compareDates(l.entryDate, start) >= 0) continue;
    cashMinor += treasuryDelta(l);
    if (l.role === 'security_deposit_liability') depositLiabilityMinor += l.creditMinor - l.debitMinor;
    if (l.role === 'tenant_prepayment') advancesMinor += l.creditMinor - l.debitMinor;
    if (l.role === 'tenant_receivable' && l.leaseId) {
      let r = receivables.get(l.leaseId);
      if (!r) {
        r = { leaseId: l.leaseId, propertyId: l.propertyId, receivableMinor: 0 };
        receivables.set(l.leaseId, r);
      }
      r.receivableMinor += l.debitMinor - l.creditMinor;
    }
  }
  return { cashMinor, depositLiabilityMinor, advancesMinor, receivables: [...receivables.values()] };
}

export function computeOwnerStatement(input: {
  currency: string;
  period: DateRange;
  lines: readonly StatementJournalLine[];
  collections: readonly StatementCollection[];
  /** Given, the lines are those of the period and what came before is summed here. */
  opening?: StatementOpening;
}): OwnerStatement {
  const { currency, period } = input;
  const opening = input.opening ?? statementOpening(input.lines, currency, period.start);
  const kept = input.lines.filter(
    (l) => l.currency === currency && compareDates(l.entryDate, period.start) >= 0 && compareDates(l.entryDate, period.end) <= 0,
  );
  const openingCashMinor = opening.cashMinor;
  let closingCashMinor = openingCashMinor;
  for (const l of kept) closingCashMinor += treasuryDelta(l);
  const periodLines = kept;
  const entries = new Map<string, StatementJournalLine[]>();
  for (const l of periodLines) {
    const group = entries.get(l.entryId);
    if (group) group.push(l);
    else entries.set(l.entryId, [l]);
  }
  const movements = Object.fromEntries(statementKinds.map((k) => [k, 0])) as Record<StatementKind, number>;
  const details: StatementDetail[] = [];
  for (const [entryId, group] of entries) {
    const amountMinor = group.reduce((s, l) => s + treasuryDelta(l), 0);
    if (amountMinor === 0) continue;
    const first = group[0]!;
    const kind = statementKind(first.sourceType, new Set(group.map((l) => l.role)));
    movements[kind] += amountMinor;
    details.push({ entryId, date: first.entryDate, propertyId: first.propertyId, description: first.description ?? '', kind, amountMinor });
  }
  details.sort((a, b) => compareDates(a.date, b.date));
  const moved = statementKinds.reduce((s, k) => s + movements[k], 0);

  const leases = new Map<string, LeaseFigures>();
  const figures = (leaseId: string, propertyId: string | null) => {
    let f = leases.get(leaseId);
    if (!f) {
      f = { leaseId, propertyId, calledMinor: 0, collectedMinor: 0, depositsCollectedMinor: 0, outstandingEndMinor: 0 };
      leases.set(leaseId, f);
    }
    return f;
  };
  for (const l of periodLines) {
    if (!l.leaseId) continue;
    if (['rent_revenue', 'late_fee_revenue', 'other_revenue'].includes(l.role) &&
        (l.sourceType === 'charge' || l.sourceType === 'charge_cancellation' || l.sourceType === 'deposit_transfer')) {
      figures(l.leaseId, l.propertyId).calledMinor += l.creditMinor - l.debitMinor;
    }
  }
  for (const r of opening.receivables) figures(r.leaseId, r.propertyId).outstandingEndMinor += r.receivableMinor;
  for (const l of kept) {
    if (l.leaseId && l.role === 'tenant_receivable') figures(l.leaseId, l.propertyId).outstandingEndMinor += l.debitMinor - l.creditMinor;
  }
  for (const c of input.collections) {
    if (c.currency !== currency || !c.leaseId || !isInRange(c.date, period)) continue;
    const sign = c.kind === 'reversal' ? -1 : 1;
    const f = figures(c.leaseId, c.propertyId);
    let collected = c.prepaymentMinor;
    let deposits = 0;
    for (const a of c.allocations) {
      if (a.category === 'deposit') deposits += a.amountMinor;
      else collected += a.amountMinor;
    }
    f.collectedMinor += sign * collected;
    f.depositsCollectedMinor += sign * deposits;
  }
  const depositsHeldEndMinor = kept
    .filter((l) => l.role === 'security_deposit_liability')
    .reduce((s, l) => s + l.creditMinor - l.debitMinor, opening.depositLiabilityMinor);
  const advancesHeldEndMinor = kept
    .filter((l) => l.role === 'tenant_prepayment')
    .reduce((s, l) => s + l.creditMinor - l.debitMinor, opening.advancesMinor);
  return {
    currency, period, openingCashMinor, closingCashMinor, movements,
    invariantHolds: openingCashMinor + moved === closingCashMinor,
    details,
    leases: [...leases.values()].filter((f) => f.calledMinor || f.collectedMinor || f.depositsCollectedMinor || f.outstandingEndMinor),
    depositsHeldEndMinor,
    advancesHeldEndMinor,
    availableMinor: closingCashMinor - depositsHeldEndMinor - advancesHeldEndMinor,
  };
}

/** The fees and the statement of one owner's statement data. The deposits held are those the
 * owner received and still holds (`depositsHeldEndMinor`); without that figure, the journal's
 * liability less the deposits invoiced and never collected (`depositsDueEndMinor`), so the amount
 * available never asks the owner for a deposit nobody paid. */
export function assembleOwnerStatement(data: {
  currency: string;
  periodStart: string;
  periodEnd: string;
  lines: readonly StatementJournalLine[];
  /** With the lines of the period only, what the earlier lines sum to (the core's answer). */
  openingCashMinor?: number;
  openingDepositLiabilityMinor?: number;
  openingAdvancesMinor?: number;
  openingReceivables?: StatementOpening['receivables'];
  collections: readonly StatementCollection[];
  mandates: readonly FeeMandate[];
  vatBasisPoints: number;
  depositsDueEndMinor?: number;
  depositsHeldEndMinor?: number;
}): { fees: ManagementFees; statement: OwnerStatement } {
  const period = { start: data.periodStart, end: data.periodEnd };
  const fees = computeManagementFees({
    currency: data.currency, period, collections: data.collections, mandates: data.mandates, vatBasisPoints: data.vatBasisPoints,
  });
  const opening: StatementOpening | undefined =
    data.openingCashMinor === undefined
      ? undefined
      : {
          cashMinor: data.openingCashMinor,
          depositLiabilityMinor: data.openingDepositLiabilityMinor ?? 0,
          advancesMinor: data.openingAdvancesMinor ?? 0,
          receivables: data.openingReceivables ?? [],
        };
  const statement = computeOwnerStatement({ currency: data.currency, period, lines: data.lines, collections: data.collections, opening });
  // The deposits the owner received and still holds, as the core counts them: a deposit invoiced
  // under a former owner and paid to this one is this one's, and the other way round.
  if (data.depositsHeldEndMinor !== undefined) statement.depositsHeldEndMinor = data.depositsHeldEndMinor;
  else statement.depositsHeldEndMinor -= data.depositsDueEndMinor ?? 0;
  statement.availableMinor = statement.closingCashMinor - statement.depositsHeldEndMinor - statement.advancesHeldEndMinor;
  return { fees, statement };
}
