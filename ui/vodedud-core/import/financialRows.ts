// The rows of an import that carry money: leases (with their security deposit), history
// (past charges, received payments, opening balances) and expenses, each with the journal
// entries the core posts for it.

import { allocatePayment } from '../allocation';
import {
  chargeEntry,
  creditLine,
  debitLine,
  depositChargeDescription,
  expenseEntry,
  openingBalanceEntry,
  paymentEntry,
  toEntryWire,
} from '../accounting/builders';
import { maxDate, monthKeyOf, monthPeriod } from '../dates';
import { CheckContext, onlyIssue, orNull } from './checkContext';
import {
  chargeCategoryOptions,
  expenseCategoryOptions,
  historyRowTypeOptions,
  paymentMethodOptions,
} from './columns';
import {
  closingOn,
  findLeaseOn,
  findProperty,
  storedChargeExists,
  storedChargeOfPeriod,
  storedDepositExists,
  storedExpenseExists,
  storedPaymentExists,
  findTenant,
  findUnit,
  leasesOnUnit,
  matchKey,
  type BatchChargeDraft,
  type BatchPaymentDraft,
  type SnapshotLease,
  type SnapshotProperty,
  type SnapshotTenant,
  type SnapshotUnit,
} from './matching';
import type { RowReader } from './rowReader';

const DASH = '\u2014';
const DOT = ' \u00b7 ';
const FAR_END = '9999-12-31';
/** The lease id the core replaces with the lease created by the same row. */
export const LEASE_PLACEHOLDER = '@lease';

const monthStart = (date: string) => monthPeriod(monthKeyOf(date)).start;
const monthEnd = (date: string) => monthPeriod(monthKeyOf(date)).end;

/** Property of the row: found, with the errors of an unknown or archived one. */
function rowProperty(ctx: CheckContext, r: RowReader, name: string | null): SnapshotProperty | null {
  if (name === null) return null;
  const property = findProperty(ctx.snapshot, name);
  if (!property) {
    r.fail('property_name', 'PROPERTY_NOT_FOUND', name);
    return null;
  }
  if (property.archived) {
    r.fail('property_name', 'PROPERTY_ARCHIVED_NO_ENTRY', name);
    return null;
  }
  return property;
}

function rowUnit(r: RowReader, property: SnapshotProperty | null, label: string | null, includeArchived: boolean): SnapshotUnit | null {
  if (!property) return null;
  const unit = findUnit(property, label, includeArchived);
  if (unit.ok) return unit.value;
  r.fail('unit_label', unit.code, label);
  return null;
}

interface TenantCells {
  email: string | null;
  phone: string | null;
  lastName: string | null;
  firstName: string | null;
}

function tenantCells(ctx: CheckContext, r: RowReader): TenantCells {
  return {
    email: r.email('tenant_email'),
    phone: r.phone('tenant_phone', ctx.options.defaults.countryCode),
    lastName: r.text('tenant_last_name'),
    firstName: r.text('tenant_first_name'),
  };
}

function anyTenantCell(ctx: CheckContext, r: RowReader): boolean {
  return ['tenant_email', 'tenant_phone', 'tenant_last_name', 'tenant_first_name'].some((key) => r.raw(key) !== '');
}

function tenantName(tenant: SnapshotTenant): string {
  return `${tenant.firstName} ${tenant.lastName}`.trim();
}

// ---- leases ----

export function* checkLeases(ctx: CheckContext, indices: readonly number[]): Generator<void, void, unknown> {
  const { snapshot, locale, today } = ctx;
  const trackingDefault = monthStart(today);
  const references = new Set(snapshot.leases.map((lease) => matchKey(lease.contractReference)).filter((key) => key !== ''));
  const accepted: { line: number; unitId: string; start: string; end: string }[] = [];
  for (const index of indices) {
    yield;
    const line = ctx.line(index);
    const r = ctx.reader(index);
    const name = r.text('property_name');
    const label = orNull(r.raw('unit_label'));
    const ids = tenantCells(ctx, r);
    const startsOn = r.date('starts_on');
    const endsOn = r.date('ends_on');
    if (startsOn && endsOn && endsOn < startsOn) r.fail('ends_on', 'ENDS_BEFORE_START', endsOn);
    const dueDay = r.integer('due_day') ?? 5;
    ctx.rule(r, 'due_day', 'lease.dueDay', dueDay);
    const found = name === null ? null : findProperty(snapshot, name);
    const currency = found?.currency ?? ctx.options.defaults.currency;
    const monthlyRentMinor = r.amount('monthly_rent', currency);
    ctx.rule(r, 'monthly_rent', 'lease.monthlyRent', monthlyRentMinor);
    const depositMinor = r.amount('security_deposit', currency) ?? 0;
    ctx.rule(r, 'security_deposit', 'lease.securityDeposit', depositMinor);
    const depositReceivedOn = r.date('deposit_received_on');
    const depositMethod = r.raw('deposit_method') === '' ? 'cash' : r.option('deposit_method', paymentMethodOptions) ?? 'cash';
    if (depositReceivedOn && depositMinor === 0) r.fail('deposit_received_on', 'DEPOSIT_DATE_WITHOUT_AMOUNT');
    if (depositReceivedOn && depositReceivedOn > today) r.fail('deposit_received_on', 'PAYMENT_IN_FUTURE', ctx.date(depositReceivedOn));
    const trackingGiven = r.date('charge_tracking_starts_on');
    const percent = r.percent('late_fee_rate_percent');
    const lateFeeBasisPoints = percent === null ? 500 : Math.round(percent * 100);
    ctx.rule(r, 'late_fee_rate_percent', 'lease.lateFeeBasisPoints', lateFeeBasisPoints);
    const lateFeeAfterDays = r.integer('late_fee_after_days') ?? 30;
    ctx.rule(r, 'late_fee_after_days', 'lease.lateFeeAfterDays', lateFeeAfterDays);
    const reference = orNull(r.raw('contract_reference'));
    if (reference !== null && references.has(matchKey(reference))) r.fail('contract_reference', 'LEASE_REFERENCE_TAKEN', reference);
    const who =
      [ids.firstName, ids.lastName].filter(Boolean).join(' ') || ids.email || ids.phone || '?';
    const summary = `${name ?? DASH}${label ? `${DOT}${label}` : ''} ${DASH} ${who}`;
    const property = rowProperty(ctx, r, name);
    const unit = rowUnit(r, property, label, false);
    const tenant = findTenant(snapshot, ids);
    if (!tenant.ok) r.fail('tenant_last_name', tenant.code, ids.lastName);
    if (unit?.occupancyStatus === 'unavailable') r.fail('unit_label', 'UNIT_UNAVAILABLE', unit.label);
    const ended = endsOn !== null && endsOn < today;
    const end = endsOn ?? FAR_END;
    if (unit && startsOn) {
      const overlapping = accepted.find((other) => other.unitId === unit.id && other.start <= end && other.end >= startsOn);
      if (overlapping) r.fail('unit_label', 'DUPLICATE_IN_FILE', String(overlapping.line));
    }
    if (ctx.manager && property && depositMinor > 0) {
      if (startsOn) {
        const closing = closingOn(snapshot, property.id, currency, startsOn);
        if (closing) r.fail('starts_on', 'PERIOD_CLOSED', ctx.closing(closing));
      }
      if (depositReceivedOn) {
        const closing = closingOn(snapshot, property.id, currency, depositReceivedOn);
        if (closing) r.fail('deposit_received_on', 'PERIOD_CLOSED', ctx.closing(closing));
      }
    }
    if (r.errors() || !property || !unit || !tenant.ok || !startsOn || monthlyRentMinor === null) {
      ctx.push(line, 'error', summary, r.issues());
      continue;
    }
    const onUnit = leasesOnUnit(snapshot, unit.id);
    if (onUnit.some((lease) => lease.tenantId === tenant.value.id && lease.startsOn === startsOn)) {
      r.note(null, 'LEASE_EXISTS');
      ctx.push(line, 'duplicate', summary, r.issues());
      continue;
    }
    if (!ended && onUnit.some((lease) => lease.status === 'active')) {
      ctx.push(line, 'error', summary, onlyIssue('unit_label', 'UNIT_HAS_ACTIVE_LEASE', locale, unit.label));
      continue;
    }
    const overlap = onUnit.find((lease: SnapshotLease) => lease.startsOn <= end && (lease.endsOn ?? FAR_END) >= startsOn);
    if (overlap) {
      ctx.push(line, 'error', summary, onlyIssue('starts_on', 'LEASE_OVERLAP', locale, overlap.endsOn ?? overlap.startsOn));
      continue;
    }
    accepted.push({ line, unitId: unit.id, start: startsOn, end });
    if (reference !== null) references.add(matchKey(reference));
    if (ended) r.note(null, 'LEASE_IMPORTED_ENDED', endsOn);
    if (depositMinor > 0 && !depositReceivedOn) r.note('deposit_received_on', 'DEPOSIT_NOT_RECEIVED');
    let deposit = null;
    let depositPayment = null;
    if (depositMinor > 0) {
      const charge: BatchChargeDraft = {
        id: ctx.newId(),
        propertyId: property.id,
        unitId: unit.id,
        leaseId: LEASE_PLACEHOLDER,
        parentChargeId: null,
        category: 'deposit',
        description: depositChargeDescription(locale, tenantName(tenant.value)),
        currency,
        amountMinor: depositMinor,
        dueDate: startsOn,
        periodStart: null,
        periodEnd: null,
        source: 'imported',
        policyBasisPoints: null,
      };
      deposit = { charge, entry: toEntryWire(chargeEntry(charge), ctx.options.accountingStandard) };
      if (depositReceivedOn) {
        const payment: BatchPaymentDraft = {
          propertyId: property.id,
          unitId: unit.id,
          leaseId: LEASE_PLACEHOLDER,
          tenantId: tenant.value.id,
          method: depositMethod,
          currency,
          amountMinor: depositMinor,
          receivedOn: depositReceivedOn,
          reference: null,
          notes: null,
          idempotencyKey: null,
        };
        const allocations = [{ chargeId: charge.id, amountMinor: depositMinor }];
        const built = paymentEntry({ ...payment, id: 'pending', description: charge.description }, allocations, 0);
        depositPayment = { line, payment, allocations, prepaymentMinor: 0, entry: toEntryWire(built, ctx.options.accountingStandard) };
      }
    }
    ctx.batch.leases.push({
      line,
      input: {
        unitId: unit.id,
        tenantId: tenant.value.id,
        startsOn,
        endsOn,
        dueDay,
        monthlyRentMinor,
        securityDepositMinor: depositMinor,
        chargeTrackingStartsOn: trackingGiven ?? maxDate(startsOn, trackingDefault),
        prorateFirstMonth: false,
        prorateLastMonth: false,
        lateFeeEnabled: percent !== null && lateFeeBasisPoints > 0,
        lateFeeBasisPoints,
        lateFeeAfterDays,
        contractReference: reference,
        notes: orNull(r.raw('notes')),
      },
      endedOn: ended ? endsOn : null,
      deposit,
      depositPayment,
    });
    ctx.push(line, 'create', summary, r.issues());
  }
}

// ---- history ----

interface OpenCharge {
  id: string;
  currency: string;
  category: string;
  amountMinor: number;
  amountPaidMinor: number;
  dueDate: string;
  periodStart: string | null;
  leaseId: string | null;
}

interface KeptHistoryRow {
  line: number;
  reader: RowReader;
  summary: string;
  rowType: string;
  property: SnapshotProperty;
  unit: SnapshotUnit;
  lease: SnapshotLease | null;
  tenantId: string | null;
  date: string;
  amountMinor: number;
  category: string;
  method: string;
  periodStart: string | null;
  periodEnd: string | null;
  description: string;
  reference: string | null;
  notes: string | null;
}

const texts = {
  openingBalance: { fr: 'Solde d’ouverture au ', en: 'Opening balance as of ' },
  rent: { fr: 'Loyer ', en: 'Rent ' },
  payment: { fr: 'Encaissement importé', en: 'Imported receipt' },
  receipt: { fr: 'Reçu d’origine n° ', en: 'Original receipt no. ' },
};

export function* checkHistory(ctx: CheckContext, indices: readonly number[]): Generator<void, void, unknown> {
  const { snapshot, locale, today } = ctx;
  const kept: KeptHistoryRow[] = [];
  const fileKeys = new Map<string, number>();
  const periodKeys = new Map<string, number>();
  for (const index of indices) {
    yield;
    const line = ctx.line(index);
    const r = ctx.reader(index);
    const rowType = r.option('row_type', historyRowTypeOptions);
    const name = r.text('property_name');
    const label = orNull(r.raw('unit_label'));
    const ids = tenantCells(ctx, r);
    const date = r.date('date');
    const found = name === null ? null : findProperty(snapshot, name);
    const currency = found?.currency ?? ctx.options.defaults.currency;
    const amountMinor = r.amount('amount', currency);
    const category =
      rowType === 'charge' ? (r.raw('category') === '' ? 'rent' : r.option('category', chargeCategoryOptions) ?? 'rent') : 'other';
    const method = rowType === 'payment' ? (r.raw('method') === '' ? 'cash' : r.option('method', paymentMethodOptions) ?? 'cash') : 'cash';
    let periodStart = r.date('period_start');
    let periodEnd = r.date('period_end');
    const reference = orNull(r.raw('reference'));
    const receiptNumber = orNull(r.raw('receipt_number'));
    const notesCell = orNull(r.raw('notes'));
    const typeLabel = historyRowTypeOptions.find((option) => option.value === rowType)?.label[locale] ?? '?';
    const summary = [typeLabel, name ?? DASH, ...(label ? [label] : []), ctx.date(date), ctx.money(amountMinor, currency)].join(DOT);
    const property = rowProperty(ctx, r, name);
    const unit = rowUnit(r, property, label, true);
    if (amountMinor !== null && amountMinor <= 0) {
      r.fail('amount', rowType === 'opening_balance' && amountMinor < 0 ? 'OPENING_BALANCE_NEGATIVE' : 'MUST_BE_POSITIVE', r.raw('amount'));
    }
    if (rowType === 'payment' && date && date > today) r.fail('date', 'PAYMENT_IN_FUTURE', ctx.date(date));
    let tenant: SnapshotTenant | null = null;
    if (anyTenantCell(ctx, r)) {
      const result = findTenant(snapshot, ids);
      if (result.ok) tenant = result.value;
      else r.fail('tenant_last_name', result.code, ids.lastName);
    }
    let lease: SnapshotLease | null = null;
    if (unit && date) {
      lease = findLeaseOn(snapshot, unit.id, tenant?.id ?? null, date);
      if (!lease && (rowType === 'payment' || rowType === 'opening_balance' || category === 'rent' || category === 'deposit')) {
        r.fail('unit_label', rowType === 'charge' && category === 'rent' ? 'RENT_NEEDS_LEASE' : 'LEASE_NOT_FOUND', label);
      }
    }
    if (rowType === 'charge' && date) {
      if (category === 'rent' && periodStart === null) {
        periodStart = monthStart(date);
        periodEnd = periodEnd ?? monthEnd(date);
      } else if (periodStart !== null && periodEnd === null) {
        periodEnd = monthEnd(periodStart);
      }
    } else if (rowType !== 'charge') {
      periodStart = null;
      periodEnd = null;
    }
    if (periodStart && periodEnd && periodEnd < periodStart) r.fail('period_end', 'ENDS_BEFORE_START', periodEnd);
    const description =
      orNull(r.raw('description')) ??
      (rowType === 'opening_balance'
        ? `${texts.openingBalance[locale]}${date ?? ''}`
        : rowType === 'payment'
          ? ''
          : category === 'rent' && periodStart
            ? `${texts.rent[locale]}${periodStart.slice(0, 7)}`
            : chargeCategoryOptions.find((option) => option.value === category)?.label[locale] ?? category);
    const fileKey = [rowType, unit?.id ?? '', date ?? '', amountMinor ?? '', rowType === 'payment' ? reference ?? '' : matchKey(description)].join('|');
    const earlier = fileKeys.get(fileKey);
    if (earlier !== undefined) r.fail(null, 'DUPLICATE_IN_FILE', String(earlier));
    else fileKeys.set(fileKey, line);
    if (rowType === 'charge' && lease && periodStart) {
      const periodKey = [lease.id, category, periodStart].join('|');
      const before = periodKeys.get(periodKey);
      if (before !== undefined) r.fail('period_start', 'DUPLICATE_IN_FILE', String(before));
      else periodKeys.set(periodKey, line);
    }
    if (ctx.manager && property && date && amountMinor !== null) {
      const on = rowType === 'charge' && periodStart ? periodStart : date;
      const closing = closingOn(snapshot, property.id, property.currency, on);
      if (closing) r.fail('date', 'PERIOD_CLOSED', ctx.closing(closing));
    }
    if (r.errors() || !rowType || !property || !unit || !date || amountMinor === null) {
      ctx.push(line, 'error', summary, r.issues());
      continue;
    }
    const notes = [notesCell, receiptNumber ? `${texts.receipt[locale]}${receiptNumber}` : null].filter(Boolean).join(` ${DASH} `) || null;
    kept.push({
      line,
      reader: r,
      summary,
      rowType,
      property,
      unit,
      lease,
      tenantId: tenant?.id ?? lease?.tenantId ?? null,
      date,
      amountMinor,
      category,
      method,
      periodStart,
      periodEnd,
      description: description || `${texts.payment[locale]} ${DASH} ${unit.label}`,
      reference,
      notes,
    });
  }

  // Second pass: charges before payments, each by date then line, so that a payment is
  // allocated to the file's own charges wherever they stand in the file.
  const open = new Map<string, OpenCharge[]>();
  const bucketOf = (leaseId: string | null, unitId: string | null) => (leaseId ? leaseId : unitId ? `unit:${unitId}` : null);
  for (const charge of snapshot.charges) {
    if (charge.status === 'cancelled' || charge.status === 'draft' || charge.amountMinor - charge.amountPaidMinor <= 0) continue;
    const bucket = bucketOf(charge.leaseId, charge.unitId);
    if (!bucket) continue;
    const list = open.get(bucket) ?? [];
    list.push({ ...charge });
    open.set(bucket, list);
  }
  const order = (row: KeptHistoryRow) => (row.rowType === 'payment' ? 1 : 0);
  const sorted = [...kept].sort((a, b) => order(a) - order(b) || (a.date < b.date ? -1 : a.date > b.date ? 1 : 0) || a.line - b.line);
  const standard = ctx.options.accountingStandard;
  for (const row of sorted) {
    const r = row.reader;
    const currency = row.property.currency;
    const leaseId = row.lease?.id ?? null;
    const bucket = bucketOf(leaseId, row.unit.id) as string;
    if (row.rowType !== 'payment') {
      let duplicate: string | null = null;
      if (storedChargeExists(snapshot, row.unit.id, row.category, row.date, row.amountMinor, row.description)) {
        duplicate = 'CHARGE_EXISTS';
      } else if (row.category === 'deposit' && leaseId && storedDepositExists(snapshot, leaseId, row.amountMinor)) {
        duplicate = 'DEPOSIT_EXISTS';
      } else if (leaseId && row.periodStart) {
        const same = storedChargeOfPeriod(snapshot, leaseId, row.category, row.periodStart);
        if (same) duplicate = same.status === 'cancelled' ? 'CHARGE_PERIOD_TAKEN' : row.category === 'rent' ? 'CHARGE_EXISTS' : 'CHARGE_PERIOD_TAKEN';
      }
      if (duplicate) {
        r.note(null, duplicate);
        ctx.push(row.line, 'duplicate', row.summary, r.issues());
        continue;
      }
      const charge: BatchChargeDraft = {
        id: ctx.newId(),
        propertyId: row.property.id,
        unitId: row.unit.id,
        leaseId,
        parentChargeId: null,
        category: row.category,
        description: row.description,
        currency,
        amountMinor: row.amountMinor,
        dueDate: row.date,
        periodStart: row.periodStart,
        periodEnd: row.periodEnd,
        source: 'imported',
        policyBasisPoints: null,
      };
      const extra = { unitId: row.unit.id, leaseId };
      const built =
        row.rowType === 'opening_balance'
          ? openingBalanceEntry({
              id: charge.id,
              propertyId: row.property.id,
              currency,
              on: row.date,
              description: row.description,
              lines: [debitLine('tenant_receivable', row.amountMinor, extra), creditLine('retained_earnings', row.amountMinor, extra)],
            })
          : chargeEntry(charge);
      ctx.batch.charges.push({ line: row.line, charge, entry: toEntryWire(built, standard) });
      const list = open.get(bucket) ?? [];
      list.push({
        id: charge.id,
        currency,
        category: row.category,
        amountMinor: row.amountMinor,
        amountPaidMinor: 0,
        dueDate: row.date,
        periodStart: row.periodStart,
        leaseId,
      });
      open.set(bucket, list);
      ctx.push(row.line, 'create', row.summary, r.issues());
      continue;
    }
    const reference = row.reference ?? '';
    if (storedPaymentExists(snapshot, row.unit.id, row.amountMinor, row.date, reference)) {
      r.note(null, 'PAYMENT_EXISTS');
      ctx.push(row.line, 'duplicate', row.summary, r.issues());
      continue;
    }
    const lastDay = monthEnd(row.date);
    const candidates = (open.get(bucket) ?? []).filter((charge) => charge.dueDate <= lastDay && charge.currency === currency);
    const plan = allocatePayment({ amountMinor: row.amountMinor, currency }, candidates, 'oldest_due_first');
    for (const allocation of plan.lines) {
      const charge = candidates.find((c) => c.id === allocation.chargeId);
      if (charge) charge.amountPaidMinor += allocation.amountMinor;
    }
    const payment: BatchPaymentDraft = {
      propertyId: row.property.id,
      unitId: row.unit.id,
      leaseId,
      tenantId: row.tenantId,
      method: row.method,
      currency,
      amountMinor: row.amountMinor,
      receivedOn: row.date,
      reference: row.reference,
      notes: row.notes,
      idempotencyKey: null,
    };
    const built = paymentEntry({ ...payment, id: 'pending', description: row.description }, plan.lines, plan.prepaymentMinor);
    ctx.batch.payments.push({
      line: row.line,
      payment,
      allocations: plan.lines,
      prepaymentMinor: plan.prepaymentMinor,
      entry: toEntryWire(built, standard),
    });
    if (plan.prepaymentMinor > 0) r.note(null, 'PREPAYMENT', ctx.money(plan.prepaymentMinor, currency));
    ctx.push(row.line, 'create', row.summary, r.issues());
  }
}

// ---- expenses ----

export function* checkExpenses(ctx: CheckContext, indices: readonly number[]): Generator<void, void, unknown> {
  const { snapshot, today } = ctx;
  const fileKeys = new Map<string, number>();
  for (const index of indices) {
    yield;
    const line = ctx.line(index);
    const r = ctx.reader(index);
    const name = r.text('property_name');
    const label = orNull(r.raw('unit_label'));
    const found = name === null ? null : findProperty(snapshot, name);
    const currency = found?.currency ?? ctx.options.defaults.currency;
    const date = r.date('date');
    const category = r.option('category', expenseCategoryOptions);
    const description = r.text('description');
    const vendor = orNull(r.raw('vendor'));
    const amountMinor = r.amount('amount', currency);
    ctx.rule(r, 'amount', 'expense.amount', amountMinor);
    const paidWith = r.raw('paid_with') === '' ? null : r.option('paid_with', paymentMethodOptions);
    const reference = orNull(r.raw('reference'));
    const summary = [name ?? DASH, ctx.date(date), description ?? DASH, ctx.money(amountMinor, currency)].join(DOT);
    const property = rowProperty(ctx, r, name);
    const unit = label === null ? null : rowUnit(r, property, label, false);
    if (paidWith && date && date > today) r.fail('date', 'EXPENSE_PAID_IN_FUTURE', ctx.date(date));
    if (ctx.manager && property && date) {
      const closing = closingOn(snapshot, property.id, currency, date);
      if (closing) r.fail('date', 'PERIOD_CLOSED', ctx.closing(closing));
    }
    if (property && date && amountMinor !== null) {
      const fileKey = [property.id, date, amountMinor, matchKey(description)].join('|');
      const earlier = fileKeys.get(fileKey);
      if (earlier !== undefined) r.fail(null, 'DUPLICATE_IN_FILE', String(earlier));
      else fileKeys.set(fileKey, line);
    }
    if (r.errors() || !property || !date || !category || !description || amountMinor === null) {
      ctx.push(line, 'error', summary, r.issues());
      continue;
    }
    if (storedExpenseExists(snapshot, property.id, date, amountMinor, description)) {
      r.note(null, 'EXPENSE_EXISTS');
      ctx.push(line, 'duplicate', summary, r.issues());
      continue;
    }
    const expense = {
      propertyId: property.id,
      unitId: unit?.id ?? null,
      category,
      vendor,
      description,
      currency,
      amountMinor,
      incurredOn: date,
      paidOn: paidWith ? date : null,
      paidWith,
      reference,
    };
    const built = expenseEntry({ ...expense, id: 'pending' });
    ctx.batch.expenses.push({ line, expense, entry: toEntryWire(built, ctx.options.accountingStandard) });
    ctx.push(line, 'create', summary, r.issues());
  }
}
