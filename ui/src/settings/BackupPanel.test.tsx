// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { fakeCore, flushPromises, resetCore, type FakeCore } from '../controls/testing';
import { SettingsScreen } from './SettingsScreen';
import { appContext, organization, WithApp } from './testContext';

vi.setConfig({ testTimeout: 30_000 });

let core: FakeCore;
afterEach(() => {
  cleanup();
  resetCore();
});

const settle = () => flushPromises(10);

const backup = { path: '/media/usb/quillmere-20260331-091500.sqlite', sha256: 'e'.repeat(64), bytes: 1536, encrypted: true };

async function openBackupTab(handlers: Parameters<typeof fakeCore>[0], encrypted = false, platform = 'linux') {
  core = fakeCore({ list_form_drafts: () => [], list_fx_rates: () => [], ...handlers });
  render(
    <WithApp value={appContext(organization(), {
      platform,
      security: { encrypted, locked: false, autoLockMinutes: 15, plaintextBackupPath: null, minPasswordChars: 10 },
    })}>
      <SettingsScreen />
    </WithApp>,
  );
  fireEvent.click(screen.getByRole('tab', { name: 'Sauvegarde' }));
  await settle();
}

test.each([
  ['macos', 'Afficher dans le Finder'],
  ['windows', 'Afficher dans l’Explorateur'],
  ['linux', 'Ouvrir le dossier'],
])('the reveal label on %s', async (platform, label) => {
  await openBackupTab({ reveal_path: () => null }, false, platform);
  fireEvent.click(screen.getByRole('button', { name: label }));
  await settle();
  expect(core.callsOf('reveal_path')).toEqual([{ path: '/data/quillmere.db' }]);
});

test('a cancelled folder dialog does nothing; a chosen folder and the quick backup give the last-backup banner', async () => {
  await openBackupTab({ dialog_open: () => null, backup_database: () => backup }, true);
  expect(screen.getByText(/^Copie cohérente de la base/).textContent).toMatch(/La base étant chiffrée, chaque sauvegarde l’est aussi/);
  fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder vers…' }));
  await settle();
  expect(core.callsOf('dialog_open')).toEqual([{ title: 'Choisir le dossier de sauvegarde', directory: true, multiple: false }]);
  expect(core.callsOf('backup_database')).toEqual([]);
  core.on('dialog_open', () => '/media/usb');
  fireEvent.click(screen.getByRole('button', { name: 'Sauvegarder vers…' }));
  await settle();
  fireEvent.click(screen.getByRole('button', { name: 'Sauvegarde rapide (dossier de l’application)' }));
  await settle();
  expect(core.callsOf('backup_database')).toEqual([{ targetDir: '/media/usb' }, { targetDir: null }]);
  expect(document.querySelector('.last-backup .banner-body')?.textContent).toBe(
    `/media/usb/quillmere-20260331-091500.sqlitesha256 ${'e'.repeat(64)} · Taille 1,5 Ko · chiffrée`,
  );
});

test('the drafts: a draft without label shows its key; clearing reloads the list', async () => {
  let drafts = [
    { key: 'payment-new', payload: '{}', label: 'Encaissement — Awa', createdAt: '2026-03-31T08:00:00Z', updatedAt: '2026-03-31T08:00:00Z' },
    { key: 'tenant-new', payload: '{}', label: null, createdAt: '2026-03-01T08:00:00Z', updatedAt: '2026-03-01T08:00:00Z' },
  ];
  await openBackupTab({ list_form_drafts: () => drafts, clear_form_drafts: () => { drafts = []; return 2; } });
  const items = [...document.querySelectorAll('.drafts-list li')].map((li) => li.textContent!.split(' — ').slice(0, -1).join(' — '));
  expect(items).toEqual(['Encaissement — Awa', 'tenant-new']);
  fireEvent.click(screen.getByRole('button', { name: 'Effacer tous les brouillons' }));
  await settle();
  expect(screen.getByText('Aucun brouillon en attente.')).toBeTruthy();
  expect(screen.getByText('Brouillons effacés.')).toBeTruthy();
});

test('the restore entry: a cancelled file dialog opens nothing; a chosen file opens the restore dialog on it', async () => {
  await openBackupTab({ dialog_open: () => null, inspect_backup: () => { throw 'INVARIANT:BACKUP_NOT_FOUND'; } });
  fireEvent.click(screen.getByRole('button', { name: 'Restaurer une sauvegarde…' }));
  await settle();
  expect(core.callsOf('dialog_open')).toEqual([
    { title: 'Choisir la sauvegarde à restaurer', multiple: false, filters: [{ name: 'Sauvegarde Quillmere', extensions: ['sqlite', 'db'] }] },
  ]);
  expect(screen.queryByRole('dialog')).toBeNull();
  core.on('dialog_open', () => '/media/usb/old.sqlite');
  fireEvent.click(screen.getByRole('button', { name: 'Restaurer une sauvegarde…' }));
  await settle();
  expect(core.callsOf('inspect_backup')).toEqual([{ path: '/media/usb/old.sqlite', password: null }]);
  expect(screen.getByRole('dialog').textContent).toContain('Ce fichier de sauvegarde n’existe plus à cet emplacement.');
  fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
  expect(screen.queryByRole('dialog')).toBeNull();
});
