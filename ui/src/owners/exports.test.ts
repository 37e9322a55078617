import { afterEach, describe, expect, it } from 'vitest';
import { fakeCore, resetCore } from '../controls/testing';
import type { Organization } from '../lib/wire/organization';
import type { Owner } from '../lib/wire/owners';
import {
  exportFeeReport, exportStatementCsv, exportStatementPdf, feeReportCsv, findPeriodClosing, leaseLabelMap, mandateSummary, statementCsv,
} from './exports';
import { closing, februaryData, mandate } from './fixtures.test-data';

afterEach(resetCore);

const lines = (csv: string) => csv.split('\r\n');

describe('statementCsv', () => {
  it('writes the open period in French byte for byte', () => {
    expect(statementCsv('fr', februaryData())).toBe(
      '\uFEFFRubrique;Date;Libellé;Bien;Montant;Devise\r\n' +
        'Compte rendu de gestion;;Trésorerie d’ouverture;;0.00;EUR\r\n' +
        'Compte rendu de gestion;;Encaissements;;123.45;EUR\r\n' +
        'Compte rendu de gestion;;Contre-passations;;0.00;EUR\r\n' +
        'Compte rendu de gestion;;Dépenses payées pour son compte;;-10.00;EUR\r\n' +
        'Compte rendu de gestion;;Honoraires retenus;;0.00;EUR\r\n' +
        'Compte rendu de gestion;;Dépôts remboursés;;0.00;EUR\r\n' +
        'Compte rendu de gestion;;Reversements;;0.00;EUR\r\n' +
        'Compte rendu de gestion;;Apports;;0.00;EUR\r\n' +
        'Compte rendu de gestion;;Autres mouvements;;0.00;EUR\r\n' +
        'Compte rendu de gestion;;Trésorerie de clôture;;113.45;EUR\r\n' +
        'Compte rendu de gestion;;dont dépôts de garantie détenus (dus aux locataires);;0.00;EUR\r\n' +
        'Compte rendu de gestion;;Disponible à reverser;;113.45;EUR\r\n' +
        // 113.45 less the fees incl. tax: 12,345 × 8.5 % = 1,049, VAT 18 % = 189, 1,238.
        'Compte rendu de gestion;;Disponible à reverser après honoraires;;101.07;EUR\r\n' +
        'Honoraires de la période, passés à l’arrêté;;Assiette;Villa Ade;123.45;EUR\r\n' +
        'Honoraires de la période, passés à l’arrêté;;HT;Villa Ade;10.49;EUR\r\n' +
        'Honoraires de la période, passés à l’arrêté;;TVA;Villa Ade;1.89;EUR\r\n' +
        'Honoraires de la période, passés à l’arrêté;;TTC;Villa Ade;12.38;EUR\r\n' +
        'Loyers et charges par bail;;Villa Ade · A1 — Jean Dossou — Appelé;Villa Ade;0.00;EUR\r\n' +
        'Loyers et charges par bail;;Villa Ade · A1 — Jean Dossou — Encaissé;Villa Ade;123.45;EUR\r\n' +
        'Loyers et charges par bail;;Villa Ade · A1 — Jean Dossou — Dépôts encaissés;Villa Ade;0.00;EUR\r\n' +
        'Loyers et charges par bail;;Villa Ade · A1 — Jean Dossou — Reste dû;Villa Ade;0.00;EUR\r\n' +
        'Détail des mouvements;2026-02-05;Encaissements — Loyer février reçu;Villa Ade;123.45;EUR\r\n' +
        'Détail des mouvements;2026-02-12;Dépenses payées pour son compte — Plomberie;Villa Ade;-10.00;EUR\r\n',
    );
  });

  it('leaves the after-fees row out of a closed period, in English', () => {
    const closed = lines(statementCsv('en', februaryData({ closings: [closing()] })));
    expect(closed[0]).toBe('\uFEFFSection;Date;Item;Property;Amount;Currency');
    expect(closed.slice(12, 15)).toEqual([
      'Management statement;;Available to pay out;;113.45;EUR',
      'Fees of the period, posted at closing;;Base;Villa Ade;123.45;EUR',
      'Fees of the period, posted at closing;;Before tax;Villa Ade;10.49;EUR',
    ]);
    // A closing of another currency, or a cancelled one, leaves the period open.
    for (const other of [closing({ currency: 'XOF' }), closing({ cancelledAt: '2026-03-03T00:00:00Z' })]) {
      expect(statementCsv('en', februaryData({ closings: [other] }))).toContain(
        'Management statement;;Available to pay out after fees;;101.07;EUR\r\n',
      );
    }
  });

  it('keeps the after-fees row at zero fees, and writes a currency without decimals as whole units', () => {
    const csv = statementCsv('fr', februaryData({ currency: 'XOF', mandates: [] }));
    expect(csv).toContain('Compte rendu de gestion;;Encaissements;;12345;XOF\r\n');
    expect(csv).toContain('Compte rendu de gestion;;Disponible à reverser après honoraires;;11345;XOF\r\n');
    expect(csv).not.toContain('Assiette');
  });

  it('falls back to the lease id and an empty property for what the data do not name', () => {
    const csv = statementCsv('en', februaryData({ leases: [], properties: [] }));
    expect(csv).toContain('Rent and charges per lease;;l1 — Collected;;123.45;EUR\r\n');
    expect(csv).toContain('Movement details;2026-02-12;Expenses paid on the owner’s behalf — Plomberie;;-10.00;EUR\r\n');
  });
});

describe('mandateSummary', () => {
  it.each([
    ['fr', {}, 'MG-2026-001 · 8,5\u00a0% · Loyers encaissés seulement'],
    ['en', {}, 'MG-2026-001 · 8.5% · Rent collected only'],
    ['fr', { reference: null, feeBasisPoints: 800, feeBase: 'collected_excluding_deposits' }, '8\u00a0% · Tout l’encaissé, hors dépôts de garantie'],
    ['en', { reference: '  ', feeBasisPoints: 825 }, '8.25% · Rent collected only'],
  ])('%s %j → %s', (locale, over, expected) => {
    expect(mandateSummary(februaryData({ mandates: [mandate(over)] }), locale)).toBe(expected);
  });

  it('takes the latest mandate overlapping the period, and none outside it', () => {
    const amended = [mandate({ id: 'm2', startsOn: '2026-02-15', reference: 'AV-1', feeBasisPoints: 1000 }), mandate({ endsOn: '2026-02-14' })];
    expect(mandateSummary(februaryData({ mandates: amended }), 'fr')).toBe('AV-1 · 10\u00a0% · Loyers encaissés seulement');
    const outside = [mandate({ startsOn: '2026-03-01' }), mandate({ id: 'm0', startsOn: '2025-01-01', endsOn: '2026-01-31' })];
    expect(mandateSummary(februaryData({ mandates: outside }), 'fr')).toBeNull();
    expect(mandateSummary(februaryData({ mandates: [mandate({ endsOn: '2026-02-01' })] }), 'en')).not.toBeNull();
  });
});

describe('findPeriodClosing and leaseLabelMap', () => {
  it('finds only the closing in force of exactly the period and currency', () => {
    const c = closing({ id: 'feb' });
    const others = [closing({ id: 'q1', periodStart: '2026-01-01', periodEnd: '2026-03-31' }), closing({ id: 'x', cancelledAt: '2026-03-05T00:00:00Z' })];
    expect(findPeriodClosing(februaryData({ closings: [...others, c] }))?.id).toBe('feb');
    expect(findPeriodClosing(februaryData({ closings: others }))).toBeNull();
  });

  it('names a lease by property, unit when it differs, and tenant', () => {
    const data = februaryData({
      leases: [
        { leaseId: 'l1', propertyId: 'p1', propertyName: 'Villa Ade', unitLabel: 'A1', tenantName: 'Jean Dossou' },
        { leaseId: 'l2', propertyId: 'p2', propertyName: 'Maison Sika', unitLabel: 'Maison Sika', tenantName: 'Ama Mensah' },
      ],
    });
    expect(leaseLabelMap(data)).toEqual({ l1: 'Villa Ade · A1 — Jean Dossou', l2: 'Maison Sika — Ama Mensah' });
  });
});

describe('feeReportCsv', () => {
  it('writes one row per property and currency of an owner, with the closing status', () => {
    const eur = februaryData({ closings: [closing()] });
    const xof = februaryData({ currency: 'XOF', properties: [], mandates: [mandate({ reference: null, feeBasisPoints: 1000 })] });
    expect(feeReportCsv('fr', 'Février 2026', [eur, xof])).toBe(
      '\uFEFFPropriétaire;Mandat;Période;Bien;Devise;Assiette;Honoraires HT;TVA;Honoraires TTC;Période arrêtée\r\n' +
        'Awa Koffi;MG-2026-001 · 8,5\u00a0% · Loyers encaissés seulement;Février 2026;Villa Ade;EUR;123.45;10.49;1.89;12.38;Oui\r\n' +
        'Awa Koffi;10\u00a0% · Loyers encaissés seulement;Février 2026;p1;XOF;12345;1234;222;1456;Non\r\n',
    );
    expect(feeReportCsv('en', 'February 2026', [])).toBe(
      '\uFEFFOwner;Mandate;Period;Property;Currency;Base;Fees before tax;VAT;Fees incl. tax;Period closed\r\n',
    );
  });
});

describe('the exports', () => {
  const owner = (id: string, displayName: string) => ({ id, displayName, archivedAt: null }) as Owner;

  it('loads each owner in each currency one after the other, then saves the fee report', async () => {
    const fake = fakeCore({
      owner_statement_data: (args) => februaryData({ currency: String(args.currency), owner: owner(String(args.ownerId), 'Awa Koffi') }),
      dialog_save: () => '/tmp/fees.csv',
      write_text_file: () => 10,
    });
    const owners = [owner('o1', 'Awa Koffi'), owner('o2', 'Acme (SARL)')];
    const path = await exportFeeReport('fr', { start: '2026-02-01', end: '2026-02-28', label: 'Février 2026' }, owners,
      (o) => (o.id === 'o1' ? ['EUR', 'XOF'] : []));
    expect(path).toBe('/tmp/fees.csv');
    expect(fake.callsOf('owner_statement_data').map((a) => [a.ownerId, a.currency, a.periodStart, a.periodEnd])).toEqual([
      ['o1', 'EUR', '2026-02-01', '2026-02-28'],
      ['o1', 'XOF', '2026-02-01', '2026-02-28'],
    ]);
    expect(fake.callsOf('dialog_save')[0]).toEqual({ defaultPath: 'etat-des-honoraires-fevrier-2026.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] });
    expect(lines(String(fake.callsOf('write_text_file')[0]!.text))).toHaveLength(4);
  });

  it('stops before the dialog when a load fails, and writes nothing when the dialog is cancelled', async () => {
    const failing = fakeCore({ owner_statement_data: () => { throw new Error('LOCKED'); }, dialog_save: () => '/tmp/x.csv' });
    await expect(exportFeeReport('fr', { start: '2026-02-01', end: '2026-02-28', label: 'x' }, [owner('o1', 'A')], () => ['EUR'])).rejects.toThrow();
    expect(failing.callsOf('dialog_save')).toEqual([]);
    resetCore();
    const cancelled = fakeCore({ dialog_save: () => null });
    expect(await exportStatementCsv('en', februaryData(), 'February 2026')).toBeNull();
    expect(await exportStatementPdf(februaryData(), { organization: {} as Organization, locale: 'en', today: '2026-03-02', appVersion: '1.0', periodLabel: 'x' })).toBeNull();
    expect(cancelled.callsOf('write_text_file')).toEqual([]);
    expect(cancelled.callsOf('export_owner_statement_pdf')).toEqual([]);
  });

  it('saves the statement PDF under compte-rendu-<owner>-<period> with the closing date and mandate', async () => {
    const fake = fakeCore({ dialog_save: () => '/tmp/cr.pdf', export_owner_statement_pdf: (args) => args.targetPath });
    const organization = { name: 'Agence Sud', paperSize: 'a4' } as Organization;
    const path = await exportStatementPdf(februaryData({ closings: [closing()] }), {
      organization, locale: 'fr', today: '2026-03-02', appVersion: '1.4.0', periodLabel: 'Février 2026',
    });
    expect(path).toBe('/tmp/cr.pdf');
    expect(fake.callsOf('dialog_save')[0]!.defaultPath).toBe('compte-rendu-awa-koffi-fevrier-2026.pdf');
    const sent = JSON.stringify(fake.callsOf('export_owner_statement_pdf')[0]!.model);
    expect(sent).toContain('"kind":"owner_statement"');
    expect(sent).toContain('MG-2026-001 · 8,5');
    expect(sent).toContain('2 mars 2026');
  });
});
