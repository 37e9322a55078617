import { describe, expect, it } from 'vitest';
import {
  buildPaymentReceiptModel,
  buildRentReceiptModel,
  chargePeriodText,
  documentFileName,
  fill,
  formatLongDate,
  issuerFromOrganization,
  premisesLines,
  tenantLines,
  type DocumentCharge,
  type PaymentReceiptInput,
  type RentReceiptInput,
} from './builders';
import { DocumentBuildError } from './model';

const NNBSP = '\u202f';
const NBSP = '\u00a0';
const fcfa = (text: string) => `${text.replace(/ /g, NNBSP)}${NBSP}FCFA`;

const organization = {
  name: ' Agence Soleil ',
  legalForm: 'SARL',
  addressLine1: ' 12 rue des Palmiers ',
  addressLine2: '',
  phone: '+22997000000',
  email: null,
  registrationId: 'RCCM-1',
};

const rent: DocumentCharge = {
  id: 'c-rent',
  description: 'Loyer mars 2026',
  category: 'rent',
  currency: 'XOF',
  amountMinor: 150_000,
  dueDate: '2026-03-05',
  periodStart: '2026-03-01',
  periodEnd: '2026-03-31',
  status: 'paid',
};
const fee: DocumentCharge = {
  id: 'c-fee',
  description: 'Pénalité de retard',
  category: 'fee',
  currency: 'XOF',
  amountMinor: 5_000,
  dueDate: '2026-03-05',
  periodStart: null,
  periodEnd: null,
  status: 'due',
};

const common = {
  locale: 'fr',
  paper: 'a4',
  generatedOn: '2026-04-01',
  appLabel: 'Quillmere 2.1.0',
  organization,
  tenant: { firstName: ' Awa ', lastName: 'Koffi', phoneE164: '+22990000000', email: 'awa@exemple.bj' },
  property: { name: 'Villa Rose', addressLine1: 'Lot 4', addressLine2: null, city: 'Cotonou', countryName: 'Bénin' },
  unit: { label: 'Appartement A' },
  lease: { contractReference: 'BAIL-7' },
} as const;

function paymentInput(over: Partial<PaymentReceiptInput> = {}, payment: Partial<PaymentReceiptInput['payment']> = {}): PaymentReceiptInput {
  return {
    ...common,
    payment: {
      receiptNumber: 'REC-2026-000042',
      receivedOn: '2026-03-10',
      method: 'mobile_money',
      reference: 'MM-889',
      currency: 'XOF',
      amountMinor: 160_000,
      prepaymentMinor: 5_000,
      status: 'confirmed',
      reversal: null,
      ...payment,
    },
    allocations: [
      { chargeId: 'c-rent', amountMinor: 150_000 },
      { chargeId: 'c-fee', amountMinor: 5_000 },
    ],
    charges: [rent, fee],
    ...over,
  };
}

function rentInput(over: Partial<RentReceiptInput> = {}): RentReceiptInput {
  return {
    ...common,
    charge: rent,
    settlements: [
      { receiptNumber: 'REC-2', receivedOn: '2026-03-12', method: 'cash', amountMinor: 50_000 },
      { receiptNumber: 'REC-1', receivedOn: '2026-03-04', method: 'bank_transfer', amountMinor: 40_000 },
      { receiptNumber: 'REC-3', receivedOn: '2026-03-12', method: 'cheque', amountMinor: 60_000 },
    ],
    ...over,
  };
}

describe('shared pieces', () => {
  it.each([
    ['fr', '2026-01-01', '1er janvier 2026'],
    ['fr', '2026-03-15', '15 mars 2026'],
    ['en', '2026-01-01', '1 January 2026'],
    ['en', '2026-08-15', '15 August 2026'],
  ])('formatLongDate %s %s', (locale, date, text) => {
    expect(formatLongDate(locale, date)).toBe(text);
  });

  it('refuses a date that is not a calendar day', () => {
    for (const bad of ['2026-02-30', '2026-3-01', '', '15/03/2026']) {
      expect(() => formatLongDate('fr', bad)).toThrow(new DocumentBuildError('INVALID_DATE'));
    }
  });

  it('writes the period of a charge, or its due date', () => {
    expect(chargePeriodText('fr', rent)).toBe('du 1er mars 2026 au 31 mars 2026');
    expect(chargePeriodText('en', rent)).toBe('1 March 2026 – 31 March 2026');
    expect(chargePeriodText('fr', fee)).toBe('échéance du 5 mars 2026');
    expect(chargePeriodText('en', fee)).toBe('due 5 March 2026');
  });

  it('prints the parties without empty lines', () => {
    expect(tenantLines({ firstName: 'Awa', lastName: ' ', phoneE164: null, email: '' })).toEqual(['Awa']);
    expect(premisesLines(common.property, common.unit)).toEqual(['Villa Rose · Appartement A', 'Lot 4', 'Cotonou, Bénin']);
    expect(premisesLines({ name: 'Villa Rose', city: ' ', countryName: 'Bénin' }, { label: 'Villa Rose' })).toEqual(['Villa Rose', 'Bénin']);
    expect(issuerFromOrganization(organization)).toEqual({
      name: 'Agence Soleil',
      lines: ['SARL', '12 rue des Palmiers', '+22997000000', 'RCCM-1'],
    });
  });
});

describe('buildPaymentReceiptModel', () => {
  it('lists the allocations, the prepayment, the amount in words and the signature', () => {
    const model = buildPaymentReceiptModel(paymentInput());
    expect(model).toEqual({
      kind: 'payment_receipt',
      locale: 'fr',
      paper: 'a4',
      title: 'Reçu de paiement',
      number: 'REC-2026-000042',
      numberLabel: 'N°',
      issuedOn: '2026-04-01',
      issuedOnLabel: 'Fait le',
      issuer: { name: 'Agence Soleil', lines: ['SARL', '12 rue des Palmiers', '+22997000000', 'RCCM-1'] },
      sections: [
        { type: 'party', label: 'Reçu de', lines: ['Awa Koffi', '+22990000000 · awa@exemple.bj'] },
        { type: 'party', label: 'Pour', lines: ['Villa Rose · Appartement A', 'Lot 4', 'Cotonou, Bénin'] },
        {
          type: 'meta',
          items: [
            { label: 'Date de réception', value: '10 mars 2026' },
            { label: 'Moyen de paiement', value: 'Mobile money' },
            { label: 'Référence', value: 'MM-889' },
            { label: 'Bail', value: 'BAIL-7' },
          ],
        },
        {
          type: 'table',
          table: {
            columns: [
              { label: 'Échéance', align: 'left', width: 34 },
              { label: 'Nature', align: 'left', width: 16 },
              { label: 'Période', align: 'left', width: 30 },
              { label: 'Montant affecté', align: 'right', width: 20 },
            ],
            rows: [
              ['Loyer mars 2026', 'Loyer', 'du 1er mars 2026 au 31 mars 2026', fcfa('150 000')],
              ['Pénalité de retard', 'Pénalité', 'échéance du 5 mars 2026', fcfa('5 000')],
              ['Avance locataire (non affectée)', '', '', fcfa('5 000')],
            ],
            totalRow: ['Total reçu', '', '', fcfa('160 000')],
          },
        },
        {
          type: 'amount',
          label: 'Montant reçu',
          value: fcfa('160 000'),
          words: 'Arrêté le présent reçu à la somme de : Cent soixante mille francs CFA',
        },
        {
          type: 'note',
          text: 'Ce reçu atteste de la réception des fonds indiqués. Il ne vaut quittance pour une période que lorsque le loyer de cette période est intégralement réglé.',
        },
        { type: 'signature', label: 'Pour Agence Soleil — signature et cachet' },
      ],
      watermark: null,
      footer: 'Document généré par Quillmere 2.1.0 le 1er avril 2026 — données locales, sans connexion.',
      verification: { amountMinor: 160_000, currency: 'XOF' },
    });
  });

  it('holds a payment without allocation as a prepayment, in English', () => {
    const model = buildPaymentReceiptModel(
      paymentInput({ locale: 'en', allocations: [], lease: null }, { amountMinor: 12_345, prepaymentMinor: 12_345, currency: 'EUR', reference: '' }),
    );
    const table = model.sections.find((s) => s.type === 'table');
    expect(table).toEqual({
      type: 'table',
      table: {
        columns: [
          { label: 'Charge', align: 'left', width: 34 },
          { label: 'Type', align: 'left', width: 16 },
          { label: 'Period', align: 'left', width: 30 },
          { label: 'Amount allocated', align: 'right', width: 20 },
        ],
        rows: [['Tenant prepayment (unallocated)', '', 'No charge allocated: the whole amount is held as a prepayment', `123.45${NBSP}€`]],
        totalRow: ['Total received', '', '', `123.45${NBSP}€`],
      },
    });
    expect(model.sections.find((s) => s.type === 'meta')).toEqual({
      type: 'meta',
      items: [
        { label: 'Date received', value: '10 March 2026' },
        { label: 'Payment method', value: 'Mobile money' },
      ],
    });
    expect(model.sections.find((s) => s.type === 'amount')).toMatchObject({
      words: 'The present receipt is closed at the sum of : One hundred twenty-three euros and forty-five cents',
    });
    expect([model.title, model.numberLabel, model.issuedOnLabel]).toEqual(['Payment receipt', 'No.', 'Issued on']);
  });

  it('marks a reversed payment and keeps its number and amounts', () => {
    const model = buildPaymentReceiptModel(
      paymentInput({}, { status: 'reversed', reversal: { occurredOn: '2026-03-20', reason: 'Chèque rejeté' } }),
    );
    expect(model.watermark).toBe('CONTRE-PASSÉ');
    expect(model.number).toBe('REC-2026-000042');
    expect(model.verification).toEqual({ amountMinor: 160_000, currency: 'XOF' });
    expect(model.sections.slice(-3).map((s) => s.type)).toEqual(['paragraph', 'note', 'signature']);
    expect(model.sections.at(-3)).toEqual({
      type: 'paragraph',
      text: 'Ce reçu a été annulé par contre-passation le 20 mars 2026 (motif : Chèque rejeté). Il ne vaut plus preuve de paiement ; l’original est conservé pour la traçabilité comptable.',
      emphasis: true,
    });
  });

  it('names the landlord under the manager profile', () => {
    const model = buildPaymentReceiptModel(
      paymentInput({ role: 'manager', landlord: { name: 'Jean Dossou', lines: ['Cotonou', ' ', '+22961000000'] } }),
    );
    expect(model.sections[2]).toEqual({ type: 'party', label: 'Bailleur', lines: ['Jean Dossou', 'Cotonou', '+22961000000'] });
    expect(model.sections.at(-1)).toEqual({
      type: 'signature',
      label: 'Pour le bailleur, son mandataire Agence Soleil — signature et cachet',
    });
  });

  const refusals: [string, string, Partial<PaymentReceiptInput>, Partial<PaymentReceiptInput['payment']>][] = [
    ['no receipt number', 'RECEIPT_NUMBER_MISSING', {}, { receiptNumber: '', amountMinor: 0 }],
    ['a zero amount', 'INVALID_AMOUNT', {}, { amountMinor: 0, prepaymentMinor: -1 }],
    ['a negative prepayment', 'INVALID_PREPAYMENT', {}, { prepaymentMinor: -1 }],
    ['a zero allocation', 'INVALID_ALLOCATION', { allocations: [{ chargeId: 'c-rent', amountMinor: 0 }] }, {}],
    [
      'one charge twice within its amount',
      'DUPLICATE_ALLOCATION',
      { allocations: [{ chargeId: 'c-rent', amountMinor: 70_000 }, { chargeId: 'c-rent', amountMinor: 80_000 }] },
      { amountMinor: 150_000, prepaymentMinor: 0 },
    ],
    ['an unknown charge', 'UNKNOWN_CHARGE', { charges: [rent] }, {}],
    ['a charge in another currency', 'CURRENCY_MISMATCH', { charges: [rent, { ...fee, currency: 'EUR' }] }, {}],
    ['more than the charge', 'OVER_ALLOCATION', { allocations: [{ chargeId: 'c-fee', amountMinor: 5_001 }] }, {}],
    ['a sum that differs', 'ALLOCATIONS_MISMATCH', {}, { prepaymentMinor: 4_999 }],
    ['a reversal that is missing', 'REVERSAL_MISSING', { role: 'manager' }, { status: 'reversed' }],
    ['a manager without landlord', 'LANDLORD_REQUIRED', { role: 'manager', landlord: { name: ' ', lines: [] } }, {}],
    ['a date that does not parse', 'INVALID_DATE', {}, { receivedOn: '2026-13-01' }],
  ];
  it.each(refusals)('refuses %s', (_what, code, over, payment) => {
    expect(() => buildPaymentReceiptModel(paymentInput(over, payment))).toThrow(new DocumentBuildError(code));
  });

  it('throws errors named DocumentBuildError', () => {
    try {
      buildPaymentReceiptModel(paymentInput({}, { receiptNumber: '' }));
    } catch (error) {
      expect(error).toBeInstanceOf(DocumentBuildError);
      expect((error as Error).name).toBe('DocumentBuildError');
    }
  });
});

describe('buildRentReceiptModel', () => {
  it.each([
    [['REC-2026-000010', 'REC-2026-000009'], ['REC-2026-000009', 'REC-2026-000010']],
    [['R-100', 'R-99', 'R-101'], ['R-99', 'R-100', 'R-101']],
  ])('lists the settlements of one day in receipt-number order: %j', (given, listed) => {
    const settlements = given.map((receiptNumber) => ({ receiptNumber, receivedOn: '2026-03-12', method: 'cash', amountMinor: 50_000 }));
    const model = buildRentReceiptModel(rentInput({ charge: { ...rent, amountMinor: 50_000 * given.length }, settlements }));
    const table = model.sections.find((s) => s.type === 'table');
    expect(table?.type === 'table' && table.table.rows.map((row) => row[0])).toEqual(listed);
  });

  it('acknowledges the rent and lists the settlements earliest first', () => {
    const model = buildRentReceiptModel(rentInput());
    expect(model.sections).toEqual([
      { type: 'party', label: 'Locataire', lines: ['Awa Koffi', '+22990000000 · awa@exemple.bj'] },
      { type: 'party', label: 'Pour', lines: ['Villa Rose · Appartement A', 'Lot 4', 'Cotonou, Bénin'] },
      {
        type: 'meta',
        items: [
          { label: 'Période', value: 'du 1er mars 2026 au 31 mars 2026' },
          { label: 'Bail', value: 'BAIL-7' },
        ],
      },
      { type: 'amount', label: 'Loyer de la période', value: fcfa('150 000'), words: 'Cent cinquante mille francs CFA' },
      {
        type: 'paragraph',
        text: `Je soussigné(e) Agence Soleil, bailleur des lieux désignés ci-dessus, déclare avoir reçu d’Awa Koffi la somme de ${fcfa('150 000')} (cent cinquante mille francs CFA) au titre du loyer pour la période du 1er mars 2026 au 31 mars 2026, et lui en donne quittance, sous réserve de tous mes droits.`,
        emphasis: false,
      },
      {
        type: 'table',
        table: {
          columns: [
            { label: 'Reçu', align: 'left', width: 28 },
            { label: 'Date', align: 'left', width: 30 },
            { label: 'Moyen de paiement', align: 'left', width: 22 },
            { label: 'Montant', align: 'right', width: 20 },
          ],
          rows: [
            ['REC-1', '4 mars 2026', 'Virement bancaire', fcfa('40 000')],
            ['REC-2', '12 mars 2026', 'Espèces', fcfa('50 000')],
            ['REC-3', '12 mars 2026', 'Chèque', fcfa('60 000')],
          ],
          totalRow: ['Réglé par', '', '', fcfa('150 000')],
        },
      },
      {
        type: 'note',
        text: 'Cette quittance ne libère le locataire que pour la période indiquée. Les sommes dues au titre d’autres périodes ou d’autres échéances restent exigibles.',
      },
      { type: 'signature', label: 'Pour Agence Soleil — signature et cachet' },
    ]);
    expect(model).toMatchObject({
      kind: 'rent_receipt',
      title: 'Quittance de loyer',
      number: null,
      numberLabel: 'N°',
      watermark: null,
      verification: { amountMinor: 150_000, currency: 'XOF' },
    });
  });

  it('speaks as a company or as the landlord’s agent', () => {
    const company = buildRentReceiptModel(rentInput({ role: 'owner_company' }));
    const text = (m: typeof company) => (m.sections.find((s) => s.type === 'paragraph') as { text: string }).text;
    expect(text(company)).toMatch(/^Agence Soleil, bailleur des lieux/);
    expect(text(company)).toMatch(/sous réserve de tous ses droits\.$/);
    const manager = buildRentReceiptModel(rentInput({ role: 'manager', landlord: { name: ' Jean Dossou ', lines: [] } }));
    expect(text(manager)).toMatch(/^Agence Soleil, agissant en qualité de mandataire de Jean Dossou, bailleur/);
    expect(manager.sections.at(-1)).toEqual({ type: 'signature', label: 'Pour le bailleur, son mandataire Agence Soleil — signature et cachet' });
    const english = buildRentReceiptModel(rentInput({ locale: 'en', role: 'manager', landlord: { name: 'Jean Dossou', lines: [] } }));
    expect(text(english)).toBe(
      `Agence Soleil, acting as agent for Jean Dossou, landlord of the premises described above, acknowledges receipt from Awa Koffi of the sum of 150,000${NBSP}FCFA (one hundred fifty thousand CFA francs) in payment of the rent for the period from 1 March 2026 to 31 March 2026, and hereby grants a receipt for it on behalf of the landlord, without prejudice to the landlord’s rights.`,
    );
    expect(english.sections.find((s) => s.type === 'meta')).toEqual({
      type: 'meta',
      items: [
        { label: 'Period', value: '1 March 2026 – 31 March 2026' },
        { label: 'Lease', value: 'BAIL-7' },
      ],
    });
  });

  const one = [{ receiptNumber: 'R', receivedOn: '2026-03-04', method: 'cash', amountMinor: 150_000 }];
  it.each([
    ['NOT_A_RENT_CHARGE', { charge: { ...rent, category: 'fee', status: 'due' } }],
    ['RENT_NOT_SETTLED', { charge: { ...rent, status: 'partially_paid', periodStart: null } }],
    ['PERIOD_MISSING', { charge: { ...rent, periodEnd: null }, settlements: [] }],
    ['SETTLEMENTS_MISSING', { settlements: [] }],
    ['INVALID_SETTLEMENT', { settlements: [{ ...one[0]!, amountMinor: 0 }] }],
    ['SETTLEMENTS_MISMATCH', { settlements: [{ ...one[0]!, amountMinor: 149_999 }] }],
    ['LANDLORD_REQUIRED', { role: 'manager', landlord: null, settlements: one }],
    ['INVALID_DATE', { charge: { ...rent, periodEnd: '2026-02-31' }, settlements: one }],
  ] as [string, Partial<RentReceiptInput>][])('refuses with %s', (code, over) => {
    expect(() => buildRentReceiptModel(rentInput(over))).toThrow(new DocumentBuildError(code));
  });
});

describe('French elision in the receipt texts', () => {
  const text = (m: ReturnType<typeof buildRentReceiptModel>) => (m.sections.find((s) => s.type === 'paragraph') as { text: string }).text;
  const tenant = (firstName: string) => ({ ...common.tenant, firstName, lastName: 'Martin' });
  it.each([
    // role, landlord, tenant's first name, what the text says
    ['owner', null, 'Éloïse', 'déclare avoir reçu d’Éloïse Martin la somme de'],
    ['owner', null, 'Hélène', 'déclare avoir reçu d’Hélène Martin la somme de'],
    ['owner', null, 'Yves', 'déclare avoir reçu d’Yves Martin la somme de'],
    ['owner', null, 'Yannick', 'déclare avoir reçu de Yannick Martin la somme de'],
    ['owner', null, 'Paul', 'déclare avoir reçu de Paul Martin la somme de'],
    ['owner_company', null, 'Awa', 'déclare avoir reçu d’Awa Martin la somme de'],
    ['manager', 'Immobilière Rhône-Saône (SARL)', 'Éloïse', 'agissant en qualité de mandataire d’Immobilière Rhône-Saône (SARL), bailleur'],
    ['manager', 'Immobilière Rhône-Saône (SARL)', 'Éloïse', 'déclare avoir reçu d’Éloïse Martin la somme de'],
    ['manager', 'Hauts-de-Seine Habitat', 'Paul', 'agissant en qualité de mandataire de Hauts-de-Seine Habitat, bailleur'],
    ['manager', 'Jean Dossou', 'Paul', 'agissant en qualité de mandataire de Jean Dossou, bailleur'],
  ] as const)('%s, landlord %s, tenant %s: “%s”', (role, landlord, firstName, fragment) => {
    const model = buildRentReceiptModel(
      rentInput({ role, tenant: tenant(firstName), ...(landlord ? { landlord: { name: landlord, lines: [] } } : {}) }),
    );
    expect(text(model)).toContain(fragment);
  });

  it('leaves the English texts and the words already written as they are', () => {
    const english = buildRentReceiptModel(rentInput({ locale: 'en', tenant: tenant('Éloïse') }));
    expect(text(english)).toContain('acknowledge receipt from Éloïse Martin of the sum of');
    expect(fill('de {a}, que {b}, cède {c}', { a: 'Orléans', b: 'Anne', c: 'Inès' }, 'fr')).toBe('d’Orléans, qu’Anne, cède Inès');
    expect(fill('de {a}', { a: 'Orléans' }, 'en')).toBe('de Orléans');
  });
});

describe('documentFileName', () => {
  const model = (kind: string, locale: 'fr' | 'en', number: string | null = null) => ({ kind, locale, number, issuedOn: '2026-04-30' });
  it.each([
    [model('payment_receipt', 'fr', 'REC-2026-000042'), undefined, 'recu-REC-2026-000042.pdf'],
    [model('payment_receipt', 'en', 'REC/2026 #42'), undefined, 'receipt-REC-2026-42.pdf'],
    [model('rent_receipt', 'fr'), undefined, 'quittance-2026-04-30.pdf'],
    [model('rent_receipt', 'en'), undefined, 'rent-receipt-2026-04-30.pdf'],
    [model('rent_receipt', 'fr'), '2026-03', 'quittance-2026-03.pdf'],
    [model('rent_receipt', 'fr'), 'QUI-2026-000001', 'quittance-QUI-2026-000001.pdf'],
    [model('rent_receipt', 'fr', 'X'), null, 'quittance-2026-04-30.pdf'],
    [model('cash_point', 'fr'), '2026-05-03', 'point-de-caisse-2026-05-03.pdf'],
    [model('cash_point', 'en'), undefined, 'cash-report-2026-04-30.pdf'],
    [model('owner_statement', 'fr'), 'Jean Dossou été', 'compte-rendu-de-gestion-Jean-Dossou-t-.pdf'],
    [model('owner_statement', 'en'), undefined, 'management-statement-2026-04-30.pdf'],
  ])('%o with key %s', (m, key, name) => {
    expect(documentFileName(m, key)).toBe(name);
  });
});
