// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { fakeCore, flushPromises, Refusal, resetCore, type FakeCore } from '../controls/testing';
import { describeError } from '../lib/errors';
import type { BackupCheck, BackupInspection, BackupSummary } from '../lib/wire/restore';
import { appContext, organization, WithApp } from '../settings/testContext';
import { RestoreBackupDialog, restoreReload } from './RestoreBackupDialog';

vi.setConfig({ testTimeout: 30_000 });

const summary = (overrides: Partial<BackupSummary> = {}): BackupSummary => ({
  organization: 'Résidences Azur', schemaVersion: 17, properties: 2, units: 5, tenants: 4, activeLeases: 3,
  payments: 12, expenses: 6, lastActivity: '2026-03-30T10:00:00Z', ...overrides,
});

function inspection(backup: Partial<BackupCheck> = {}, current: Partial<BackupSummary> = {}): BackupInspection {
  return {
    backup: {
      path: '/media/usb/quillmere-20260330-100000.sqlite', fileName: 'quillmere-20260330-100000.sqlite', bytes: 2_516_582,
      modifiedAt: '2026-03-30T10:00:05Z', sha256: 'a'.repeat(64), checksum: 'verified', encrypted: false, locked: false,
      summary: summary(), supportedSchemaVersion: 17, ...backup,
    },
    current: summary({ properties: 3, lastActivity: '2026-03-31T08:00:00Z', ...current }),
  };
}

let core: FakeCore;
afterEach(() => {
  cleanup();
  resetCore();
  vi.restoreAllMocks();
});

const settle = () => flushPromises(8);

async function mount(handlers: Parameters<typeof fakeCore>[0], { encrypted = false, locale = 'fr' } = {}) {
  const onClose = vi.fn();
  const onReveal = vi.fn();
  core = fakeCore(handlers);
  render(
    <WithApp value={appContext(organization({ locale, timeZone: 'UTC' }))}>
      <RestoreBackupDialog
        initialPath="/media/usb/quillmere-20260330-100000.sqlite"
        currentEncrypted={encrypted}
        revealLabel="Ouvrir le dossier"
        onReveal={onReveal}
        onClose={onClose}
      />
    </WithApp>,
  );
  await settle();
  return { onClose, onReveal };
}

const checkLines = () => [...document.querySelectorAll('.restore-checks li')].map((li) => [li.className.split(' ')[1], li.textContent]);
const confirmButton = () => screen.getByRole('button', { name: 'Restaurer' }) as HTMLButtonElement;

describe('checks and restorability', () => {
  test.each([
    ['verified, same version, plain over plain', {}, false, [
      ['ok', 'Empreinte SHA-256 identique à celle enregistrée à côté de la sauvegarde.'],
      ['ok', 'Intégrité de la base contrôlée.'],
      ['ok', 'Faite par cette version du logiciel.'],
    ], true],
    ['missing checksum, older version, plain over encrypted', { checksum: 'missing', summary: summary({ schemaVersion: 10 }) }, true, [
      ['warn', 'Aucun fichier d’empreinte à côté de la sauvegarde : son intégrité est contrôlée, mais pas qu’elle soit identique à l’originale.'],
      ['ok', 'Intégrité de la base contrôlée.'],
      ['warn', 'Faite par une version antérieure : elle sera mise à niveau, comme au démarrage.'],
      ['warn', 'Sauvegarde en clair : la base restaurée ne sera pas chiffrée. Vous pourrez la chiffrer de nouveau dans Sécurité.'],
    ], true],
    ['mismatch', { checksum: 'mismatch' }, false, [
      ['danger', 'L’empreinte ne correspond pas : le fichier a été modifié ou copié incomplètement. Restauration refusée.'],
      ['ok', 'Intégrité de la base contrôlée.'],
      ['ok', 'Faite par cette version du logiciel.'],
    ], false],
    ['too recent, encrypted', { encrypted: true, summary: summary({ schemaVersion: 18 }) }, true, [
      ['ok', 'Empreinte SHA-256 identique à celle enregistrée à côté de la sauvegarde.'],
      ['ok', 'Intégrité de la base contrôlée.'],
      ['danger', 'Faite par une version plus récente du logiciel : mettez d’abord Quillmere à jour. Restauration refusée.'],
      ['ok', 'Sauvegarde chiffrée : la base restaurée le restera, avec ce mot de passe.'],
    ], false],
  ] as const)('%s', async (_name, backup, encrypted, lines, restorable) => {
    await mount({ inspect_backup: () => inspection(backup as Partial<BackupCheck>) }, { encrypted });
    expect(checkLines()).toEqual(lines);
    expect(screen.queryByRole('checkbox') !== null).toBe(restorable);
    expect(document.querySelector('.callout.warn') !== null).toBe(restorable);
    expect(confirmButton().disabled).toBe(true);
    if (restorable) {
      fireEvent.click(screen.getByRole('checkbox'));
      expect(confirmButton().disabled).toBe(false);
    }
  });
});

test('the comparison: rows in order, differing values marked, the file date never', async () => {
  await mount({ inspect_backup: () => inspection({}, { organization: null }) });
  expect(document.querySelector('.restore-file')?.textContent).toBe('/media/usb/quillmere-20260330-100000.sqlite · 2,4 Mo');
  const rows = [...document.querySelectorAll('.restore-compare tbody tr')].map((tr) =>
    [...tr.children].map((cell) => (cell.classList.contains('differs') ? `*${cell.textContent}` : cell.textContent)));
  expect(rows).toEqual([
    ['Organisation', '*Résidences Azur', '*—'],
    ['Date du fichier', '30/03/2026 10:00:05', '—'],
    ['Dernière activité enregistrée', '*30/03/2026 10:00:00', '*31/03/2026 08:00:00'],
    ['Biens', '*2', '*3'],
    ['Unités', '5', '5'],
    ['Locataires', '4', '4'],
    ['Baux actifs', '3', '3'],
    ['Encaissements', '12', '12'],
    ['Dépenses', '6', '6'],
  ]);
});

test('an encrypted backup: locked form, wrong password back to the form, then review and the password sent with the restore', async () => {
  let attempt = 0;
  const { onReveal } = await mount({
    inspect_backup: (args) => {
      if (args.password === null) return inspection({ encrypted: true, locked: true, summary: null });
      attempt += 1;
      if (args.password !== 'phrase de passe longue') throw new Refusal('INVARIANT:WRONG_PASSWORD');
      return inspection({ encrypted: true });
    },
    restore_backup: () => ({
      safetyBackup: { path: '/data/backups/quillmere-avant-restauration-20260331-090000.sqlite', sha256: 'b'.repeat(64), bytes: 10, encrypted: false },
      encrypted: true, schemaFrom: 17,
    }),
  });
  expect(screen.getByText('Sauvegarde chiffrée')).toBeTruthy();
  expect(document.querySelector('.restore-file')?.textContent).toMatch(/· 2,4 Mo$/);
  expect(document.querySelector('.restore-checks')).toBeNull();
  const open = screen.getByRole('button', { name: 'Ouvrir la sauvegarde' }) as HTMLButtonElement;
  expect(open.disabled).toBe(true);
  const field = screen.getByLabelText('Mot de passe de la sauvegarde') as HTMLInputElement;
  expect(document.activeElement).toBe(field);

  fireEvent.change(field, { target: { value: 'mauvais' } });
  fireEvent.click(open);
  await settle();
  expect(screen.getByRole('alert').textContent).toBe('Mot de passe incorrect.');
  expect(screen.getByLabelText('Mot de passe de la sauvegarde')).toBeTruthy();

  fireEvent.change(screen.getByLabelText('Mot de passe de la sauvegarde'), { target: { value: 'phrase de passe longue' } });
  fireEvent.submit(screen.getByLabelText('Mot de passe de la sauvegarde').closest('form')!);
  await settle();
  expect(attempt).toBe(2);
  expect(screen.queryByRole('alert')).toBeNull();
  fireEvent.click(screen.getByRole('checkbox'));
  fireEvent.click(confirmButton());
  await settle();
  expect(core.callsOf('restore_backup')).toEqual([
    { path: '/media/usb/quillmere-20260330-100000.sqlite', password: 'phrase de passe longue', acknowledged: true },
  ]);
  expect(screen.getByRole('heading').textContent).toBe('Sauvegarde restaurée');
  expect(screen.getByText('La base restaurée est chiffrée : son mot de passe est celui de la sauvegarde.')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Ouvrir le dossier' }));
  expect(onReveal).toHaveBeenCalledWith('/data/backups/quillmere-avant-restauration-20260331-090000.sqlite');
});

test('a plain backup: no password sent; done cannot be left by Escape or a click outside, only by Continue', async () => {
  const reload = vi.spyOn(restoreReload, 'run').mockImplementation(() => undefined);
  const { onClose } = await mount({
    inspect_backup: () => inspection(),
    restore_backup: () => ({
      safetyBackup: { path: '/data/backups/s.sqlite', sha256: 'b'.repeat(64), bytes: 10, encrypted: false }, encrypted: false, schemaFrom: 17,
    }),
  });
  fireEvent.click(screen.getByRole('checkbox'));
  fireEvent.click(confirmButton());
  await settle();
  expect(core.callsOf('restore_backup')[0]).toEqual({ path: '/media/usb/quillmere-20260330-100000.sqlite', acknowledged: true, password: null });
  expect(screen.queryByText('La base restaurée est chiffrée : son mot de passe est celui de la sauvegarde.')).toBeNull();
  fireEvent.keyDown(window, { key: 'Escape' });
  fireEvent.click(document.querySelector('.modal-overlay')!);
  expect(onClose).not.toHaveBeenCalled();
  const continueButton = screen.getByRole('button', { name: 'Continuer' });
  expect(document.activeElement).toBe(continueButton);
  fireEvent.click(continueButton);
  expect(reload).toHaveBeenCalledTimes(1);
});

test('a refused restore returns to review with the message; checks and agreement stay', async () => {
  await mount({ inspect_backup: () => inspection(), restore_backup: () => { throw new Refusal('INVARIANT:BACKUP_CHANGED'); } });
  fireEvent.click(screen.getByRole('checkbox'));
  fireEvent.click(confirmButton());
  await settle();
  expect(screen.getByRole('alert').textContent).toBe('Le fichier de sauvegarde a changé pendant la restauration. Recommencez.');
  expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(true);
  expect(checkLines()).toHaveLength(3);
});

test('an unreadable file: the message and the two buttons; a cancelled file dialog changes nothing, Escape closes', async () => {
  const { onClose } = await mount({ inspect_backup: () => { throw new Refusal('INVARIANT:BACKUP_NOT_QUILLMERE'); }, dialog_open: () => null });
  expect(screen.getByRole('alert').textContent).toBe('Ce fichier est une base SQLite, mais pas une base Quillmere.');
  expect(screen.queryByRole('button', { name: 'Restaurer' })).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Choisir un autre fichier…' }));
  await settle();
  expect(core.callsOf('dialog_open')).toEqual([
    { title: 'Choisir la sauvegarde à restaurer', multiple: false, filters: [{ name: 'Sauvegarde Quillmere', extensions: ['sqlite', 'db'] }] },
  ]);
  expect(core.callsOf('inspect_backup')).toHaveLength(1);
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(onClose).toHaveBeenCalledTimes(1);
});

test('another file chosen is inspected without password', async () => {
  await mount({ inspect_backup: () => inspection(), dialog_open: () => '/tmp/other.db' });
  fireEvent.click(screen.getByRole('checkbox'));
  fireEvent.click(screen.getByRole('button', { name: 'Choisir un autre fichier…' }));
  await settle();
  expect(core.callsOf('inspect_backup').at(-1)).toEqual({ path: '/tmp/other.db', password: null });
  expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(false);
});

test.each([
  ['INVARIANT:BACKUP_LOCKED', 'fr', 'Cette sauvegarde est chiffrée : saisissez son mot de passe.'],
  ['INVARIANT:BACKUP_TOO_RECENT', 'en', 'This backup was made by a newer version of Quillmere: update the software first.'],
  ['INVARIANT:RESTORE_NOT_ACKNOWLEDGED', 'fr', 'Confirmez que la base actuelle sera remplacée.'],
])('the mapper gives %s its text in %s', (code, language, text) => {
  expect(describeError(code, language).message).toBe(text);
});
