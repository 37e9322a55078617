import { describe, expect, it } from 'vitest';
import { buildOwnerStatementModel, type OwnerStatementModelInput } from './ownerStatement';

const NNBSP = '\u202f';
const NBSP = '\u00a0';
const fcfa = (text: string) => `${text.replace(/ /g, NNBSP)}${NBSP}FCFA`;

function input(over: Partial<OwnerStatementModelInput> = {}, other = 0): OwnerStatementModelInput {
  return {
    locale: 'fr',
    paper: 'a4',
    organization: { name: ' Agence Soleil ', phone: '+22997000000', email: 'contact@soleil.bj' },
    generatedOn: '2026-04-02',
    appLabel: 'Quillmere 2.1.0',
    owner: { name: 'Jean Dossou', lines: ['Cotonou', ' '] },
    currency: 'XOF',
    period: { start: '2026-03-01', end: '2026-03-31' },
    mandate: 'Mandat de gestion M-1, 8 % HT des encaissements',
    closedOn: null,
    statement: {
      openingCashMinor: 20_000,
      closingCashMinor: 110_000,
      movements: {
        receipts: 150_000,
        reversals: -10_000,
        expenses: -30_000,
        fees: 0,
        depositRefunds: 0,
        payouts: -20_000,
        contributions: 0,
        other,
      },
      availableMinor: 10_000,
      depositsHeldEndMinor: 100_000,
      leases: [
        { leaseId: 'l1', calledMinor: 150_000, collectedMinor: 150_000, depositsCollectedMinor: 0, outstandingEndMinor: 0 },
        { leaseId: 'l-unknown', calledMinor: 50_000, collectedMinor: 0, depositsCollectedMinor: 0, outstandingEndMinor: 50_000 },
      ],
      details: [
        { kind: 'expenses', date: '2026-03-03', description: 'Plomberie', propertyId: 'p1', amountMinor: -30_000 },
        { kind: 'receipts', date: '2026-03-05', description: 'REC-1', propertyId: 'p1', amountMinor: 150_000 },
        { kind: 'payouts', date: '2026-03-31', description: 'Virement au propriétaire', propertyId: null, amountMinor: -20_000 },
      ],
    },
    fees: {
      properties: [{ propertyId: 'p1', baseMinor: 150_000, feeHtMinor: 10_000, vatMinor: 2_000, feeTtcMinor: 12_000 }],
      totals: { baseMinor: 150_000, feeHtMinor: 10_000, vatMinor: 2_000, feeTtcMinor: 12_000 },
    },
    propertyNames: { p1: 'Villa Rose' },
    leaseLabels: { l1: 'Villa Rose · A · Awa Koffi' },
    ...over,
  };
}

describe('buildOwnerStatementModel', () => {
  it('calls from the owner what the fees still to post leave missing, on an open period', () => {
    const model = buildOwnerStatementModel(input());
    expect(model.sections).toEqual([
      { type: 'party', label: 'Propriétaire', lines: ['Jean Dossou', 'Cotonou'] },
      {
        type: 'meta',
        items: [
          { label: 'Période', value: 'du 1er mars 2026 au 31 mars 2026' },
          { label: 'Devise', value: 'XOF' },
          { label: 'Mandat', value: 'Mandat de gestion M-1, 8 % HT des encaissements' },
          { label: 'Statut', value: 'document provisoire : période non arrêtée' },
        ],
      },
      {
        type: 'table',
        table: {
          columns: [
            { label: 'Trésorerie du propriétaire', align: 'left', width: 70 },
            { label: 'Montant', align: 'right', width: 30 },
          ],
          rows: [
            ['Trésorerie d’ouverture', fcfa('20 000')],
            ['Encaissements', fcfa('150 000')],
            ['Contre-passations', '-' + fcfa('10 000')],
            ['Dépenses payées pour son compte', '-' + fcfa('30 000')],
            ['Honoraires retenus', fcfa('0')],
            ['Dépôts remboursés', fcfa('0')],
            ['Reversements', '-' + fcfa('20 000')],
            ['Apports', fcfa('0')],
          ],
          totalRow: ['Trésorerie de clôture', fcfa('110 000')],
        },
      },
      { type: 'paragraph', text: 'Honoraires de la période, passés à l’arrêté', emphasis: true },
      {
        type: 'table',
        table: {
          columns: [
            { label: 'Bien', align: 'left', width: 32 },
            { label: 'Assiette', align: 'right', width: 20 },
            { label: 'HT', align: 'right', width: 16 },
            { label: 'TVA', align: 'right', width: 14 },
            { label: 'TTC', align: 'right', width: 18 },
          ],
          rows: [['Villa Rose', fcfa('150 000'), fcfa('10 000'), fcfa('2 000'), fcfa('12 000')]],
          totalRow: ['Total', fcfa('150 000'), fcfa('10 000'), fcfa('2 000'), fcfa('12 000')],
        },
      },
      {
        type: 'amount',
        label: 'À appeler auprès du propriétaire (XOF)',
        value: fcfa('2 000'),
        words: `Trésorerie de clôture ${fcfa('110 000')} − dépôts de garantie détenus ${fcfa('100 000')} − honoraires à passer ${fcfa('12 000')}`,
      },
      { type: 'paragraph', text: 'Loyers et charges par bail', emphasis: true },
      {
        type: 'table',
        table: {
          columns: [
            { label: 'Bail', align: 'left', width: 36 },
            { label: 'Appelé', align: 'right', width: 16 },
            { label: 'Encaissé', align: 'right', width: 16 },
            { label: 'Dépôts encaissés', align: 'right', width: 16 },
            { label: 'Reste dû', align: 'right', width: 16 },
          ],
          rows: [
            ['Villa Rose · A · Awa Koffi', fcfa('150 000'), fcfa('150 000'), fcfa('0'), fcfa('0')],
            ['l-unknown', fcfa('50 000'), fcfa('0'), fcfa('0'), fcfa('50 000')],
          ],
          totalRow: null,
        },
      },
      { type: 'paragraph', text: 'Dépenses payées pour son compte', emphasis: true },
      {
        type: 'table',
        table: {
          columns: [
            { label: 'Date', align: 'left', width: 22 },
            { label: 'Libellé', align: 'left', width: 56 },
            { label: 'Montant', align: 'right', width: 22 },
          ],
          rows: [['3 mars 2026', 'Plomberie — Villa Rose', '-' + fcfa('30 000')]],
          totalRow: null,
        },
      },
      { type: 'paragraph', text: 'Reversements et apports', emphasis: true },
      {
        type: 'table',
        table: {
          columns: [
            { label: 'Date', align: 'left', width: 22 },
            { label: 'Libellé', align: 'left', width: 56 },
            { label: 'Montant', align: 'right', width: 22 },
          ],
          rows: [['31 mars 2026', 'Virement au propriétaire', '-' + fcfa('20 000')]],
          totalRow: null,
        },
      },
      {
        type: 'note',
        text: 'Le solde se démontre à partir des écritures : trésorerie d’ouverture + mouvements de la période = trésorerie de clôture. Les dépôts de garantie détenus restent dus aux locataires.',
      },
      { type: 'signature', label: 'Pour Agence Soleil, gestionnaire — signature et cachet' },
    ]);
    expect(model).toMatchObject({
      kind: 'owner_statement',
      title: 'Compte rendu de gestion',
      number: null,
      numberLabel: '',
      issuedOnLabel: 'Édité le',
      watermark: null,
      footer: 'Document généré par Quillmere 2.1.0 le 2 avril 2026 — données locales, sans connexion.',
      verification: { amountMinor: -2_000, currency: 'XOF' },
    });
  });

  it('shows a closed period without fees to post, in English', () => {
    const model = buildOwnerStatementModel(input({ locale: 'en', closedOn: '2026-04-01', mandate: null }, -500));
    const meta = model.sections[1] as { items: { label: string; value: string }[] };
    expect(meta.items).toEqual([
      { label: 'Period', value: '1 March 2026 – 31 March 2026' },
      { label: 'Currency', value: 'XOF' },
      { label: 'Mandate', value: 'no mandate in force: no fee' },
      { label: 'Status', value: 'period closed on 1 April 2026' },
    ]);
    const cash = model.sections[2] as { table: { rows: string[][] } };
    expect(cash.table.rows.at(-1)).toEqual(['Other movements', `-500${NBSP}FCFA`]);
    expect(model.sections[3]).toEqual({ type: 'paragraph', text: 'Fees retained', emphasis: true });
    expect(model.sections[5]).toEqual({
      type: 'amount',
      label: 'Available to pay out (XOF)',
      value: `10,000${NBSP}FCFA`,
      words: `Closing cash 110,000${NBSP}FCFA − security deposits held 100,000${NBSP}FCFA`,
    });
    expect(model.sections.at(-1)).toEqual({ type: 'signature', label: 'For Agence Soleil, manager — signature and stamp' });
    expect(model.verification).toEqual({ amountMinor: 10_000, currency: 'XOF' });
  });

  it('leaves out the fee, lease and detail blocks that have nothing to show', () => {
    const base = input();
    const model = buildOwnerStatementModel({
      ...base,
      fees: { properties: [], totals: { baseMinor: 0, feeHtMinor: 0, vatMinor: 0, feeTtcMinor: 0 } },
      statement: { ...base.statement, leases: [], details: [] },
    });
    expect(model.sections.map((s) => s.type)).toEqual(['party', 'meta', 'table', 'amount', 'note', 'signature']);
    expect(model.sections[3]).toMatchObject({ label: 'Disponible à reverser (XOF)', value: fcfa('10 000') });
  });
});
