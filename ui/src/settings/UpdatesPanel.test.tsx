// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { fakeCore, flushPromises, Refusal, resetCore, type FakeCore } from '../controls/testing';
import type { UpdateInfo, UpdateSettings } from '../lib/wire/updates';
import { UpdatesPanel } from './UpdatesPanel';
import { appContext, organization, WithApp } from './testContext';

vi.setConfig({ testTimeout: 30_000 });

const DEFAULT = 'https://updates.quillmere.app/updates/latest.json';
const fresh: UpdateSettings = { autoCheck: false, endpoint: DEFAULT, defaultEndpoint: DEFAULT, lastCheckedAt: null, lastResult: null };
const offered: UpdateInfo = {
  version: '2.2.0', currentVersion: '2.1.0', notes: 'Reçus plus clairs.\nExport corrigé.', pubDate: '2026-04-02T10:00:00+01:00',
  downloadUrl: 'https://updates.quillmere.app/2.2.0/quillmere.tar.gz', target: 'linux-x86_64',
};

let core: FakeCore;
afterEach(() => {
  cleanup();
  resetCore();
});

const settle = () => flushPromises(8);

// A promise the test resolves or rejects itself.
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

function Host({ initial, setError, setMessage }: { initial: UpdateSettings; setError: (e: string | null) => void; setMessage: (m: string | null) => void }) {
  const [settings, setSettings] = useState(initial);
  return <UpdatesPanel settings={settings} onSettings={setSettings} setError={setError} setMessage={setMessage} />;
}

function mount(handlers: Parameters<typeof fakeCore>[0], initial: UpdateSettings = fresh, org = organization()) {
  const setError = vi.fn();
  const setMessage = vi.fn();
  core = fakeCore({ update_settings: () => initial, ...handlers });
  render(
    <WithApp value={appContext(org)}>
      <Host initial={initial} setError={setError} setMessage={setMessage} />
    </WithApp>,
  );
  return { setError, setMessage };
}

const checkButton = () => document.querySelector<HTMLButtonElement>('.updates-check .btn')!;

test('the check button reads "Vérification…" and is disabled while checking; up to date gives the badge and the message', async () => {
  const answer = deferred<null>();
  const checked = { ...fresh, lastCheckedAt: '2026-03-31T08:30:00.000Z', lastResult: 'up_to_date' };
  const { setMessage, setError } = mount({ check_for_updates: () => answer.promise, update_settings: () => checked });
  expect(checkButton().textContent).toBe('Rechercher les mises à jour');
  expect(document.querySelector('.updates-version')!.textContent).toBe('Version installée : 2.1.0');
  fireEvent.click(checkButton());
  await settle();
  expect(checkButton().textContent).toBe('Vérification…');
  expect(checkButton().disabled).toBe(true);
  expect(core.callsOf('check_for_updates')).toEqual([{ trigger: 'manual' }]);
  answer.resolve(null);
  await settle();
  expect(checkButton().disabled).toBe(false);
  expect(checkButton().textContent).toBe('Rechercher les mises à jour');
  expect(document.querySelector('.updates-current')!.textContent).toBe('À jour');
  expect(document.querySelector('.updates-offer')).toBeNull();
  expect(setMessage).toHaveBeenLastCalledWith('Quillmere 2.1.0 est à jour.');
  expect(setError).toHaveBeenLastCalledWith(null);
  // The fresh settings carry the time of the check, shown in the organization's zone (UTC+1).
  expect(document.querySelector('.updates-version')!.textContent).toBe('Version installée : 2.1.0 · dernière vérification 31/03/2026 09:30:00');
});

test('an offered update shows its version, date, notes and address; the install dialog', async () => {
  const { setError } = mount({ check_for_updates: () => offered, install_update: () => { throw new Refusal('INVARIANT:UPDATE_INSTALL_FAILED|signature mismatch'); } });
  fireEvent.click(checkButton());
  await settle();
  const offer = document.querySelector('.updates-offer')!;
  expect(offer.querySelector('strong')!.textContent).toBe('Version 2.2.0 disponible');
  expect(offer.querySelector('.banner-body')!.textContent).toContain('Version 2.2.0 disponible · 2026-04-02');
  expect(offer.querySelector('.updates-notes')!.textContent).toBe('Reçus plus clairs.\nExport corrigé.');
  expect(offer.querySelector('.banner-detail')!.textContent).toBe(offered.downloadUrl);
  expect(document.querySelector('.updates-current')).toBeNull();

  // Escape closes the dialog; "Plus tard" too.
  fireEvent.click(screen.getByRole('button', { name: 'Installer…' }));
  expect(screen.getByRole('dialog').textContent).toContain('Installer Quillmere 2.2.0 ?');
  // Tab stays inside the dialog.
  const primary = screen.getByRole('button', { name: 'Installer et relancer' });
  expect(document.activeElement).toBe(primary);
  fireEvent.keyDown(primary, { key: 'Tab' });
  expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Plus tard' }));
  fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
  expect(document.activeElement).toBe(primary);
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(screen.queryByRole('dialog')).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Installer…' }));
  fireEvent.click(screen.getByRole('button', { name: 'Plus tard' }));
  expect(screen.queryByRole('dialog')).toBeNull();

  // A failed installation shows the error and closes the dialog.
  fireEvent.click(screen.getByRole('button', { name: 'Installer…' }));
  fireEvent.click(screen.getByRole('button', { name: 'Installer et relancer' }));
  await settle();
  expect(core.callsOf('install_update')).toHaveLength(1);
  expect(setError).toHaveBeenLastCalledWith('INVARIANT:UPDATE_INSTALL_FAILED|signature mismatch');
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(screen.getByRole('button', { name: 'Installer…' })).not.toHaveProperty('disabled', true);
});

test('while installing, Escape and "Plus tard" do not close the dialog and the buttons read as busy', async () => {
  const pending = deferred<null>();
  mount({ check_for_updates: () => offered, install_update: () => pending.promise });
  fireEvent.click(checkButton());
  await settle();
  fireEvent.click(screen.getByRole('button', { name: 'Installer…' }));
  fireEvent.click(screen.getByRole('button', { name: 'Installer et relancer' }));
  await settle();
  const dialog = screen.getByRole('dialog');
  const [later, primary] = Array.from(dialog.querySelectorAll<HTMLButtonElement>('.modal-footer .btn'));
  expect(primary!.textContent).toBe('Téléchargement et installation…');
  expect(primary!.disabled && later!.disabled && checkButton().disabled).toBe(true);
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(screen.getByRole('dialog')).toBeTruthy();
});

test('a failed check shows the error, keeps no outcome and refreshes the time of the last check', async () => {
  const failed = { ...fresh, lastCheckedAt: '2026-03-31T08:30:00.000Z', lastResult: 'error:refused' };
  const { setError } = mount({
    check_for_updates: () => { throw new Refusal('INVARIANT:UPDATE_CHECK_FAILED|Connection refused'); },
    update_settings: () => failed,
  });
  fireEvent.click(checkButton());
  await settle();
  expect(setError).toHaveBeenLastCalledWith('INVARIANT:UPDATE_CHECK_FAILED|Connection refused');
  expect(document.querySelector('.updates-current')).toBeNull();
  expect(document.querySelector('.updates-offer')).toBeNull();
  expect(checkButton().disabled).toBe(false);
  expect(document.querySelector('.updates-version')!.textContent).toContain('dernière vérification');
});

test('the start-up checkbox saves with the current address', async () => {
  const saved = { ...fresh, autoCheck: true };
  mount({ set_update_settings: () => saved });
  const box = screen.getByRole('checkbox', { name: 'Vérifier automatiquement au démarrage' }) as HTMLInputElement;
  expect(box.checked).toBe(false);
  fireEvent.click(box);
  await settle();
  expect(core.callsOf('set_update_settings')).toEqual([{ autoCheck: true, endpoint: DEFAULT }]);
  expect(box.checked).toBe(true);
});

test('the manifest address: "Enregistrer" puts the stored address back, "Par défaut" saves nothing, a refusal keeps the text', async () => {
  const mirror = { ...fresh, autoCheck: true, endpoint: 'https://mirror.example.org/Updates/latest.json' };
  const stored: { [given: string]: UpdateSettings | string } = {
    '  HTTPS://Mirror.Example.ORG/Updates/latest.json ': mirror,
    '': { ...fresh, autoCheck: true },
    'http://mirror.example.org/': 'INVARIANT:UPDATE_ENDPOINT_NOT_HTTPS',
  };
  const { setError, setMessage } = mount({
    set_update_settings: (args) => {
      const answer = stored[args.endpoint as string]!;
      if (typeof answer === 'string') throw new Refusal(answer);
      return answer;
    },
  }, { ...fresh, autoCheck: true });
  const toggle = screen.getByRole('button', { name: 'Adresse du manifeste (avancé)' });
  fireEvent.click(toggle);
  expect(toggle.textContent).toBe('Masquer l’adresse du manifeste');
  const field = screen.getByLabelText('Adresse HTTPS du manifeste latest.json') as HTMLInputElement;
  expect(field.value).toBe(DEFAULT);

  const cases: [string, string][] = [
    ['  HTTPS://Mirror.Example.ORG/Updates/latest.json ', mirror.endpoint],
    ['', DEFAULT],
    ['http://mirror.example.org/', 'http://mirror.example.org/'],
  ];
  for (const [typed, shown] of cases) {
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await settle();
    expect(field.value).toBe(shown);
  }
  expect(core.callsOf('set_update_settings').map((a) => a.autoCheck)).toEqual([true, true, true]);
  expect(setMessage).toHaveBeenCalledWith('Adresse du manifeste enregistrée.');
  expect(setError).toHaveBeenLastCalledWith('INVARIANT:UPDATE_ENDPOINT_NOT_HTTPS');

  fireEvent.change(field, { target: { value: 'https://other.example.org/' } });
  fireEvent.click(screen.getByRole('button', { name: 'Par défaut' }));
  expect(field.value).toBe(DEFAULT);
  await settle();
  expect(core.callsOf('set_update_settings')).toHaveLength(3);
  fireEvent.click(toggle);
  expect(screen.queryByLabelText('Adresse HTTPS du manifeste latest.json')).toBeNull();
});

test('English texts', async () => {
  mount({ check_for_updates: () => null }, fresh, organization({ locale: 'en' }));
  expect(screen.getByRole('heading', { name: 'Updates' })).toBeTruthy();
  expect(checkButton().textContent).toBe('Check for updates');
  fireEvent.click(checkButton());
  await settle();
  expect(document.querySelector('.updates-current')!.textContent).toBe('Up to date');
  expect(screen.getByRole('checkbox', { name: 'Check automatically at startup' })).toBeTruthy();
});
