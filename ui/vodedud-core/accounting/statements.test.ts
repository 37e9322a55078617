import { describe, expect, it } from 'vitest';
import {
  agingReport,
  balanceSheet,
  cashFlowCategories,
  cashFlowCategoryOf,
  cashFlowStatement,
  incomeStatement,
  matchesStatementFilter,
  occupancySummary,
  rentRoll,
  signedBalance,
  statementLinesOfSums,
  toStatementLines,
  trialBalance,
  type JournalRow,
  type JournalSum,
  type ReceivableCharge,
  type StatementLine,
} from './statements';

// ---------------------------------------------------------------------------
// Small journal builders for the fixtures: one balanced entry at a time.

type Leg = readonly [role: string, debitMinor: number, creditMinor: number];

interface EntryOptions {
  propertyId?: string | null;
  ownerId?: string | null;
  currency?: string;
}

let entrySeq = 0;

function entry(date: string, sourceType: string, legs: readonly Leg[], options: EntryOptions = {}): JournalRow[] {
  const entryId = `e${++entrySeq}`;
  return legs.map(([role, debitMinor, creditMinor]) => ({
    entryId,
    entryDate: date,
    propertyId: options.propertyId === undefined ? 'p-xof' : options.propertyId,
    unitId: null,
    leaseId: null,
    currency: options.currency ?? 'XOF',
    role,
    accountCode: '000',
    debitMinor,
    creditMinor,
    sourceType,
    sourceId: `s${entrySeq}`,
    description: sourceType,
    memo: null,
    ownerId: options.ownerId === undefined ? 'o-1' : options.ownerId,
  }));
}

/** debit one role, credit another, the same amount */
function move(date: string, sourceType: string, debitRole: string, creditRole: string, amount: number, options?: EntryOptions) {
  return entry(date, sourceType, [[debitRole, amount, 0], [creditRole, 0, amount]], options);
}

const pad = (n: number) => String(n).padStart(2, '0');

/**
 * A year of operations of two properties: an XOF building of owner o-1 and an EUR flat of owner
 * o-2, with an opening bank balance brought forward from the year before.
 */
function yearOfOperations(): StatementLine[] {
  const rows: JournalRow[] = [];
  rows.push(...move('2023-12-31', 'opening_balance', 'bank', 'retained_earnings', 1_000_000));
  rows.push(...move('2024-01-02', 'owner_contribution', 'bank', 'owner_equity', 2_000_000));
  rows.push(...move('2024-01-04', 'charge', 'tenant_receivable', 'security_deposit_liability', 300_000));
  rows.push(...move('2024-01-04', 'payment', 'cash', 'tenant_receivable', 300_000));
  for (let month = 1; month <= 12; month++) {
    const day = `2024-${pad(month)}`;
    rows.push(...move(`${day}-01`, 'charge', 'tenant_receivable', 'rent_revenue', 150_000));
    // November stays unpaid, December is half paid.
    const paid = month === 11 ? 0 : month === 12 ? 75_000 : 150_000;
    if (paid > 0) rows.push(...move(`${day}-05`, 'payment', 'bank', 'tenant_receivable', paid));
  }
  rows.push(...move('2024-03-10', 'charge', 'tenant_receivable', 'late_fee_revenue', 5_000));
  rows.push(...move('2024-03-15', 'payment', 'mobile_money', 'tenant_receivable', 5_000));
  rows.push(...move('2024-04-20', 'expense', 'expense_maintenance', 'supplier_payable', 80_000));
  rows.push(...move('2024-05-02', 'expense_payment', 'supplier_payable', 'cash', 80_000));
  rows.push(...move('2024-06-30', 'expense', 'interest_expense', 'bank', 20_000));
  rows.push(...move('2024-07-10', 'payment', 'cash', 'tenant_prepayment', 10_000));
  rows.push(...move('2024-07-12', 'payment_reversal', 'tenant_prepayment', 'cash', 10_000));
  rows.push(...move('2024-09-01', 'owner_drawing', 'owner_drawings', 'bank', 500_000));
  rows.push(...move('2024-12-31', 'adjustment', 'depreciation_expense', 'accumulated_depreciation', 100_000));

  const eur = { propertyId: 'p-eur', ownerId: 'o-2', currency: 'EUR' };
  rows.push(...move('2024-02-01', 'charge', 'tenant_receivable', 'rent_revenue', 80_000, eur));
  rows.push(...move('2024-02-03', 'payment', 'bank', 'tenant_receivable', 80_000, eur));
  rows.push(...move('2024-08-01', 'expense', 'expense_insurance', 'supplier_payable', 12_345, eur));

  // The journal's order: by entry date, then posting order.
  const ordered = rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => (a.row.entryDate < b.row.entryDate ? -1 : a.row.entryDate > b.row.entryDate ? 1 : a.index - b.index))
    .map(({ row }) => row);
  return toStatementLines(ordered);
}

const YEAR = { start: '2024-01-01', end: '2024-12-31' };
const lines = yearOfOperations();

const amounts = (list: { role: string; amountMinor: number }[]) => list.map((l) => [l.role, l.amountMinor]);

describe('statements over a year of operations', () => {
  it('the income statement separates currencies and operating from non-operating expenses', () => {
    const [eur, xof] = incomeStatement(lines, YEAR, 'SYSCOHADA');
    expect(xof).toMatchObject({
      currency: 'XOF',
      period: YEAR,
      totalRevenueMinor: 1_805_000,
      totalOperatingExpensesMinor: 80_000,
      netOperatingIncomeMinor: 1_725_000,
      totalNonOperatingExpensesMinor: 120_000,
      netResultMinor: 1_605_000,
    });
    expect(amounts(xof!.revenue)).toEqual([['rent_revenue', 1_800_000], ['late_fee_revenue', 5_000]]);
    expect(xof!.revenue[0]).toEqual({
      role: 'rent_revenue',
      code: '7073',
      name: { fr: 'Locations', en: 'Rental income' },
      amountMinor: 1_800_000,
    });
    expect(amounts(xof!.operatingExpenses)).toEqual([['expense_maintenance', 80_000]]);
    // Sorted by the code of the standard: 671 before 681 here, 5700 before 5800 in IFRS.
    expect(amounts(xof!.nonOperatingExpenses)).toEqual([['interest_expense', 20_000], ['depreciation_expense', 100_000]]);
    const ifrs = incomeStatement(lines, YEAR, 'IFRS', { currency: 'XOF' })[0]!;
    expect(ifrs.nonOperatingExpenses.map((l) => l.code)).toEqual(['5700', '5800']);
    expect(eur).toMatchObject({ currency: 'EUR', totalRevenueMinor: 80_000, netOperatingIncomeMinor: 67_655, netResultMinor: 67_655 });
  });

  it('the cash flow gathers treasury movements by direction and source type', () => {
    const [eur, xof] = cashFlowStatement(lines, YEAR);
    expect(xof).toEqual({
      currency: 'XOF',
      period: YEAR,
      openingCashMinor: 1_000_000,
      inflows: [
        { category: 'financing', sourceType: 'owner_contribution', amountMinor: 2_000_000 },
        { category: 'operating', sourceType: 'payment', amountMinor: 1_890_000 },
      ],
      outflows: [
        { category: 'operating', sourceType: 'expense_payment', amountMinor: 80_000 },
        { category: 'operating', sourceType: 'expense', amountMinor: 20_000 },
        { category: 'operating', sourceType: 'payment_reversal', amountMinor: 10_000 },
        { category: 'financing', sourceType: 'owner_drawing', amountMinor: 500_000 },
      ],
      netOperatingMinor: 1_780_000,
      netInvestingMinor: 0,
      netFinancingMinor: 1_500_000,
      netChangeMinor: 3_280_000,
      closingCashMinor: 4_280_000,
      byAccount: [
        { role: 'cash', openingMinor: 0, closingMinor: 220_000 },
        { role: 'bank', openingMinor: 1_000_000, closingMinor: 4_055_000 },
        { role: 'mobile_money', openingMinor: 0, closingMinor: 5_000 },
      ],
    });
    expect(eur).toMatchObject({ openingCashMinor: 0, closingCashMinor: 80_000, byAccount: [{ role: 'bank', openingMinor: 0, closingMinor: 80_000 }] });
  });

  it('the balance sheet balances at the year end, the result not yet closed into equity', () => {
    const [eur, xof] = balanceSheet(lines, '2024-12-31', 'SYSCOHADA');
    expect(xof).toMatchObject({
      currency: 'XOF',
      asOf: '2024-12-31',
      totalAssetsMinor: 4_405_000,
      totalLiabilitiesMinor: 300_000,
      totalEquityMinor: 4_105_000,
      cumulativeResultMinor: 1_605_000,
      balanced: true,
    });
    // Accounts with a zero balance (supplier payable, prepayments) are left out; accumulated
    // depreciation is a negative asset.
    expect(amounts(xof!.assets)).toEqual([
      ['accumulated_depreciation', -100_000],
      ['tenant_receivable', 225_000],
      ['bank', 4_055_000],
      ['mobile_money', 5_000],
      ['cash', 220_000],
    ]);
    expect(amounts(xof!.liabilities)).toEqual([['security_deposit_liability', 300_000]]);
    expect(amounts(xof!.equity)).toEqual([['owner_equity', 2_000_000], ['owner_drawings', -500_000], ['retained_earnings', 1_000_000]]);
    expect(eur).toMatchObject({ totalAssetsMinor: 80_000, totalLiabilitiesMinor: 12_345, totalEquityMinor: 67_655, balanced: true });
    // The closing cash of the cash flow is the treasury of the balance sheet.
    const treasury = xof!.assets.filter((a) => ['cash', 'bank', 'mobile_money'].includes(a.role));
    expect(treasury.reduce((s, a) => s + a.amountMinor, 0)).toBe(cashFlowStatement(lines, YEAR)[1]!.closingCashMinor);
  });

  it.each(['2023-12-31', '2024-01-04', '2024-03-31', '2024-06-30', '2024-09-30', '2024-11-15', '2025-06-30'])(
    'the balance sheet at %s balances in every currency',
    (date) => {
      for (const sheet of balanceSheet(lines, date, 'PCG')) {
        expect(sheet.totalAssetsMinor, sheet.currency).toBe(sheet.totalLiabilitiesMinor + sheet.totalEquityMinor);
        expect(sheet.balanced).toBe(true);
      }
    },
  );

  it('the trial balance has equal debit and credit totals per currency, rows sorted by code', () => {
    const [eur, xof] = trialBalance(lines, YEAR, 'SYSCOHADA');
    expect(xof!.totalDebitMinor).toBe(xof!.totalCreditMinor);
    expect(eur!.totalDebitMinor).toBe(eur!.totalCreditMinor);
    // 2,000,000 contribution + 300,000 ×2 deposit + 1,800,000 rent + 1,575,000 paid + 5,000 ×2 late
    // fee + 80,000 ×2 + 20,000 + 10,000 ×2 + 500,000 + 100,000 (the 2023 opening is outside).
    expect(xof!.totalDebitMinor).toBe(6_785_000);
    const codes = xof!.rows.map((r) => r.code);
    expect(codes).toEqual([...codes].sort((a, b) => a.localeCompare(b)));
    expect(xof!.rows.find((r) => r.role === 'tenant_receivable')).toEqual({
      role: 'tenant_receivable',
      code: '411',
      name: { fr: 'Clients — locataires', en: 'Tenant receivables' },
      debitMinor: 2_105_000,
      creditMinor: 1_880_000,
      balanceMinor: 225_000,
    });
    expect(xof!.rows.find((r) => r.role === 'supplier_payable')).toMatchObject({ debitMinor: 80_000, creditMinor: 80_000, balanceMinor: 0 });
  });

  it.each([
    [{ ownerId: 'o-2' }, ['EUR']],
    [{ propertyId: 'p-xof' }, ['XOF']],
    [{ currency: 'EUR' }, ['EUR']],
    [{ ownerId: '', currency: '', propertyId: null }, ['EUR', 'XOF']],
    [{ ownerId: 'o-1', currency: 'EUR' }, []],
  ])('the filter %j keeps the currencies %j', (filter, currencies) => {
    expect(incomeStatement(lines, YEAR, 'SYSCOHADA', filter).map((s) => s.currency)).toEqual(currencies);
    expect(balanceSheet(lines, '2024-12-31', 'SYSCOHADA', filter).map((s) => s.currency)).toEqual(currencies);
    expect(trialBalance(lines, YEAR, 'SYSCOHADA', filter).map((s) => s.currency)).toEqual(currencies);
  });
});

describe('statement edge cases', () => {
  const period = { start: '2024-03-01', end: '2024-03-31' };

  it('a role whose lines cancel out is still listed in the income statement', () => {
    const rows = toStatementLines([
      ...move('2024-03-01', 'charge', 'tenant_receivable', 'rent_revenue', 100),
      ...move('2024-03-02', 'charge_cancellation', 'rent_revenue', 'tenant_receivable', 100),
    ]);
    const [statement] = incomeStatement(rows, period, 'SYSCOHADA');
    expect(statement!.revenue).toEqual([expect.objectContaining({ role: 'rent_revenue', amountMinor: 0 })]);
    expect(balanceSheet(rows, '2024-03-31', 'SYSCOHADA')[0]!.assets).toEqual([]);
  });

  it('a payment and its reversal in the period give an inflow and an outflow that cancel', () => {
    const rows = toStatementLines([
      ...move('2024-03-03', 'payment', 'cash', 'tenant_receivable', 100),
      ...move('2024-03-04', 'payment_reversal', 'tenant_receivable', 'cash', 100),
    ]);
    const [flow] = cashFlowStatement(rows, period);
    expect(flow!.inflows).toEqual([{ category: 'operating', sourceType: 'payment', amountMinor: 100 }]);
    expect(flow!.outflows).toEqual([{ category: 'operating', sourceType: 'payment_reversal', amountMinor: 100 }]);
    expect(flow!.netChangeMinor).toBe(0);
    // Both figures of the cash account are 0: it is left out.
    expect(flow!.byAccount).toEqual([]);
  });

  it.each([
    ['inside the period: a financing inflow', '2024-03-10', 0, 500],
    ['before the period: part of the opening cash', '2024-02-28', 500, 0],
  ])('an opening balance on the bank %s', (_name, date, opening, financing) => {
    const rows = toStatementLines(move(date, 'opening_balance', 'bank', 'retained_earnings', 500));
    const [flow] = cashFlowStatement(rows, period);
    expect(flow!.openingCashMinor).toBe(opening);
    expect(flow!.netFinancingMinor).toBe(financing);
    expect(flow!.closingCashMinor).toBe(500);
  });

  it('a source type outside the table counts as operating, so the closing cash stays right', () => {
    const rows = toStatementLines(move('2024-03-05', 'bank_import', 'bank', 'other_revenue', 700));
    const [flow] = cashFlowStatement(rows, period);
    expect(flow!.inflows).toEqual([{ category: 'operating', sourceType: 'bank_import', amountMinor: 700 }]);
    expect(flow!.closingCashMinor).toBe(700);
  });

  it('a currency with treasury lines only after the period still has a cash flow of zeros', () => {
    const rows = toStatementLines(move('2024-04-02', 'payment', 'cash', 'tenant_receivable', 1, { currency: 'EUR' }));
    expect(cashFlowStatement(rows, period)).toEqual([
      expect.objectContaining({ currency: 'EUR', openingCashMinor: 0, closingCashMinor: 0, inflows: [], byAccount: [] }),
    ]);
  });

  it('a depreciation line lowers the net result and leaves the operating income alone', () => {
    const base = move('2024-03-01', 'charge', 'tenant_receivable', 'rent_revenue', 1000);
    const withDepreciation = [...base, ...move('2024-03-31', 'adjustment', 'depreciation_expense', 'accumulated_depreciation', 300)];
    const [before] = incomeStatement(toStatementLines(base), period, 'IFRS');
    const [after] = incomeStatement(toStatementLines(withDepreciation), period, 'IFRS');
    expect(after!.netOperatingIncomeMinor).toBe(before!.netOperatingIncomeMinor);
    expect(after!.netResultMinor).toBe(before!.netResultMinor - 300);
  });

  it.each([
    ['a line date', [{ ...lines[0]!, entryDate: '2024-02-30' }], period, 'INVALID_ISO_DATE'],
    ['a period end', lines, { start: '2024-01-01', end: '2024-13-01' }, 'INVALID_ISO_DATE'],
    ['an amount', [{ ...lines[0]!, debitMinor: 0.5 }], period, 'INVALID_MINOR_AMOUNT'],
    ['an unsafe amount', [{ ...lines[0]!, debitMinor: 2 ** 53 }], period, 'INVALID_MINOR_AMOUNT'],
  ])('an invalid %s stops every statement', (_name, rows, p, code) => {
    expect(() => incomeStatement(rows, p, 'SYSCOHADA')).toThrow(code);
    expect(() => cashFlowStatement(rows, p)).toThrow(code);
    expect(() => trialBalance(rows, p, 'SYSCOHADA')).toThrow(code);
    expect(() => balanceSheet(rows, p.end === '2024-13-01' ? p.end : '2024-12-31', 'SYSCOHADA')).toThrow(code);
  });

  it('a sum beyond the safe range stops the computation instead of losing precision', () => {
    const big = Number.MAX_SAFE_INTEGER - 1;
    const rows = toStatementLines([
      ...move('2024-03-01', 'charge', 'tenant_receivable', 'rent_revenue', big),
      ...move('2024-03-02', 'charge', 'tenant_receivable', 'rent_revenue', big),
    ]);
    expect(() => incomeStatement(rows, period, 'PCG')).toThrow('INVALID_MINOR_AMOUNT');
  });
});

describe('lines, filter, balances and categories', () => {
  it('toStatementLines keeps the keys the statements read, in order', () => {
    const [row] = entry('2024-05-01', 'payment', [['cash', 10, 0]]);
    expect(Object.keys(toStatementLines([row!])[0]!)).toEqual([
      'entryId', 'entryDate', 'propertyId', 'unitId', 'currency', 'role',
      'debitMinor', 'creditMinor', 'sourceType', 'description', 'ownerId',
    ]);
  });

  const line: StatementLine = toStatementLines(entry('2024-05-01', 'payment', [['cash', 10, 0]], { propertyId: null }))[0]!;

  it.each([
    [{}, true],
    [{ propertyId: null }, true],
    [{ propertyId: 'p-xof' }, false],
    // An empty property id is a real condition; an empty owner or currency is not.
    [{ propertyId: '' }, false],
    [{ ownerId: '' }, true],
    [{ ownerId: 'o-1' }, true],
    [{ ownerId: 'o-2' }, false],
    [{ currency: '' }, true],
    [{ currency: 'XOF', ownerId: 'o-1' }, true],
    [{ currency: 'xof' }, false],
  ])('filter %j → %s', (filter, expected) => {
    expect(matchesStatementFilter(line, filter)).toBe(expected);
  });

  it.each([
    ['cash', 100, 30, 70],
    ['interest_expense', 100, 30, 70],
    ['accumulated_depreciation', 0, 50, -50],
    ['supplier_payable', 100, 30, -70],
    ['owner_drawings', 100, 0, -100],
    ['rent_revenue', 0, 90, 90],
  ])('the signed balance of %s with debit %i and credit %i is %i', (role, debit, credit, expected) => {
    expect(signedBalance(role, debit, credit)).toBe(expected);
  });

  it('the signed balance of an unknown role is refused', () => {
    expect(() => signedBalance('Cash', 1, 0)).toThrow('UNKNOWN_ACCOUNT_ROLE:Cash');
  });

  it('categorises the fourteen source types, none as investing', () => {
    expect(Object.keys(cashFlowCategories)).toHaveLength(14);
    expect(Object.entries(cashFlowCategories).filter(([, c]) => c === 'financing').map(([s]) => s).sort()).toEqual([
      'deposit_transfer', 'opening_balance', 'owner_contribution', 'owner_drawing',
    ]);
    expect(Object.values(cashFlowCategories)).not.toContain('investing');
    expect(cashFlowCategoryOf('expense_reversal')).toBe('operating');
    expect(cashFlowCategoryOf('toString')).toBeNull();
    expect(cashFlowCategoryOf('PAYMENT')).toBeNull();
  });
});

describe('aging of receivables', () => {
  const asOf = '2024-06-30';
  const charge = (dueDate: string, amountMinor: number, extra: Partial<ReceivableCharge> = {}): ReceivableCharge => ({
    currency: 'XOF', amountMinor, amountPaidMinor: 0, dueDate, status: 'overdue', ...extra,
  });

  it.each([
    ['due today', '2024-06-30', 'current'],
    ['due in 90 days', '2024-09-28', 'current'],
    ['due 1 day ago', '2024-06-29', '1-30'],
    ['due 30 days ago', '2024-05-31', '1-30'],
    ['due 31 days ago', '2024-05-30', '31-60'],
    ['due 61 days ago', '2024-04-30', '61-90'],
    ['due 90 days ago', '2024-04-01', '61-90'],
    ['due 91 days ago', '2024-03-31', '90+'],
    ['due years ago', '2019-01-01', '90+'],
  ])('a charge %s is in the bucket %s', (_name, dueDate, label) => {
    const [report] = agingReport([charge(dueDate, 100)], asOf);
    const filled = report!.buckets.filter((b) => b.count > 0);
    expect(filled.map((b) => b.label)).toEqual([label]);
  });

  it('ages open amounts only, per currency, with the default buckets', () => {
    const reports = agingReport(
      [
        charge('2024-06-10', 1000, { amountPaidMinor: 400, status: 'partially_paid' }),
        charge('2024-06-01', 500, { amountPaidMinor: 500, status: 'paid' }),
        charge('2024-06-01', 500, { status: 'cancelled' }),
        charge('2024-06-01', 500, { status: 'draft' }),
        charge('2024-06-01', 500, { amountPaidMinor: 600 }),
        charge('2024-01-01', 250, { currency: 'EUR' }),
        charge('2024-06-15', 50),
      ],
      asOf,
    );
    expect(reports.map((r) => r.currency)).toEqual(['EUR', 'XOF']);
    expect(reports[1]).toEqual({
      currency: 'XOF',
      asOf,
      totalMinor: 650,
      buckets: [
        { label: 'current', fromDays: null, toDays: 0, amountMinor: 0, count: 0 },
        { label: '1-30', fromDays: 1, toDays: 30, amountMinor: 650, count: 2 },
        { label: '31-60', fromDays: 31, toDays: 60, amountMinor: 0, count: 0 },
        { label: '61-90', fromDays: 61, toDays: 90, amountMinor: 0, count: 0 },
        { label: '90+', fromDays: 91, toDays: null, amountMinor: 0, count: 0 },
      ],
    });
    expect(reports[0]!.buckets.at(-1)).toMatchObject({ label: '90+', amountMinor: 250, count: 1 });
  });

  it('builds its buckets from other bounds and refuses bounds that do not rise', () => {
    const [report] = agingReport([charge('2024-06-01', 1)], asOf, [7, 45]);
    expect(report!.buckets.map((b) => b.label)).toEqual(['current', '1-7', '8-45', '45+']);
    expect(report!.buckets[2]!.count).toBe(1);
    for (const bounds of [[], [30, 30], [0, 30], [60, 30], [1.5]]) {
      expect(() => agingReport([], asOf, bounds)).toThrow('INVALID_AGING_BOUNDS');
    }
  });

  it('refuses an invalid date', () => {
    expect(() => agingReport([charge('2024-02-30', 1)], asOf)).toThrow('INVALID_ISO_DATE');
    expect(() => agingReport([], '30/06/2024')).toThrow('INVALID_ISO_DATE');
  });
});

describe('occupancy and rent roll', () => {
  const units = (occupied: number, vacant: number, unavailable: number) => [
    ...Array.from({ length: occupied }, () => ({ occupancyStatus: 'occupied' })),
    ...Array.from({ length: vacant }, () => ({ occupancyStatus: 'vacant' })),
    ...Array.from({ length: unavailable }, () => ({ occupancyStatus: 'unavailable' })),
  ];

  it.each([
    [10, 5, 2, { occupied: 10, vacant: 5, unavailable: 2, rentable: 15, occupancyRate: 2 / 3, vacancyRate: 1 / 3 }],
    [0, 0, 3, { occupied: 0, vacant: 0, unavailable: 3, rentable: 0, occupancyRate: 0, vacancyRate: 0 }],
    [0, 0, 0, { occupied: 0, vacant: 0, unavailable: 0, rentable: 0, occupancyRate: 0, vacancyRate: 0 }],
    [1, 0, 0, { occupied: 1, vacant: 0, unavailable: 0, rentable: 1, occupancyRate: 1, vacancyRate: 0 }],
  ])('%i occupied, %i vacant, %i unavailable', (o, v, u, expected) => {
    expect(occupancySummary(units(o, v, u))).toEqual(expected);
  });

  it('gives each unit its active lease, tenant and open charges in its currency', () => {
    const rows = rentRoll({
      asOf: '2024-06-15',
      units: [
        { id: 'u1', propertyId: 'p1', label: 'Villa · A', occupancyStatus: 'occupied', currency: 'XOF' },
        { id: 'u2', propertyId: 'p1', label: 'Villa · B', occupancyStatus: 'vacant', currency: 'XOF' },
      ],
      leases: [
        { id: 'l0', unitId: 'u1', tenantId: 't0', status: 'ended', startsOn: '2022-01-01', endsOn: '2023-12-31', dueDay: 1, monthlyRentMinor: 90_000 },
        { id: 'l1', unitId: 'u1', tenantId: 't1', status: 'active', startsOn: '2024-01-01', endsOn: null, dueDay: 5, monthlyRentMinor: 100_000 },
        { id: 'l2', unitId: 'u1', tenantId: 't0', status: 'active', startsOn: '2024-02-01', endsOn: null, dueDay: 1, monthlyRentMinor: 1 },
      ],
      tenants: [{ id: 't0', displayName: 'Old Tenant' }, { id: 't1', displayName: 'Awa Diallo' }],
      charges: [
        { unitId: 'u1', currency: 'XOF', amountMinor: 100_000, amountPaidMinor: 40_000, dueDate: '2024-06-05', status: 'partially_paid' },
        { unitId: 'u1', currency: 'XOF', amountMinor: 100_000, amountPaidMinor: 0, dueDate: '2024-06-15', status: 'due' },
        { unitId: 'u1', currency: 'XOF', amountMinor: 100_000, amountPaidMinor: 0, dueDate: '2024-05-05', status: 'cancelled' },
        { unitId: 'u1', currency: 'XOF', amountMinor: 100_000, amountPaidMinor: 100_000, dueDate: '2024-05-05', status: 'paid' },
        { unitId: 'u1', currency: 'EUR', amountMinor: 999, amountPaidMinor: 0, dueDate: '2024-05-05', status: 'overdue' },
        { unitId: null, currency: 'XOF', amountMinor: 5, amountPaidMinor: 0, dueDate: '2024-05-05', status: 'overdue' },
      ],
    });
    expect(rows).toEqual([
      {
        propertyId: 'p1', unitId: 'u1', unitLabel: 'Villa · A', occupancyStatus: 'occupied',
        tenantName: 'Awa Diallo', leaseId: 'l1', monthlyRentMinor: 100_000, currency: 'XOF', dueDay: 5,
        leaseStartsOn: '2024-01-01', leaseEndsOn: null, outstandingMinor: 160_000, overdueMinor: 60_000,
      },
      {
        propertyId: 'p1', unitId: 'u2', unitLabel: 'Villa · B', occupancyStatus: 'vacant',
        tenantName: null, leaseId: null, monthlyRentMinor: null, currency: 'XOF', dueDay: null,
        leaseStartsOn: null, leaseEndsOn: null, outstandingMinor: 0, overdueMinor: 0,
      },
    ]);
  });
});

// ---------------------------------------------------------------------------
// The statements over the journal's sums

describe('statements over the sums of a period', () => {
  // Lines in the listing's order: two properties of two owners, one without property, lines
  // before, within and after the period, cash in and out under one source type, a 0 line.
  const L = (entryDate: string, propertyId: string | null, ownerId: string | null, role: string, debitMinor: number,
    creditMinor: number, sourceType: string, currency = 'XOF'): StatementLine => ({
    entryId: `e-${entryDate}-${role}`, entryDate, propertyId, unitId: null, currency, role, debitMinor, creditMinor,
    sourceType, description: 'x', ownerId,
  });
  const lines: StatementLine[] = [
    L('2023-11-02', 'p1', 'o1', 'owner_equity', 0, 50000, 'opening_balance'),
    L('2023-11-02', 'p1', 'o1', 'bank', 50000, 0, 'opening_balance'),
    L('2023-12-20', 'p2', 'o2', 'cash', 9000, 0, 'payment'),
    L('2023-12-20', 'p2', 'o2', 'rent_revenue', 0, 9000, 'payment'),
    L('2024-01-05', 'p1', 'o1', 'expense_maintenance', 1200, 0, 'expense_payment'),
    L('2024-01-05', 'p1', 'o1', 'cash', 0, 1200, 'expense_payment'),
    L('2024-02-01', 'p1', 'o1', 'tenant_receivable', 30000, 0, 'charge'),
    L('2024-02-01', 'p1', 'o1', 'rent_revenue', 0, 30000, 'charge'),
    L('2024-02-02', 'p1', 'o1', 'tenant_receivable', 25000, 0, 'charge'),
    L('2024-02-02', 'p1', 'o1', 'rent_revenue', 0, 25000, 'charge'),
    L('2024-02-03', 'p1', 'o1', 'cash', 30000, 0, 'payment'),
    L('2024-02-03', 'p1', 'o1', 'tenant_receivable', 0, 30000, 'payment'),
    L('2024-02-04', 'p2', 'o2', 'cash', 0, 500, 'payment'),
    L('2024-02-04', 'p2', 'o2', 'tenant_prepayment', 500, 0, 'payment'),
    L('2024-03-09', null, 'o0', 'bank', 0, 700, 'owner_drawing'),
    L('2024-03-09', null, 'o0', 'owner_drawings', 700, 0, 'owner_drawing'),
    L('2024-03-10', 'p2', 'o2', 'cash', 0, 0, 'adjustment'),
    L('2024-04-11', 'p1', 'o1', 'cash', 4000, 0, 'payment', 'EUR'),
    L('2024-04-11', 'p1', 'o1', 'rent_revenue', 0, 4000, 'payment', 'EUR'),
    L('2024-05-12', 'p2', 'o2', 'cash', 15000, 0, 'payment'),
    L('2024-05-12', 'p2', 'o2', 'rent_revenue', 0, 15000, 'payment'),
    L('2024-07-01', 'p1', 'o1', 'cash', 99000, 0, 'payment'),
    L('2024-07-01', 'p1', 'o1', 'rent_revenue', 0, 99000, 'payment'),
  ];

  // The sums as the core answers them: before the period, within it and after it apart, per
  // currency, property, owner, role, source type and side, in the order of the first lines.
  function sumsOf(period: { start: string; end: string }): JournalSum[] {
    const sums = new Map<string, JournalSum>();
    for (const line of lines) {
      const part = line.entryDate < period.start ? 'before' : line.entryDate <= period.end ? 'within' : 'after';
      const key = JSON.stringify([part, line.debitMinor >= line.creditMinor, line.currency,
        line.propertyId, line.ownerId, line.role, line.sourceType]);
      const sum = sums.get(key) ?? { currency: line.currency, propertyId: line.propertyId, ownerId: line.ownerId,
        role: line.role, sourceType: line.sourceType, firstDate: line.entryDate, debitMinor: 0, creditMinor: 0, lines: 0 };
      sum.debitMinor += line.debitMinor;
      sum.creditMinor += line.creditMinor;
      sum.lines += 1;
      sums.set(key, sum);
    }
    return [...sums.values()];
  }

  const periods = [
    { start: '2024-01-01', end: '2024-06-30' },
    { start: '2024-02-01', end: '2024-02-29' },
    { start: '2024-03-10', end: '2024-03-10' },
    { start: '2020-01-01', end: '2020-12-31' },
    { start: '2023-01-01', end: '2025-12-31' },
  ];
  const filters = [{}, { propertyId: 'p1' }, { propertyId: 'p2', ownerId: 'o2' }, { ownerId: 'o1' }, { ownerId: 'o0' }, { propertyId: 'p1', ownerId: 'o2' }];
  const cases = periods.flatMap((period) => filters.map((filter) => [period, filter] as const));

  it.each(cases)('over %j and %j, every statement is the one of the lines', (period, filter) => {
    const sums = sumsOf(period);
    expect(sums.reduce((n, sum) => n + sum.lines, 0)).toBe(lines.length);
    const folded = statementLinesOfSums(sums);
    expect(incomeStatement(folded, period, 'SYSCOHADA', filter)).toEqual(incomeStatement(lines, period, 'SYSCOHADA', filter));
    expect(cashFlowStatement(folded, period, filter)).toEqual(cashFlowStatement(lines, period, filter));
    expect(balanceSheet(folded, period.end, 'SYSCOHADA', filter)).toEqual(balanceSheet(lines, period.end, 'SYSCOHADA', filter));
    expect(trialBalance(folded, period, 'SYSCOHADA', filter)).toEqual(trialBalance(lines, period, 'SYSCOHADA', filter));
  });
});
