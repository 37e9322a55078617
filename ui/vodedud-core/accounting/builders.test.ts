import { describe, expect, it } from 'vitest';
import { parseMoney } from '../money';
import {
  type EntryWire,
  type BuiltEntry,
  type BuiltLine,
  type ChargeEntryInput,
  type PaymentEntryInput,
  UnbalancedEntryError,
  assertBalanced,
  chargeCancellationEntry,
  chargeEntry,
  creditLine,
  debitLine,
  depositChargeDescription,
  depositReturnDescription,
  depositReturnEntry,
  depositTransferDescription,
  depositTransferEntries,
  entryTotals,
  expenseEntry,
  expenseReversalEntry,
  expenseRoleForCategory,
  lateFeeDescription,
  leaseCancelledReason,
  leaseEndedReason,
  managementFeeDescription,
  openingBalanceEntry,
  ownerContributionEntry,
  ownerDrawingEntry,
  ownerMovementDescription,
  paymentDescription,
  paymentEntry,
  paymentReversalEntry,
  rentChargeDescription,
  storedPaymentReversalEntry,
  revenueRoleForCategory,
  toEntryWire,
  treasuryRoleForMethod,
} from './builders';

const xof = (text: string) => parseMoney(text, 'XOF').amountMinor;
const kwd = (text: string) => parseMoney(text, 'KWD').amountMinor;
const eur = (text: string) => parseMoney(text, 'EUR').amountMinor;

// The account codes the entries must carry, written out per standard for the roles used here.
const CODES: Record<string, Record<string, string>> = {
  SYSCOHADA: {
    cash: '571', bank: '521', mobile_money: '538', tenant_receivable: '411', tenant_prepayment: '4191',
    security_deposit_liability: '165', supplier_payable: '401', owner_equity: '103', owner_drawings: '104',
    retained_earnings: '121', rent_revenue: '7073', late_fee_revenue: '7078', other_revenue: '758',
    expense_maintenance: '624', expense_management_fees: '632',
  },
  IFRS: {
    cash: '1000', bank: '1010', mobile_money: '1020', tenant_receivable: '1200', tenant_prepayment: '2000',
    security_deposit_liability: '2100', supplier_payable: '2200', owner_equity: '3000', owner_drawings: '3100',
    retained_earnings: '3200', rent_revenue: '4000', late_fee_revenue: '4100', other_revenue: '4900',
    expense_maintenance: '5000', expense_management_fees: '5400',
  },
  PCG: {
    cash: '531', bank: '512', mobile_money: '517', tenant_receivable: '411', tenant_prepayment: '4191',
    security_deposit_liability: '165', supplier_payable: '401', owner_equity: '101', owner_drawings: '108',
    retained_earnings: '110', rent_revenue: '7061', late_fee_revenue: '7088', other_revenue: '758',
    expense_maintenance: '615', expense_management_fees: '622',
  },
};
const STANDARDS = ['SYSCOHADA', 'IFRS', 'PCG'] as const;

const rentCharge: ChargeEntryInput = {
  id: 'ch-1', propertyId: 'p-1', unitId: 'u-1', leaseId: 'l-1', category: 'rent',
  description: 'Loyer 2025-03 — A1 — Awa Diallo', currency: 'XOF', amountMinor: xof('150 000'),
  dueDate: '2025-03-05', periodStart: '2025-03-01',
};
const feeCharge: ChargeEntryInput = {
  id: 'ch-2', propertyId: 'p-2', unitId: null, leaseId: 'l-2', category: 'fee',
  description: 'Pénalité de retard 5 % — Loyer', currency: 'KWD', amountMinor: kwd('12.750'),
  dueDate: '2025-04-01', periodStart: null,
};
const xofPayment: PaymentEntryInput = {
  id: 'pending', propertyId: 'p-1', unitId: 'u-1', leaseId: 'l-1', method: 'mobile_money', currency: 'XOF',
  amountMinor: xof('200 000'), receivedOn: '2025-03-07', description: 'Encaissement Mobile money — A1 — Awa Diallo',
};
const kwdPayment: PaymentEntryInput = {
  id: 'pay-9', propertyId: 'p-2', unitId: null, leaseId: 'l-2', method: 'cheque', currency: 'KWD',
  amountMinor: kwd('125.500'), receivedOn: '2025-04-02', description: 'R-2025-0007',
};
const feeExpense = expenseEntry({
  id: 'ex-7', propertyId: 'p-1', unitId: null, category: 'management_fees', currency: 'XOF',
  amountMinor: xof('45000'), incurredOn: '2025-03-31', description: 'Honoraires de gestion 2025-03 — Villa', paidWith: 'bank_transfer',
});
const [transferOut, transferIn] = depositTransferEntries({
  id: 'tr-1', propertyId: 'p-1', currency: 'XOF', amountMinor: xof('300000'), on: '2025-05-01',
  description: 'Dépôts de garantie transférés — Villa',
});

type Line = [role: string, debit: number, credit: number, unitId?: string | null, leaseId?: string | null, memo?: string | null];
interface Case {
  name: string;
  built: BuiltEntry;
  head: Omit<EntryWire, 'lines'>;
  lines: Line[];
}

const cases: Case[] = [
  {
    name: 'rent charge (XOF)',
    built: chargeEntry(rentCharge),
    head: { entryDate: '2025-03-01', currency: 'XOF', description: 'Loyer 2025-03 — A1 — Awa Diallo', sourceType: 'charge', sourceId: 'ch-1', propertyId: 'p-1' },
    lines: [['tenant_receivable', 150000, 0, 'u-1', 'l-1'], ['rent_revenue', 0, 150000, 'u-1', 'l-1']],
  },
  {
    name: 'charge cancellation (KWD)',
    built: chargeCancellationEntry(feeCharge, '2025-04-10', 'Saisie en double'),
    head: { entryDate: '2025-04-10', currency: 'KWD', description: 'Annulation — Pénalité de retard 5 % — Loyer — Saisie en double', sourceType: 'charge_cancellation', sourceId: 'ch-2', propertyId: 'p-2' },
    lines: [['late_fee_revenue', 12750, 0, null, 'l-2'], ['tenant_receivable', 0, 12750, null, 'l-2']],
  },
  {
    name: 'payment with prepayment (XOF)',
    built: paymentEntry(xofPayment, [{ amountMinor: 150000 }, { amountMinor: 30000 }], 20000),
    head: { entryDate: '2025-03-07', currency: 'XOF', description: 'Encaissement Mobile money — A1 — Awa Diallo', sourceType: 'payment', sourceId: 'pending', propertyId: 'p-1' },
    lines: [
      ['mobile_money', 200000, 0, 'u-1', 'l-1'],
      ['tenant_receivable', 0, 180000, 'u-1', 'l-1'],
      ['tenant_prepayment', 0, 20000, 'u-1', 'l-1', 'Avance non affectée'],
    ],
  },
  {
    name: 'payment reversal (KWD)',
    built: paymentReversalEntry(kwdPayment, [{ amountMinor: 125500 }], 0, '2025-04-20', 'Chèque impayé par la banque'),
    head: { entryDate: '2025-04-20', currency: 'KWD', description: 'Contre-passation — R-2025-0007 — Chèque impayé par la banque', sourceType: 'payment_reversal', sourceId: 'pay-9', propertyId: 'p-2' },
    lines: [['bank', 0, 125500, null, 'l-2'], ['tenant_receivable', 125500, 0, null, 'l-2']],
  },
  {
    name: 'paid expense (EUR)',
    built: expenseEntry({
      id: 'pending', propertyId: 'p-3', unitId: 'u-3', category: 'maintenance', currency: 'EUR',
      amountMinor: eur('1 234,56'), incurredOn: '2025-02-14', description: 'Plomberie', paidWith: 'cash',
    }),
    head: { entryDate: '2025-02-14', currency: 'EUR', description: 'Plomberie', sourceType: 'expense', sourceId: 'pending', propertyId: 'p-3' },
    lines: [['expense_maintenance', 123456, 0, 'u-3'], ['cash', 0, 123456, 'u-3']],
  },
  {
    name: 'expense reversal (XOF)',
    built: expenseReversalEntry(feeExpense, '2025-03-31', 'Clôture erronée'),
    head: { entryDate: '2025-03-31', currency: 'XOF', description: 'Honoraires de gestion 2025-03 — Villa — Clôture erronée', sourceType: 'expense_reversal', sourceId: 'ex-7', propertyId: 'p-1' },
    lines: [['expense_management_fees', 0, 45000], ['bank', 45000, 0]],
  },
  {
    name: 'deposit return with withholding (KWD)',
    built: depositReturnEntry({
      id: 'pending', propertyId: 'p-2', unitId: 'u-2', leaseId: 'l-2', currency: 'KWD', depositMinor: kwd('300'),
      withheldMinor: kwd('50.250'), method: 'cash', returnedOn: '2025-06-30', description: 'Restitution du dépôt de garantie — B2 — Omar',
    }),
    head: { entryDate: '2025-06-30', currency: 'KWD', description: 'Restitution du dépôt de garantie — B2 — Omar', sourceType: 'deposit_return', sourceId: 'pending', propertyId: 'p-2' },
    lines: [
      ['security_deposit_liability', 300000, 0, 'u-2', 'l-2'],
      ['cash', 0, 249750, 'u-2', 'l-2'],
      ['other_revenue', 0, 50250, 'u-2', 'l-2', 'Retenue sur dépôt de garantie'],
    ],
  },
  {
    name: 'owner contribution (XOF)',
    built: ownerContributionEntry({ id: 'mv-1', propertyId: null, currency: 'XOF', amountMinor: 1000000, on: '2025-01-15', method: 'bank_transfer', description: 'Apport — Kossi' }),
    head: { entryDate: '2025-01-15', currency: 'XOF', description: 'Apport — Kossi', sourceType: 'owner_contribution', sourceId: 'mv-1', propertyId: null },
    lines: [['bank', 1000000, 0], ['owner_equity', 0, 1000000]],
  },
  {
    name: 'owner drawing (KWD)',
    built: ownerDrawingEntry({ id: 'mv-2', currency: 'KWD', amountMinor: kwd('500'), on: '2025-01-31', method: 'mobile_money', description: 'Reversement — Kossi' }),
    head: { entryDate: '2025-01-31', currency: 'KWD', description: 'Reversement — Kossi', sourceType: 'owner_drawing', sourceId: 'mv-2', propertyId: null },
    lines: [['owner_drawings', 500000, 0], ['mobile_money', 0, 500000]],
  },
  {
    name: 'deposit transfer, first entry (XOF)',
    built: transferOut,
    head: { entryDate: '2025-05-01', currency: 'XOF', description: 'Dépôts de garantie transférés — Villa', sourceType: 'deposit_transfer', sourceId: 'tr-1', propertyId: 'p-1' },
    lines: [['security_deposit_liability', 300000, 0], ['bank', 0, 300000]],
  },
  {
    name: 'deposit transfer, second entry (XOF)',
    built: transferIn,
    head: { entryDate: '2025-05-01', currency: 'XOF', description: 'Dépôts de garantie transférés — Villa', sourceType: 'deposit_transfer', sourceId: 'tr-1', propertyId: 'p-1' },
    lines: [['bank', 300000, 0], ['security_deposit_liability', 0, 300000]],
  },
  {
    name: 'opening balance (KWD)',
    built: openingBalanceEntry({
      id: 'ch-5', propertyId: 'p-2', currency: 'KWD', on: '2024-12-31', description: 'Solde d’ouverture',
      lines: [
        debitLine('tenant_receivable', kwd('80.125'), { unitId: 'u-2', leaseId: 'l-2' }),
        creditLine('retained_earnings', kwd('80.125'), { unitId: 'u-2', leaseId: 'l-2' }),
      ],
    }),
    head: { entryDate: '2024-12-31', currency: 'KWD', description: 'Solde d’ouverture', sourceType: 'opening_balance', sourceId: 'ch-5', propertyId: 'p-2' },
    lines: [['tenant_receivable', 80125, 0, 'u-2', 'l-2'], ['retained_earnings', 0, 80125, 'u-2', 'l-2']],
  },
];

describe('entries on the three charts', () => {
  it.each(cases.flatMap((c) => STANDARDS.map((standard) => [c.name, standard, c] as const)))(
    '%s on %s',
    (_name, standard, c) => {
      const wire: EntryWire = toEntryWire(c.built, standard);
      expect(wire).toEqual({
        ...c.head,
        lines: c.lines.map(([role, debitMinor, creditMinor, unitId = null, leaseId = null, memo = null]) => ({
          role, accountCode: CODES[standard]![role], debitMinor, creditMinor, unitId, leaseId, memo,
        })),
      });
    },
  );

  it('writes the wire keys in their declared order', () => {
    const wire = toEntryWire(cases[0]!.built, 'PCG');
    expect(Object.keys(wire)).toEqual(['entryDate', 'currency', 'description', 'sourceType', 'sourceId', 'propertyId', 'lines']);
    expect(Object.keys(wire.lines[0]!)).toEqual(['role', 'accountCode', 'debitMinor', 'creditMinor', 'unitId', 'leaseId', 'memo']);
  });
});

const shape = (entry: BuiltEntry) => entry.lines.map((l) => [l.role, l.debitMinor, l.creditMinor, l.memo ?? null]);

describe('role tables', () => {
  it.each([
    ['cash', 'cash'], ['mobile_money', 'mobile_money'], ['bank_transfer', 'bank'], ['card', 'bank'],
    ['cheque', 'bank'], ['other', 'bank'], ['Cash', undefined], ['toString', undefined], ['', undefined], [null, undefined],
  ])('method %j → %j', (method, role) => {
    expect(treasuryRoleForMethod(method)).toBe(role);
  });

  it.each([
    ['rent', 'rent_revenue'], ['fee', 'late_fee_revenue'], ['deposit', 'security_deposit_liability'],
    ['utilities', 'other_revenue'], ['other', 'other_revenue'], ['maintenance', undefined], ['constructor', undefined],
  ])('charge category %j → %j', (category, role) => {
    expect(revenueRoleForCategory(category)).toBe(role);
  });

  it.each([
    ['maintenance', 'expense_maintenance'], ['utilities', 'expense_utilities'], ['insurance', 'expense_insurance'],
    ['property_tax', 'expense_property_tax'], ['management_fees', 'expense_management_fees'],
    ['bank_fees', 'expense_bank_fees'], ['interest', 'interest_expense'], ['other', 'expense_other'],
    ['rent', undefined], [undefined, undefined],
  ])('expense category %j → %j', (category, role) => {
    expect(expenseRoleForCategory(category)).toBe(role);
  });

  it('lets an unknown method or category fail at the conversion', () => {
    const byCrypto = paymentEntry({ ...xofPayment, method: 'crypto' }, [{ amountMinor: 200000 }]);
    expect(() => toEntryWire(byCrypto, 'SYSCOHADA')).toThrow('UNKNOWN_ACCOUNT_ROLE:undefined');
    const oddCharge = chargeEntry({ ...rentCharge, category: 'parking' });
    expect(() => toEntryWire(oddCharge, 'IFRS')).toThrow('UNKNOWN_ACCOUNT_ROLE:undefined');
  });
});

describe('builder rules', () => {
  it.each([
    ['rent', '2025-03-01', '2025-03-05', '2025-03-01'],
    ['deposit', null, '2025-03-01', '2025-03-01'],
    ['fee', null, '2025-03-15', '2025-03-15'],
    ['other', '', '2025-03-20', '2025-03-20'],
  ])('a %s charge with period start %j due %s is dated %s', (category, periodStart, dueDate, expected) => {
    expect(chargeEntry({ ...rentCharge, category, periodStart, dueDate }).entryDate).toBe(expected);
  });

  it.each([
    ['fully allocated', [50000], 0, [['mobile_money', 50000, 0, null], ['tenant_receivable', 0, 50000, null]]],
    ['split allocation', [20000, 30000], 0, [['mobile_money', 50000, 0, null], ['tenant_receivable', 0, 50000, null]]],
    ['partly prepaid', [40000], 10000, [['mobile_money', 50000, 0, null], ['tenant_receivable', 0, 40000, null], ['tenant_prepayment', 0, 10000, 'Avance non affectée']]],
    ['all prepaid', [], 50000, [['mobile_money', 50000, 0, null], ['tenant_prepayment', 0, 50000, 'Avance non affectée']]],
  ])('payment %s', (_name, amounts, prepayment, lines) => {
    const built = paymentEntry({ ...xofPayment, amountMinor: 50000 }, amounts.map((amountMinor) => ({ amountMinor })), prepayment);
    expect(shape(built)).toEqual(lines);
  });

  it.each([
    [[40000], 0, 'ALLOCATION_TOTAL_MISMATCH'],
    [[40000], 20000, 'ALLOCATION_TOTAL_MISMATCH'],
    [[40000.5], 9999.5, 'INVALID_LINE_AMOUNT'],
    [[60000], -10000, 'UNBALANCED_ENTRY:'],
  ])('payment of 50000 with allocations %j and prepayment %j throws %s', (amounts, prepayment, code) => {
    const payment = { ...xofPayment, amountMinor: 50000 };
    const allocations = amounts.map((amountMinor) => ({ amountMinor }));
    expect(() => paymentEntry(payment, allocations, prepayment)).toThrow(code);
    expect(() => paymentReversalEntry(payment, allocations, prepayment, '2025-04-01', 'Erreur de saisie')).toThrow(code);
  });

  it.each(['card', 'cheque', 'mobile_money', 'cash', 'other'])('a payment reversal by %s mirrors the payment line for line', (method) => {
    const payment = { ...xofPayment, method, id: 'pay-3' };
    const allocations = [{ amountMinor: 150000 }, { amountMinor: 30000 }];
    const original = paymentEntry(payment, allocations, 20000);
    const reversal = paymentReversalEntry(payment, allocations, 20000, '2025-04-01', 'Erreur de saisie');
    expect(reversal.lines).toEqual(original.lines.map((l) => ({ ...l, debitMinor: l.creditMinor, creditMinor: l.debitMinor })));
    expect(reversal.lines[0]!.role).toBe(treasuryRoleForMethod(method));
    expect([reversal.sourceType, reversal.sourceId, reversal.propertyId]).toEqual(['payment_reversal', 'pay-3', 'p-1']);
  });

  // A cheque of 250000: deposit 50000 and January 100000 at recording, 100000 held as an advance.
  it.each([
    ['nothing since', {}, [150000, 100000]],
    ['60000 of the advance applied to February', { advanceApplied: [{ amountMinor: 60000 }] }, [210000, 40000]],
    ['the advance refunded with the deposit', { advanceRefundedMinor: 100000 }, [250000, 0]],
    ['30000 applied, the rest refunded', { advanceApplied: [{ amountMinor: 30000 }], advanceRefundedMinor: 70000 }, [250000, 0]],
  ])('the reversal of a stored payment, %s, gives back the receivable and the advance it still holds', (_what, since, [receivable, advance]) => {
    const payment = { ...xofPayment, id: 'pay-4', method: 'cheque', amountMinor: 250000 };
    const parts = { prepaymentMinor: 100000, allocations: [{ amountMinor: 50000 }, { amountMinor: 100000 }], ...since };
    const reversal = storedPaymentReversalEntry(payment, parts, '2025-02-05', 'Chèque sans provision');
    const sum = (role: string, side: 'debitMinor' | 'creditMinor') =>
      reversal.lines.filter((l) => l.role === role).reduce((s, l) => s + l[side], 0);
    expect([sum('bank', 'creditMinor'), sum('tenant_receivable', 'debitMinor'), sum('tenant_prepayment', 'debitMinor')])
      .toEqual([250000, receivable, advance]);
    expect(reversal.lines.every((l) => ['bank', 'tenant_receivable', 'tenant_prepayment'].includes(l.role ?? ''))).toBe(true);
    expect(reversal.lines.every((l) => l.leaseId === payment.leaseId)).toBe(true);
  });

  it.each([
    [null, 'supplier_payable'],
    ['', 'supplier_payable'],
    ['card', 'bank'],
    ['mobile_money', 'mobile_money'],
  ])('an expense paid with %j credits %s and carries the unit but no lease', (paidWith, role) => {
    const built = expenseEntry({
      id: 'pending', propertyId: 'p-1', unitId: 'u-1', category: 'utilities', currency: 'XOF',
      amountMinor: 18000, incurredOn: '2025-03-02', description: 'Eau', paidWith,
    });
    expect(built.lines.map((l) => l.role)).toEqual(['expense_utilities', role]);
    for (const line of built.lines) {
      expect(line.unitId).toBe('u-1');
      expect('leaseId' in line).toBe(false);
    }
    expect(toEntryWire(built, 'IFRS').lines.map((l) => l.leaseId)).toEqual([null, null]);
  });

  it.each([chargeEntry(rentCharge), cases[5]!.built, paymentEntry(xofPayment, [], 200000)])(
    'refuses to reverse an entry of type $sourceType as an expense',
    (entry) => {
      expect(() => expenseReversalEntry(entry, '2025-04-01', 'Erreur')).toThrow('NOT_AN_EXPENSE_ENTRY');
    },
  );

  const deposit = (depositMinor: number, withheldMinor: number, method = 'bank_transfer') =>
    depositReturnEntry({
      id: 'pending', propertyId: 'p-1', unitId: 'u-1', leaseId: 'l-1', currency: 'XOF', depositMinor,
      withheldMinor, method, returnedOn: '2025-06-30', description: 'Restitution',
    });

  it.each([
    ['all withheld', 300000, 300000, [['security_deposit_liability', 300000, 0, null], ['other_revenue', 0, 300000, 'Retenue sur dépôt de garantie']]],
    ['nothing withheld', 300000, 0, [['security_deposit_liability', 300000, 0, null], ['bank', 0, 300000, null]]],
  ])('deposit return with %s', (_name, depositMinor, withheldMinor, lines) => {
    expect(shape(deposit(depositMinor, withheldMinor))).toEqual(lines);
  });

  it.each([
    [300000, 300001, 'INVALID_WITHHELD_AMOUNT'],
    [300000, -1, 'INVALID_WITHHELD_AMOUNT'],
    [300000, Number.NaN, 'INVALID_WITHHELD_AMOUNT'],
    [0, 0, 'LINE_MUST_BE_DEBIT_XOR_CREDIT'],
    [300000, 0.5, 'INVALID_LINE_AMOUNT'],
  ])('deposit %j with %j withheld throws %s', (depositMinor, withheldMinor, code) => {
    expect(() => deposit(depositMinor, withheldMinor)).toThrow(code);
  });

  it.each([0, 0.5, -100, Number.NaN, 2 ** 53])('a deposit transfer of %j throws', (amountMinor) => {
    expect(() =>
      depositTransferEntries({ id: 'tr-2', propertyId: 'p-1', currency: 'XOF', amountMinor, on: '2025-05-01', description: 'x' }),
    ).toThrow('INVALID_TRANSFER_AMOUNT');
  });

  it.each([[undefined, 'bank'], [null, 'bank'], ['cash', 'cash']])('a deposit transfer by %j moves through %s and cancels out', (method, role) => {
    const pair = depositTransferEntries({ id: 'tr-3', propertyId: 'p-1', currency: 'KWD', amountMinor: 7250, on: '2025-05-01', description: 'x', method });
    const net = new Map<string, number>();
    for (const line of pair.flatMap((e) => e.lines)) {
      net.set(String(line.role), (net.get(String(line.role)) ?? 0) + line.debitMinor - line.creditMinor);
    }
    expect([...net.keys()].sort()).toEqual([role, 'security_deposit_liability'].sort());
    expect([...net.values()]).toEqual([0, 0]);
  });
});

describe('line makers and checks', () => {
  it('makes lines with their extra keys', () => {
    expect(debitLine('cash', 5, { memo: 'm' })).toEqual({ role: 'cash', debitMinor: 5, creditMinor: 0, memo: 'm' });
    expect(creditLine('bank', 7)).toEqual({ role: 'bank', debitMinor: 0, creditMinor: 7 });
  });

  const line = (debitMinor: unknown, creditMinor: unknown) => ({ role: 'cash', debitMinor, creditMinor }) as unknown as BuiltLine;

  it.each([
    ['2^53 debit', [line(2 ** 53, 0)], 'INVALID_LINE_AMOUNT'],
    ['fractional credit', [line(0, 1.5)], 'INVALID_LINE_AMOUNT'],
    ['text amount', [line('100', 0)], 'INVALID_LINE_AMOUNT'],
    ['missing credit', [line(100, undefined)], 'INVALID_LINE_AMOUNT'],
    ['NaN', [line(Number.NaN, 0)], 'INVALID_LINE_AMOUNT'],
    ['negative debit beside a credit', [line(-5, 10)], 'NEGATIVE_LINE_AMOUNT'],
    ['both zero', [line(0, 0)], 'LINE_MUST_BE_DEBIT_XOR_CREDIT'],
    ['both set', [line(5, 5)], 'LINE_MUST_BE_DEBIT_XOR_CREDIT'],
    ['first faulty line decides', [line(0, 0), line(-1, 0)], 'LINE_MUST_BE_DEBIT_XOR_CREDIT'],
    ['total beyond the safe range', [line(Number.MAX_SAFE_INTEGER, 0), line(1, 0)], 'INVALID_LINE_AMOUNT'],
  ])('entryTotals refuses %s', (_name, lines, code) => {
    expect(() => entryTotals({ lines })).toThrow(code);
  });

  it('sums the totals', () => {
    expect(entryTotals({ lines: [debitLine('cash', 100), creditLine('bank', 60), creditLine('bank', 40)] })).toEqual({ debitMinor: 100, creditMinor: 100 });
  });

  it('refuses a built entry with a 2^53 amount', () => {
    expect(() => chargeEntry({ ...rentCharge, amountMinor: 2 ** 53 })).toThrow('INVALID_LINE_AMOUNT');
  });

  it.each([
    [[debitLine('cash', 100), creditLine('bank', 90)], 100, 90],
    [[], 0, 0],
  ])('assertBalanced throws UnbalancedEntryError %#', (lines, debit, credit) => {
    let error: unknown;
    try {
      assertBalanced({ lines });
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(UnbalancedEntryError);
    const unbalanced = error as UnbalancedEntryError;
    expect([unbalanced.name, unbalanced.message, unbalanced.debitMinor, unbalanced.creditMinor]).toEqual([
      'UnbalancedEntryError', `UNBALANCED_ENTRY:${debit}:${credit}`, debit, credit,
    ]);
  });

  it('returns a balanced entry as it is', () => {
    const entry = { lines: [debitLine('cash', 100), creditLine('bank', 100)] };
    expect(assertBalanced(entry)).toBe(entry);
  });
});

describe('entry descriptions', () => {
  it.each([
    [rentChargeDescription('fr', '2025-03', 'A1', 'Awa Diallo'), 'Loyer 2025-03 — A1 — Awa Diallo'],
    [rentChargeDescription('en', '2025-03', 'A1', 'Awa Diallo'), 'Rent 2025-03 — A1 — Awa Diallo'],
    [depositChargeDescription('fr', 'Awa'), 'Dépôt de garantie — Awa'],
    [depositChargeDescription('en', 'Awa'), 'Security deposit — Awa'],
    [lateFeeDescription('fr', 500, 'Loyer 2025-03'), 'Pénalité de retard 5 % — Loyer 2025-03'],
    [lateFeeDescription('en', 250, 'Rent 2025-03'), 'Late fee 2.5 % — Rent 2025-03'],
    [lateFeeDescription('fr', 250, 'Loyer 2025-03'), 'Pénalité de retard 2.5 % — Loyer 2025-03'],
    [lateFeeDescription('fr', 750, 'Loyer 2025-03'), 'Pénalité de retard 7.5 % — Loyer 2025-03'],
    [lateFeeDescription('fr', 75, 'Loyer 2025-03'), 'Pénalité de retard 0.75 % — Loyer 2025-03'],
    [paymentDescription('fr', 'Espèces', 'A1', 'Awa', '  VIR-88 '), 'Encaissement Espèces — A1 — Awa — VIR-88'],
    [paymentDescription('en', 'Cash', 'A1', 'Awa', '   '), 'Receipt Cash — A1 — Awa'],
    [depositReturnDescription('fr', 'B2', 'Omar'), 'Restitution du dépôt de garantie — B2 — Omar'],
    [depositReturnDescription('en', 'B2', 'Omar'), 'Security deposit return — B2 — Omar'],
    [depositTransferDescription('fr', 'Villa'), 'Dépôts de garantie transférés — Villa'],
    [depositTransferDescription('en', 'Villa'), 'Security deposits transferred — Villa'],
    [managementFeeDescription('fr', 'mars 2025', 'Villa'), 'Honoraires de gestion mars 2025 — Villa'],
    [managementFeeDescription('en', 'March 2025', 'Villa'), 'Management fees March 2025 — Villa'],
    [ownerMovementDescription('fr', 'payout', 'Kossi'), 'Reversement — Kossi'],
    [ownerMovementDescription('en', 'contribution', 'Kossi'), 'Contribution — Kossi'],
    [leaseEndedReason('fr'), 'Bail clos'],
    [leaseEndedReason('en', true), 'Lease ended — property restructured'],
    [leaseEndedReason('fr', true), 'Bail clos — restructuration du bien'],
    [leaseCancelledReason('fr', 'doublon'), 'Bail annulé : doublon'],
    [leaseCancelledReason('en', 'duplicate'), 'Lease cancelled: duplicate'],
  ])('%s', (actual, expected) => {
    expect(actual).toBe(expected);
  });
});
