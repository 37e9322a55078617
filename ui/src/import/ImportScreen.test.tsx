// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeCore, Refusal, resetCore } from '../controls/testing';
import type { AppContextValue } from '../controls/context';
import { appContext, organization, WithApp } from '../settings/testContext';
import { ImportScreen } from './ImportScreen';

vi.setConfig({ testTimeout: 30_000 });

const emptySnapshot = {
  properties: [], tenants: [], leases: [], charges: [], payments: [], expenses: [], owners: [], ownerships: [], closings: [],
  countries: ['BJ'],
};

const batch = (id: string, patch: Record<string, unknown> = {}) => ({
  id, entity: 'tenants', sourceLabel: `${id}.csv`, createdAt: '2026-03-30T09:15:00.000Z', undoneAt: null, undoReason: null,
  report: { tenants: 3, units: 0, journalEntries: 0 }, undoable: true, blocker: null, ...patch,
});

function setup(handlers: Parameters<typeof fakeCore>[0] = {}, context: Partial<AppContextValue> = {}, profile = 'owner') {
  const core = fakeCore({
    list_countries: () => [{ iso2: 'BJ', phone: '229' }],
    list_import_batches: () => [],
    import_snapshot: () => emptySnapshot,
    dialog_open: () => '/home/awa/Loyers 2026.csv',
    dialog_save: (args) => `/home/awa/${(args as { defaultPath: string }).defaultPath}`,
    write_text_file: () => 10,
    ...handlers,
  });
  const org = organization({ usageProfile: profile });
  render(<WithApp value={appContext(org, context)}><ImportScreen /></WithApp>);
  return core;
}

const csv = (lines: string[]) => ({ text: lines.join('\r\n'), encoding: 'UTF-8', bytes: 100 });
const button = (name: string | RegExp) => screen.getByRole('button', { name });
const tenantsCsv = (rows: string[]) => csv(['Nom;Prénom;E-mail', ...rows]);

async function toReview(rows: string[]) {
  fireEvent.click(await screen.findByRole('button', { name: /Locataires/ }));
  fireEvent.click(button('Choisir le fichier…'));
  await screen.findByRole('heading', { name: 'Correspondance des colonnes' });
  fireEvent.click(button(/Vérifier les lignes/));
  await screen.findByRole('heading', { name: 'Vérification des lignes' });
  return rows;
}

afterEach(() => {
  cleanup();
  resetCore();
});

describe('ImportScreen', () => {
  it('stops on the file step for a CSV with a header alone, and shows a file the core refuses', async () => {
    const core = setup({ read_import_file: () => csv(['Nom;Prénom']) });
    fireEvent.click(button('Choisir le fichier…'));
    expect(await screen.findByText('Le fichier ne contient aucune ligne de données sous la ligne d’en-tête.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Que voulez-vous importer ?' })).toBeTruthy();
    core.on('read_import_file', () => { throw new Refusal('INVARIANT:IMPORT_FILE_TOO_LARGE'); });
    fireEvent.click(button('Choisir le fichier…'));
    expect(await screen.findByText('Le fichier dépasse 25 Mo : découpez-le.')).toBeTruthy();
    expect(core.callsOf('import_snapshot')).toHaveLength(0);
    expect(core.callsOf('dialog_open')[0]).toMatchObject({
      directory: false, multiple: false, filters: [{ extensions: ['xlsx', 'xlsm', 'xlsb', 'xls', 'ods', 'csv', 'txt', 'tsv'] }],
    });
  });

  it('opens a workbook whose data sheet is empty on the columns step with the sheet selector', async () => {
    const core = setup({
      dialog_open: () => 'C:\\Docs\\biens.xls',
      read_import_workbook: () => ({
        bytes: 10,
        sheets: [
          { name: 'Données', headers: [], rows: [], lines: [], numeric: [] },
          { name: 'Feuil2', headers: ['Nom du bien', 'Ville'], rows: [['Villa', 'Cotonou']], lines: [2], numeric: [[false, false]] },
        ],
      }),
    });
    fireEvent.click(button('Choisir le fichier…'));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Le fichier ne contient aucune ligne de données sous la ligne d’en-tête.');
    expect(screen.getByText(/les cellules calculées par une formule sont lues vides/)).toBeTruthy();
    expect(screen.getByText(/biens\.xls — feuille « Données »/)).toBeTruthy();
    expect((button(/Vérifier les lignes/) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Feuille'), { target: { value: '1' } });
    expect((screen.getByLabelText('Nom du bien *') as HTMLSelectElement).value).toBe('0');
    expect((button(/Vérifier les lignes/) as HTMLButtonElement).disabled).toBe(false);
    expect(core.callsOf('read_import_workbook')[0]).toEqual({ path: 'C:\\Docs\\biens.xls' });
  });

  it('holds the rows in error back until the user accepts to leave them aside, then sends the valid rows only', async () => {
    const core = setup({
      read_import_file: () => tenantsCsv(['Agbo;Ana;', 'Bio;Ben;', ';Sans nom;', 'Codjo;Cé;', 'Dah;;']),
      import_batch: () => ({ batchId: 'b-1', entity: 'tenants', sourceLabel: 'Loyers 2026.csv', tenants: 3, owners: 0, journalEntries: 0 }),
    });
    await toReview([]);
    expect(button('En erreur (2)').getAttribute('aria-pressed')).toBe('true');
    expect(document.querySelectorAll('tbody tr[data-status="error"]')).toHaveLength(2);
    const execute = button('Importer les lignes à créer (3)') as HTMLButtonElement;
    expect(execute.disabled).toBe(true);
    expect(screen.getByText(/2 lignes sont en erreur : corrigez le fichier/)).toBeTruthy();
    fireEvent.click(screen.getByLabelText(/Importer les lignes valides et laisser les erreurs de côté : 3 à créer, 2 en erreur/));
    expect(execute.disabled).toBe(false);
    expect(screen.getByText('Tout ou rien : en cas d’erreur, rien n’est enregistré.')).toBeTruthy();
    fireEvent.click(execute);
    await screen.findByRole('heading', { name: 'Import enregistré' });
    const sent = core.callsOf('import_batch')[0]!.batch as Record<string, unknown>;
    expect(Object.keys(sent)).toEqual(['entity', 'sourceLabel', 'asOf', 'tenants']);
    expect(sent).toMatchObject({ entity: 'tenants', sourceLabel: 'Loyers 2026.csv', asOf: '2026-03-31' });
    expect((sent.tenants as { line: number }[]).map((row) => row.line)).toEqual([2, 3, 5]);
    expect(screen.getByText(/Ce lot peut être annulé depuis l’historique des imports/)).toBeTruthy();
    expect(core.callsOf('list_import_batches')).toHaveLength(2);
    // The focus goes to the list of steps, and no heading takes a focus ring.
    expect(document.activeElement).toBe(screen.getByRole('list', { name: 'Étapes de l’import' }));
    expect(screen.getByRole('heading', { name: 'Import enregistré' }).hasAttribute('tabindex')).toBe(false);
  });

  it('shows what a long step does: reading the file, checking its rows, applying the batch', async () => {
    const pending = <T,>() => {
      let release!: (value: T) => void;
      const promise = new Promise<T>((resolve) => { release = resolve; });
      return { promise, release };
    };
    const read = pending<unknown>();
    const snapshot = pending<unknown>();
    const applied = pending<unknown>();
    const rows = Array.from({ length: 1200 }, (_, i) => `Nom${i};Prénom${i};`);
    let underWay = { applied: 0, total: 0 };
    let saved = false;
    const core = setup({
      read_import_file: () => read.promise,
      import_snapshot: () => snapshot.promise,
      import_batch: () => applied.promise,
      import_batch_progress: () => underWay,
      list_import_batches: () => (saved ? [batch('b-1', { report: { tenants: 1200, units: 0, journalEntries: 0 } })] : []),
    });
    fireEvent.click(await screen.findByRole('button', { name: /Locataires/ }));
    fireEvent.click(button('Choisir le fichier…'));
    const reading = await screen.findByRole('button', { name: 'Lecture du fichier…' }) as HTMLButtonElement;
    expect(reading.disabled).toBe(true);
    fireEvent.click(reading);
    expect(core.callsOf('dialog_open')).toHaveLength(1);
    read.release(tenantsCsv(rows));
    fireEvent.click(await screen.findByRole('button', { name: /Vérifier les lignes/ }));
    expect((await screen.findByRole('status')).textContent).toBe('Vérification en cours… 0 / 1\u202f200 lignes');
    snapshot.release(emptySnapshot);
    await screen.findByRole('heading', { name: 'Vérification des lignes' }, { timeout: 10_000 });
    // Counts grouped as in French.
    expect(document.querySelector('.import-summary li')?.textContent).toBe('1\u202f200 lignes à créer.');
    expect(document.querySelector('.import-filters button')?.textContent).toBe('Toutes (1\u202f200)');
    fireEvent.click(document.querySelector('.import-actions .btn.primary')!);
    // Before the core has counted a row, the batch's own rows; then the core's count as it goes.
    expect((await screen.findByText(/^Import en cours…/)).textContent).toBe('Import en cours… 0 / 1\u202f200 lignes');
    underWay = { applied: 1000, total: 1200 };
    await waitFor(() => expect(document.querySelector('.import-progress span')?.textContent).toBe('Import en cours… 1\u202f000 / 1\u202f200 lignes'));
    expect((document.querySelector('.import-progress progress') as HTMLProgressElement).value).toBe(1000);
    expect(core.callsOf('import_batch_progress').length).toBeGreaterThan(0);
    saved = true;
    applied.release({ batchId: 'b-1', entity: 'tenants', sourceLabel: 'Loyers 2026.csv', tenants: 1200, owners: 0, journalEntries: 0 });
    await screen.findByRole('heading', { name: 'Import enregistré' });
    expect(screen.queryByText(/^Import en cours…/)).toBeNull();
    // The result card and the history group their counts too.
    expect(document.querySelector('.import-counts .stat .value')?.textContent).toBe('1\u202f200');
    await waitFor(() => expect(document.querySelector('tr[data-batch="b-1"]')?.textContent).toContain('1\u202f200 locataires'));
  });

  it('updates the result card when its batch is undone from the history', async () => {
    let undone = false;
    setup({
      read_import_file: () => tenantsCsv(['Agbo;Ana;']),
      import_batch: () => ({ batchId: 'b-1', entity: 'tenants', sourceLabel: 'b-1.csv', tenants: 1, owners: 0, journalEntries: 0 }),
      list_import_batches: () => [batch('b-1', undone ? { undoneAt: '2026-03-31T08:00:00.000Z', undoable: false } : {})],
      undo_import_batch: () => { undone = true; return batch('b-1'); },
    });
    await toReview([]);
    fireEvent.click(button('Importer les lignes à créer (1)'));
    await screen.findByRole('heading', { name: 'Import enregistré' });
    expect(screen.getByText(/Ce lot peut être annulé depuis l’historique des imports/)).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: /Annuler le lot « b-1\.csv »/ }));
    fireEvent.change(screen.getByLabelText(/Motif/), { target: { value: 'Mauvais fichier' } });
    fireEvent.click(button('Annuler le lot'));
    expect(await screen.findByText('Ce lot a été annulé le 31/03/2026 09:00:00 : ce qu’il avait créé a été retiré.')).toBeTruthy();
    expect(screen.queryByText(/Ce lot peut être annulé depuis l’historique des imports/)).toBeNull();
  });

  it('blocks a file of duplicates only, and leaves the review on a refused batch with nothing saved', async () => {
    const core = setup({
      read_import_file: () => tenantsCsv(['Agbo;Ana;ana@mail.test', 'Bio;Ben;ben@mail.test']),
      import_snapshot: () => ({
        ...emptySnapshot,
        tenants: [
          { id: 't1', lastName: 'Agbo', firstName: 'Ana', email: 'ana@mail.test', phoneE164: null, archived: false },
          { id: 't2', lastName: 'Bio', firstName: 'Ben', email: 'ben@mail.test', phoneE164: null, archived: false },
        ],
      }),
    });
    await toReview([]);
    expect(screen.getByText('Rien à créer : 2 doublons.')).toBeTruthy();
    expect(screen.getByText('0 ligne à créer :')).toBeTruthy();
    core.on('import_snapshot', () => emptySnapshot);
    core.on('import_batch', () => { throw new Refusal('INVARIANT:IMPORT_ROW:3|CONFLICT:TENANT_EMAIL|UNIQUE constraint failed'); });
    fireEvent.click(button('Retour'));
    fireEvent.click(await screen.findByRole('button', { name: /Vérifier les lignes/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Importer les lignes à créer (2)' }));
    expect(await screen.findByText(/Import annulé \(rien n’a été enregistré\)\. Ligne 3/)).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Vérification des lignes' })).toBeTruthy();
  });

  it('shows 500 of 750 rows with the line of the rest, and the report holds them all under its name', async () => {
    const rows = Array.from({ length: 750 }, (_, i) => `Nom${i};Prénom${i};`);
    const core = setup({ read_import_file: () => tenantsCsv(rows) });
    await toReview(rows);
    expect(document.querySelectorAll('tbody tr[data-line]')).toHaveLength(500);
    expect(screen.getByText('Lignes suivantes non affichées : 250. Le rapport téléchargeable les contient toutes.')).toBeTruthy();
    fireEvent.click(button('Télécharger le rapport (CSV)'));
    await waitFor(() => expect(core.callsOf('write_text_file')).toHaveLength(1));
    expect(core.callsOf('dialog_save')[0]).toMatchObject({
      defaultPath: 'quillmere-rapport-import-Loyers 2026.csv', filters: [{ name: 'CSV', extensions: ['csv'] }],
    });
    const { path, text } = core.callsOf('write_text_file')[0] as { path: string; text: string };
    expect(path).toBe('/home/awa/quillmere-rapport-import-Loyers 2026.csv');
    expect(text.startsWith('\uFEFFLigne;Statut;Élément;Raisons et remarques\r\n2;À créer;Prénom0 Nom0;\r\n')).toBe(true);
    expect(text.split('\r\n')).toHaveLength(752);
    expect(await screen.findByText('Rapport enregistré : /home/awa/quillmere-rapport-import-Loyers 2026.csv')).toBeTruthy();
  });

  it.each([
    ['some current leases', { leases: 2, leasesEnded: 1 }, 1],
    ['only ended leases', { leases: 1, leasesEnded: 1 }, 0],
  ])('issues the current rent after importing %s', async (_name, counts, syncs) => {
    let calls = 0;
    const syncRent = async () => {
      calls++;
      return { inserted: 2, skipped: 0, closed: [] };
    };
    setup(
      {
        read_import_file: () => csv(['Nom du bien;Nom du locataire;Début du bail;Loyer mensuel', 'Villa;Agbo Ana;2026-01-01;1000']),
        import_snapshot: () => ({
          ...emptySnapshot,
          properties: [{ id: 'p', name: 'Villa', category: 'single', propertyType: 'house', currency: 'XOF', archived: false, ownerId: null,
            units: [{ id: 'u', label: 'Villa', archived: false, occupancyStatus: 'vacant', unitType: 'house' }] }],
          tenants: [{ id: 't', lastName: 'Agbo', firstName: 'Ana', email: null, phoneE164: null, archived: false }],
        }),
        import_batch: () => ({ batchId: 'b', entity: 'leases', sourceLabel: 'baux.csv', ...counts, deposits: 0, journalEntries: 0 }),
      },
      { syncRent },
    );
    fireEvent.click(await screen.findByRole('button', { name: /Baux/ }));
    fireEvent.click(button('Choisir le fichier…'));
    fireEvent.click(await screen.findByRole('button', { name: /Vérifier les lignes/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Importer les lignes à créer (1)' }));
    await screen.findByRole('heading', { name: 'Import enregistré' });
    if (syncs) expect(await screen.findByText('Loyers du mois en cours émis pour les baux importés : 2.')).toBeTruthy();
    await waitFor(() => expect(calls).toBe(syncs));
    expect(screen.getByText(/Un bail importé par erreur se retire depuis Locataires et baux/)).toBeTruthy();
  });

  it('asks for a reason of five characters before undoing a batch, and explains the batches it cannot undo', async () => {
    const core = setup({
      list_import_batches: () => [
        batch('b-1'),
        batch('b-2', { entity: 'leases', undoable: false, blocker: 'IMPORT_UNDO_UNSUPPORTED:leases', report: { leases: 2, leasesEnded: 1 } }),
        batch('b-3', { undoable: false, blocker: 'IMPORT_UNDO_IN_USE:2' }),
        batch('b-4', { undoneAt: '2026-03-30T10:00:00.000Z', undoReason: 'Mauvais fichier', undoable: false, blocker: 'IMPORT_ALREADY_UNDONE' }),
      ],
      undo_import_batch: () => batch('b-1', { undoneAt: '2026-03-31T08:00:00.000Z' }),
    });
    const table = await screen.findByRole('table');
    const rows = within(table).getAllByRole('row').slice(1);
    expect(rows.map((row) => row.textContent)).toEqual([
      expect.stringMatching(/Locatairesb-1\.csv3 locatairesAnnuler ce lot$/),
      expect.stringMatching(/Baux.*2 baux.*Enregistré.*Un bail se retire avec « Annuler le bail »\.$/),
      expect.stringMatching(/Enregistré.*Déjà utilisé : ne peut plus être annulé\.$/),
      expect.stringMatching(/Annulé le 30\/03\/2026 11:00:00.*Motif : Mauvais fichier$/),
    ]);
    const undo = screen.getByRole('button', { name: /Annuler le lot « b-1\.csv » du 30\/03\/2026 10:15:00/ });
    fireEvent.click(undo);
    const reason = screen.getByLabelText(/Motif/);
    expect(document.activeElement).toBe(reason);
    fireEvent.change(reason, { target: { value: ' test ' } });
    fireEvent.keyDown(reason, { key: 'Enter' });
    expect(screen.getByText('Trop court : au moins 5 caractères.')).toBeTruthy();
    expect(core.callsOf('undo_import_batch')).toHaveLength(0);
    fireEvent.keyDown(reason, { key: 'Escape' });
    expect(screen.queryByLabelText(/Motif/)).toBeNull();
    expect(document.activeElement).toBe(undo);
    // The panel opens right under its row, and Escape closes it from its buttons too.
    fireEvent.click(undo);
    const panelRow = document.querySelector('tr[data-batch="b-1"]')!.nextElementSibling!;
    expect(panelRow.querySelector('#import-undo-reason')).not.toBeNull();
    fireEvent.keyDown(within(panelRow as HTMLElement).getByRole('button', { name: 'Garder le lot' }), { key: 'Escape' });
    expect(screen.queryByLabelText(/Motif/)).toBeNull();
    expect(document.activeElement).toBe(undo);
    fireEvent.click(undo);
    fireEvent.change(screen.getByLabelText(/Motif/), { target: { value: '  Fichier erroné ' } });
    fireEvent.click(button('Annuler le lot'));
    expect(await screen.findByText('Lot « b-1.csv » annulé.')).toBeTruthy();
    expect(core.callsOf('undo_import_batch')).toEqual([{ input: { batchId: 'b-1', reason: 'Fichier erroné' } }]);
    await waitFor(() => expect(core.callsOf('list_import_batches')).toHaveLength(2));
  });

  it.each([
    ['owner', ['Biens et unités', 'Locataires', 'Baux', 'Historique et soldes d’ouverture', 'Dépenses'], /^Importez dans l’ordre : biens/],
    ['manager', ['Propriétaires', 'Biens et unités', 'Locataires', 'Baux', 'Historique et soldes d’ouverture', 'Dépenses'], /^Importez dans l’ordre : propriétaires/],
  ])('offers the entities of the %s profile, properties chosen first', async (profile, titles, order) => {
    setup({}, {}, profile);
    await screen.findByRole('button', { pressed: true });
    const shown = [...document.querySelectorAll('.import-entities .choice-card strong')].map((el) => el.textContent);
    expect(shown).toEqual(titles);
    expect(screen.getByRole('button', { pressed: true }).textContent).toMatch(/^Biens et unités/);
    expect(screen.getByText(order)).toBeTruthy();
  });

  it('downloads the xlsx template with its date format and lists sheet, and the CSV template as text', async () => {
    const core = setup({ write_import_template: () => 1000 });
    fireEvent.click(await screen.findByRole('button', { name: 'Télécharger le modèle Excel' }));
    await waitFor(() => expect(core.callsOf('write_import_template')).toHaveLength(1));
    const { path, model } = core.callsOf('write_import_template')[0] as { path: string; model: Record<string, unknown> };
    expect(path).toBe('/home/awa/quillmere-modele-biens.xlsx');
    expect(model).toMatchObject({ dateFormat: 'dd/mm/yyyy', listsName: 'Listes', data: { name: 'Données' } });
    expect(await screen.findByText('Modèle enregistré : /home/awa/quillmere-modele-biens.xlsx')).toBeTruthy();
    fireEvent.click(button('Télécharger le modèle CSV'));
    await waitFor(() => expect(core.callsOf('write_text_file')).toHaveLength(1));
    expect((core.callsOf('write_text_file')[0] as { text: string }).text.startsWith('\uFEFFNom du bien;Type de bien;')).toBe(true);
  });
});
