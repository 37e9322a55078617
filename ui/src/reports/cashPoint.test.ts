import { formatMoney } from '../lib/i18n';
import type { DayCharge, DayExpense, DayOperations, DayReceipt, DayReversal } from '../lib/wire/daybook';
import type { DocumentModel } from '../lib/wire/documents';
import {
  applicationLabel,
  buildCashPointModel,
  cashPointCsv,
  cashPointCsvFileName,
  cashPointDocumentItems,
  cashPointPdfFileName,
  cashPointTotals,
  longDate,
  plainAmount,
  type CashPointModelInput,
  type CashPointOrganization,
} from './cashPoint';

const receipt = (over: Partial<DayReceipt>): DayReceipt => ({
  id: 'p1',
  currency: 'XOF',
  method: 'cash',
  amountMinor: 10_000,
  receivedOn: '2024-05-03',
  receiptNumber: null,
  reference: null,
  reversedOn: null,
  tenantName: 'Awa Diallo',
  propertyName: 'Villa Cocotiers',
  unitLabel: null,
  ...over,
});
const reversal = (over: Partial<DayReversal>): DayReversal => ({
  id: 'v1',
  paymentId: 'p0',
  currency: 'XOF',
  method: 'cash',
  amountMinor: 10_000,
  occurredOn: '2024-05-03',
  reason: 'Chèque rejeté',
  receivedOn: '2024-05-01',
  receiptNumber: 'R-0007',
  tenantName: 'Awa Diallo',
  propertyName: 'Villa Cocotiers',
  ...over,
});
const expense = (over: Partial<DayExpense>): DayExpense => ({
  id: 'e1',
  currency: 'XOF',
  amountMinor: 3_000,
  incurredOn: '2024-05-03',
  paidOn: '2024-05-03',
  paidWith: 'cash',
  category: 'maintenance',
  description: 'Plomberie',
  vendor: 'Koffi SARL',
  propertyName: 'Villa Cocotiers',
  ...over,
});
const charge = (over: Partial<DayCharge>): DayCharge => ({
  id: 'c1',
  currency: 'XOF',
  amountMinor: 50_000,
  amountPaidMinor: 20_000,
  dueDate: '2024-05-03',
  category: 'rent',
  description: 'Loyer mai 2024',
  status: 'partially_paid',
  tenantName: 'Awa Diallo',
  propertyName: 'Résidence Lagune',
  unitLabel: 'A2',
  ...over,
});
const day = (date: string, parts: Partial<Omit<DayOperations, 'date'>> = {}): DayOperations => ({
  date,
  receipts: [],
  reversals: [],
  expenses: [],
  charges: [],
  ...parts,
});

const zero = {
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
};

// A busy day in two currencies.
const busy = day('2024-05-03', {
  receipts: [
    receipt({ id: 'p1', receiptNumber: 'R-0010', method: 'mobile_money', amountMinor: 5_000, reversedOn: '2024-05-03' }),
    receipt({ id: 'p2', currency: 'EUR', method: 'bank_transfer', amountMinor: 15_000, reference: 'VIR-88', tenantName: null }),
    receipt({ id: 'p3', receiptNumber: 'R-0011', amountMinor: 12_000 }),
    receipt({ id: 'p4', amountMinor: 2_000, method: 'cash' }),
  ],
  reversals: [
    reversal({ id: 'v1', paymentId: 'p1', amountMinor: 5_000, receivedOn: '2024-05-03', receiptNumber: 'R-0010', method: 'mobile_money' }),
    reversal({ id: 'v2' }),
  ],
  expenses: [
    expense({ id: 'e1' }),
    expense({ id: 'e2', amountMinor: 1_500, paidOn: '2024-05-04', paidWith: 'cash', description: 'Peinture', vendor: null }),
    expense({ id: 'e3', currency: 'EUR', amountMinor: 15_000, incurredOn: '2024-04-20', paidWith: 'bank_transfer' }),
  ],
  charges: [charge({}), charge({ id: 'c2', amountPaidMinor: 50_000, status: 'paid' })],
});

describe('cashPointTotals', () => {
  it('totals a day per currency, EUR before XOF, methods in their fixed order', () => {
    expect(cashPointTotals('2024-05-03', busy)).toEqual([
      {
        ...zero,
        currency: 'EUR',
        receiptsMinor: 15_000,
        receiptsCount: 1,
        byMethod: [{ method: 'bank_transfer', amountMinor: 15_000, count: 1 }],
        expensesPaidMinor: 15_000,
        expensesPaidCount: 1,
      },
      {
        ...zero,
        currency: 'XOF',
        receiptsMinor: 19_000,
        receiptsCount: 3,
        byMethod: [
          { method: 'cash', amountMinor: 14_000, count: 2 },
          { method: 'mobile_money', amountMinor: 5_000, count: 1 },
        ],
        // Received and reversed the same day: a receipt and a reversal.
        laterReversedMinor: 5_000,
        reversalsMinor: 15_000,
        reversalsCount: 2,
        expensesPaidMinor: 3_000,
        expensesPaidCount: 1,
        expensesIncurredMinor: 1_500,
        expensesIncurredCount: 1,
        netMinor: 1_000,
        // The fully paid charge counts nowhere.
        chargesDueMinor: 30_000,
        chargesDueCount: 1,
      },
    ]);
  });

  it('counts a payment reversed later on both days', () => {
    const received = receipt({ receivedOn: '2024-05-01', reversedOn: '2024-05-03' });
    expect(cashPointTotals('2024-05-01', day('2024-05-01', { receipts: [received] }))).toEqual([
      {
        ...zero,
        currency: 'XOF',
        receiptsMinor: 10_000,
        receiptsCount: 1,
        byMethod: [{ method: 'cash', amountMinor: 10_000, count: 1 }],
        laterReversedMinor: 10_000,
        netMinor: 10_000,
      },
    ]);
    expect(cashPointTotals('2024-05-03', day('2024-05-03', { reversals: [reversal({})] }))).toEqual([
      { ...zero, currency: 'XOF', reversalsMinor: 10_000, reversalsCount: 1, netMinor: -10_000 },
    ]);
  });

  it.each([
    ['a day without operations', day('2024-05-03'), []],
    ['a day with only a fully paid charge', day('2024-05-03', { charges: [charge({ amountPaidMinor: 50_000 })] }), []],
    [
      'a day whose only item is an open charge',
      day('2024-05-03', { charges: [charge({})] }),
      [{ ...zero, currency: 'XOF', chargesDueMinor: 30_000, chargesDueCount: 1 }],
    ],
    [
      'an expense paid tomorrow counts today as incurred only',
      day('2024-05-03', { expenses: [expense({ paidOn: '2024-05-04' })] }),
      [{ ...zero, currency: 'XOF', expensesIncurredMinor: 3_000, expensesIncurredCount: 1 }],
    ],
    [
      'an expense incurred yesterday and paid today counts as paid',
      day('2024-05-03', { expenses: [expense({ incurredOn: '2024-05-02' })] }),
      [{ ...zero, currency: 'XOF', expensesPaidMinor: 3_000, expensesPaidCount: 1, netMinor: -3_000 }],
    ],
    [
      'an unpaid expense of another day counts nowhere',
      day('2024-05-03', { expenses: [expense({ incurredOn: '2024-05-02', paidOn: null })] }),
      [],
    ],
    [
      'a method outside the known list comes after them',
      day('2024-05-03', { receipts: [receipt({ method: 'voucher' }), receipt({ method: 'other', amountMinor: 1 })] }),
      [
        {
          ...zero,
          currency: 'XOF',
          receiptsMinor: 10_001,
          receiptsCount: 2,
          byMethod: [
            { method: 'other', amountMinor: 1, count: 1 },
            { method: 'voucher', amountMinor: 10_000, count: 1 },
          ],
          netMinor: 10_001,
        },
      ],
    ],
  ])('%s', (_name, operations, expected) => {
    expect(cashPointTotals('2024-05-03', operations)).toEqual(expected);
  });

  it('refuses a total beyond the exact integer range', () => {
    const huge = receipt({ amountMinor: Number.MAX_SAFE_INTEGER });
    expect(() => cashPointTotals('2024-05-03', day('2024-05-03', { receipts: [huge, huge] }))).toThrow('AMOUNT_OUT_OF_RANGE');
  });
});

describe('plainAmount', () => {
  it.each([
    ['fr', -150_000, 'EUR', '-1500,00'],
    ['en', -150_000, 'EUR', '-1500.00'],
    ['fr', 10_000, 'XOF', '10000'],
    ['fr', -5, 'TND', '-0,005'],
    ['en', 0, 'EUR', '0.00'],
    ['fr', -0, 'XOF', '0'],
  ])('%s %i %s is %s', (locale, minor, currency, text) => {
    expect(plainAmount(locale, minor, currency)).toBe(text);
  });
});

describe('cashPointCsv', () => {
  const operations = day('2024-05-03', {
    receipts: [
      receipt({ receiptNumber: 'R-0012', reversedOn: '2024-05-04', unitLabel: 'A2' }),
      receipt({ id: 'p9', currency: 'EUR', method: 'card', amountMinor: 2_550, reference: 'CB 77', tenantName: null, unitLabel: 'Villa Cocotiers' }),
    ],
    reversals: [reversal({})],
    expenses: [expense({ description: 'Plomberie; joints' }), expense({ paidOn: null, paidWith: null, vendor: null, amountMinor: 1_500 })],
    charges: [charge({}), charge({ amountPaidMinor: 50_000 })],
  });

  it('writes every operation that counts, then the net of each currency', () => {
    expect(cashPointCsv('fr', operations)).toBe(
      '\uFEFF' +
        'Date;Nature;Référence;Locataire ou fournisseur;Bien;Moyen;Montant;Devise;Remarque\r\n' +
        '03/05/2024;Encaissement;R-0012;Awa Diallo;Villa Cocotiers · A2;Espèces;10000;XOF;contre-passé le 04/05/2024\r\n' +
        '03/05/2024;Encaissement;CB 77;;Villa Cocotiers;Carte;25,50;EUR;\r\n' +
        '03/05/2024;Contre-passation;R-0007;Awa Diallo;Villa Cocotiers;Espèces;-10000;XOF;reçu le 01/05/2024 — Chèque rejeté\r\n' +
        '03/05/2024;Dépense réglée;"Plomberie; joints";Koffi SARL;Villa Cocotiers;Espèces;-3000;XOF;\r\n' +
        '03/05/2024;Dépense engagée (hors trésorerie);Plomberie;;Villa Cocotiers;;-1500;XOF;\r\n' +
        '03/05/2024;Échéance du jour;Loyer mai 2024;Awa Diallo;Résidence Lagune · A2;;30000;XOF;\r\n' +
        '03/05/2024;Solde net du jour;;;;;25,50;EUR;Encaissements − contre-passations − dépenses réglées.\r\n' +
        '03/05/2024;Solde net du jour;;;;;-3000;XOF;Encaissements − contre-passations − dépenses réglées.\r\n',
    );
  });

  it('writes English texts, ISO dates and decimal points', () => {
    const lines = cashPointCsv('en', day('2024-05-03', { expenses: [expense({ currency: 'EUR', amountMinor: 150_000 })] })).split('\r\n');
    expect(lines).toEqual([
      '\uFEFFDate;Type;Reference;Tenant or vendor;Property;Method;Amount;Currency;Note',
      '2024-05-03;Expense paid;Plomberie;Koffi SARL;Villa Cocotiers;Cash;-1500.00;EUR;',
      '2024-05-03;Net balance of the day;;;;;-1500.00;EUR;Receipts − reversals − expenses paid.',
      '',
    ]);
  });

  it('has only its header on a day without operations', () => {
    expect(cashPointCsv('fr', day('2024-05-03'))).toBe(
      '\uFEFFDate;Nature;Référence;Locataire ou fournisseur;Bien;Moyen;Montant;Devise;Remarque\r\n',
    );
  });

  it.each([
    ['fr', null, 'point-de-caisse-2024-05-03.csv', 'point-de-caisse-2024-05-03.pdf'],
    ['en', 'SCI Les Palmiers', 'cash-report-sci-les-palmiers-2024-05-03.csv', 'cash-report-2024-05-03-sci-les-palmiers.pdf'],
    ['fr', '  ', 'point-de-caisse-2024-05-03.csv', 'point-de-caisse-2024-05-03.pdf'],
  ])('names the %s files with owner %s', (locale, owner, csv, pdf) => {
    expect(cashPointCsvFileName(locale, '2024-05-03', owner)).toBe(csv);
    expect(cashPointPdfFileName(locale, '2024-05-03', owner)).toBe(pdf);
  });
});

describe('longDate', () => {
  it.each([
    ['fr', '2024-05-01', '1er mai 2024'],
    ['fr', '2024-05-02', '2 mai 2024'],
    ['fr', '2024-08-31', '31 août 2024'],
    ['en', '2024-05-01', '1 May 2024'],
    ['en', '2024-12-25', '25 December 2024'],
    ['fr', '2024-02-30', '2024-02-30'],
  ])('%s %s is %s', (locale, date, text) => {
    expect(longDate(locale, date)).toBe(text);
  });
});

describe('buildCashPointModel', () => {
  const fr = (amountMinor: number, currency = 'XOF') => formatMoney({ amountMinor, currency }, { locale: 'fr' });
  const organization: CashPointOrganization = {
    name: '  Agence Horizon ',
    legalForm: 'SARL',
    addressLine1: ' 12 rue des Palmiers ',
    addressLine2: '',
    phone: '+229 01 02 03 04',
    email: 'contact@horizon.bj',
    registrationId: null,
  };
  const input = (operations: DayOperations, over: Partial<CashPointModelInput> = {}): CashPointModelInput => ({
    locale: 'fr',
    paper: 'a4',
    organization,
    date: operations.date,
    totals: cashPointTotals(operations.date, operations),
    ...cashPointDocumentItems(operations),
    today: '2024-06-01',
    appLabel: applicationLabel('1.4.0'),
    ...over,
  });

  it('leaves out a lines table with no line of the block’s currency', () => {
    const operations = day('2024-05-03', { receipts: [receipt({})] });
    const totals = cashPointTotals(operations.date, operations);
    // Figures that count a reversal and an expense the lines do not hold.
    const model = buildCashPointModel(
      input(operations, {
        totals: totals.map((t) => ({ ...t, reversalsCount: 1, reversalsMinor: 10, expensesPaidCount: 1, expensesPaidMinor: 5 })),
        reversals: [],
        expenses: [],
      }),
    );
    const types = model.sections.map((section) => section.type);
    expect(types).toEqual(['meta', 'paragraph', 'table', 'table', 'paragraph', 'paragraph', 'amount', 'note']);
  });

  it('prints a day of one currency section by section', () => {
    const operations = day('2024-05-03', {
      receipts: [
        receipt({ receiptNumber: 'R-0012', reversedOn: '2024-05-04', unitLabel: 'A2' }),
        receipt({ id: 'p2', method: 'mobile_money', amountMinor: 4_000, tenantName: null, unitLabel: 'Villa Cocotiers' }),
      ],
      reversals: [reversal({})],
      expenses: [expense({}), expense({ id: 'e2', paidOn: null, amountMinor: 1_500 })],
      charges: [charge({})],
    });
    const model = buildCashPointModel(input(operations, { ownerName: 'SCI Les Palmiers' }));
    // The model goes to the export command as it is.
    const wire: DocumentModel = model;
    expect(wire.kind).toBe('cash_point');
    expect(Object.keys(model)).toEqual([
      'kind', 'locale', 'paper', 'title', 'number', 'numberLabel', 'issuedOn', 'issuedOnLabel',
      'issuer', 'sections', 'watermark', 'footer', 'verification',
    ]);
    expect(model).toMatchObject({
      kind: 'cash_point',
      locale: 'fr',
      paper: 'a4',
      title: 'Point de caisse',
      number: null,
      numberLabel: '',
      issuedOn: '2024-06-01',
      issuedOnLabel: 'Édité le',
      issuer: { name: 'Agence Horizon', lines: ['SARL', '12 rue des Palmiers', '+229 01 02 03 04 · contact@horizon.bj'] },
      watermark: null,
      footer: 'Document généré par Quillmere 1.4.0 le 1er juin 2024 — données locales, sans connexion.',
      verification: { amountMinor: 1_000, currency: 'XOF' },
    });
    expect(model.sections).toEqual([
      {
        type: 'meta',
        items: [
          { label: 'Journée du', value: '3 mai 2024' },
          { label: 'Organisation', value: 'Agence Horizon' },
          { label: 'Propriétaire', value: 'SCI Les Palmiers' },
        ],
      },
      { type: 'paragraph', text: 'Devise : XOF', emphasis: true },
      {
        type: 'table',
        table: {
          columns: [
            { label: 'Moyen', align: 'left', width: 50 },
            { label: 'Nombre', align: 'right', width: 20 },
            { label: 'Montant', align: 'right', width: 30 },
          ],
          rows: [
            ['Espèces', '1', fr(10_000)],
            ['Mobile money', '1', fr(4_000)],
          ],
          totalRow: ['Total', '2', fr(14_000)],
        },
      },
      {
        type: 'table',
        table: {
          columns: [
            { label: 'Reçu', align: 'left', width: 22 },
            { label: 'Locataire · bien', align: 'left', width: 40 },
            { label: 'Moyen', align: 'left', width: 18 },
            { label: 'Montant', align: 'right', width: 20 },
          ],
          rows: [
            ['R-0012', 'Awa Diallo · Villa Cocotiers · A2 (contre-passé le 4 mai 2024)', 'Espèces', fr(10_000)],
            ['—', 'Villa Cocotiers', 'Mobile money', fr(4_000)],
          ],
          totalRow: null,
        },
      },
      { type: 'paragraph', text: `Contre-passations du jour : ${fr(10_000)}`, emphasis: false },
      {
        type: 'table',
        table: {
          columns: [
            { label: 'Reçu', align: 'left', width: 22 },
            { label: 'Locataire · bien', align: 'left', width: 58 },
            { label: 'Montant', align: 'right', width: 20 },
          ],
          rows: [['R-0007', 'Awa Diallo · Villa Cocotiers — Chèque rejeté', fr(10_000)]],
          totalRow: null,
        },
      },
      { type: 'paragraph', text: `Dépenses réglées ce jour : ${fr(3_000)}`, emphasis: false },
      {
        type: 'table',
        table: {
          columns: [
            { label: 'Dépense', align: 'left', width: 22 },
            { label: 'Fournisseur · bien', align: 'left', width: 58 },
            { label: 'Montant', align: 'right', width: 20 },
          ],
          rows: [['Plomberie', 'Koffi SARL · Villa Cocotiers', fr(3_000)]],
          totalRow: null,
        },
      },
      {
        type: 'amount',
        label: 'Solde net du jour (XOF)',
        value: fr(1_000),
        words: `Encaissements ${fr(14_000)} − contre-passations ${fr(10_000)} − dépenses réglées ${fr(3_000)}`,
      },
      {
        type: 'note',
        text: `Dépenses engagées ce jour, non réglées ce jour (résultat, hors trésorerie) : ${fr(1_500)} (1)`,
      },
      { type: 'note', text: `Échéances arrivant à terme ce jour : ${fr(30_000)} restant dû (1)` },
      {
        type: 'note',
        text: 'Un encaissement compte le jour de sa réception, même contre-passé depuis ; la contre-passation compte le jour où elle est faite. Une dépense compte le jour de son règlement. Solde net = encaissements − contre-passations − dépenses réglées.',
      },
    ]);
    expect(fr(1_000)).toBe('1\u202f000\u00a0FCFA');
  });

  it('prints a day without operations with the empty paragraph and no certified amount', () => {
    const model = buildCashPointModel(input(day('2024-05-01'), { locale: 'en', paper: 'letter' }));
    expect(model.sections).toEqual([
      {
        type: 'meta',
        items: [
          { label: 'Day', value: '1 May 2024' },
          { label: 'Organization', value: 'Agence Horizon' },
        ],
      },
      { type: 'paragraph', text: 'No operation on that day.', emphasis: false },
      {
        type: 'note',
        text: 'A receipt counts on the day it was received, even if reversed since; the reversal counts on the day it is made. An expense counts on the day it is paid. Net balance = receipts − reversals − expenses paid.',
      },
    ]);
    expect(model).toMatchObject({
      title: 'Daily cash report',
      paper: 'letter',
      issuedOnLabel: 'Issued on',
      footer: 'Document generated by Quillmere 1.4.0 on 1 June 2024 — local data, no connection.',
      verification: { amountMinor: 0, currency: 'XXX' },
    });
  });

  it('keeps each currency to its own items and certifies the first currency, EUR', () => {
    const operations = day('2024-05-03', {
      receipts: [receipt({ amountMinor: 25_000 }), receipt({ id: 'p2', currency: 'EUR', method: 'cheque', amountMinor: 12_345 })],
    });
    const model = buildCashPointModel(input(operations, { locale: 'en' }));
    expect(model.verification).toEqual({ amountMinor: 12_345, currency: 'EUR' });
    const headings = model.sections.filter((s) => s.type === 'paragraph' && s.emphasis).map((s) => s.type === 'paragraph' && s.text);
    expect(headings).toEqual(['Currency : EUR', 'Currency : XOF']);
    const receiptTables = model.sections.flatMap((s) => (s.type === 'table' && s.table.columns.length === 4 ? [s.table.rows] : []));
    expect(receiptTables).toEqual([
      [['—', 'Awa Diallo · Villa Cocotiers', 'Cheque', '123.45\u00a0€']],
      [['—', 'Awa Diallo · Villa Cocotiers', 'Cash', '25,000\u00a0FCFA']],
    ]);
  });
});
