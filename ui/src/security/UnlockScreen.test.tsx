// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { fakeCore, flushPromises, Refusal, resetCore, type FakeCore } from '../controls/testing';
import type { SecurityStatus } from '../lib/types';
import { LOCALE_STORAGE_KEY } from '../lib/locale';
import { UnlockScreen } from './UnlockScreen';

vi.setConfig({ testTimeout: 30_000 });

const locked: SecurityStatus = { encrypted: true, locked: true, autoLockMinutes: 15, plaintextBackupPath: null, minPasswordChars: 10 };
const TOO_SHORT_FR = 'Le mot de passe doit compter au moins 10 caractères. Une phrase facile à retenir mais longue est idéale.';

let core: FakeCore;
beforeEach(() => {
  window.localStorage.clear();
  window.localStorage.setItem(LOCALE_STORAGE_KEY, 'fr');
});
afterEach(() => {
  cleanup();
  resetCore();
  vi.restoreAllMocks();
});

const settle = () => flushPromises(8);

function mount(handlers: Parameters<typeof fakeCore>[0] = {}) {
  const onUnlocked = vi.fn();
  core = fakeCore(handlers);
  render(<UnlockScreen security={locked} onUnlocked={onUnlocked} />);
  return onUnlocked;
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

test.each([
  ['en', 'fr-FR', 'Your data is encrypted on this computer.'],
  [null, 'en-GB', 'Your data is encrypted on this computer.'],
  [null, 'fr-FR', 'Vos données sont chiffrées sur ce poste.'],
  ['de', 'de-DE', 'Vos données sont chiffrées sur ce poste.'],
  ['fr', 'en-US', 'Vos données sont chiffrées sur ce poste.'],
])('stored language %s with browser %s', (stored, browser, line) => {
  window.localStorage.clear();
  if (stored !== null) window.localStorage.setItem(LOCALE_STORAGE_KEY, stored);
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(browser);
  mount();
  expect(document.querySelector('.lock-subtitle')?.textContent).toBe(line);
});

test('a wrong password: the message, the field keeps its value, every attempt the same; then the right one', async () => {
  const onUnlocked = mount({
    unlock_database: (args) => {
      if (args.password !== 'la bonne phrase') throw new Refusal('INVARIANT:WRONG_PASSWORD');
      return { ...locked, locked: false };
    },
  });
  const field = screen.getByLabelText('Mot de passe de la base') as HTMLInputElement;
  expect(document.activeElement).toBe(field);
  expect(field.autocomplete).toBe('current-password');
  expect(button('Déverrouiller').disabled).toBe(true);
  type('Mot de passe de la base', 'fausse phrase');
  for (let attempt = 0; attempt < 3; attempt += 1) {
    fireEvent.click(button('Déverrouiller'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Mot de passe incorrect.');
    expect(field.value).toBe('fausse phrase');
    expect(button('Déverrouiller').disabled).toBe(false);
  }
  type('Mot de passe de la base', 'la bonne phrase');
  fireEvent.click(button('Déverrouiller'));
  await settle();
  expect(core.callsOf('unlock_database').map((args) => args.password)).toEqual(['fausse phrase', 'fausse phrase', 'fausse phrase', 'la bonne phrase']);
  expect(onUnlocked).toHaveBeenCalledTimes(1);
  expect(field.value).toBe('');
});

test('the submit reads "Ouverture…" and is disabled while the unlock runs', async () => {
  let release!: (value: unknown) => void;
  mount({ unlock_database: () => new Promise((resolve) => { release = resolve; }) });
  type('Mot de passe de la base', 'une phrase longue');
  fireEvent.click(button('Déverrouiller'));
  await settle();
  expect(button('Ouverture…').disabled).toBe(true);
  await act(async () => release(locked));
});

describe('recovery mode', () => {
  function openRecovery(handlers: Parameters<typeof fakeCore>[0] = {}) {
    const onUnlocked = mount({ unlock_database: () => { throw new Refusal('INVARIANT:WRONG_PASSWORD'); }, ...handlers });
    return onUnlocked;
  }

  test('the switch clears the error; Back returns and clears it too', async () => {
    openRecovery();
    type('Mot de passe de la base', 'x');
    fireEvent.click(button('Déverrouiller'));
    await settle();
    expect(screen.getByRole('alert')).toBeTruthy();
    fireEvent.click(button('Mot de passe oublié ?'));
    expect(screen.queryByRole('alert')).toBeNull();
    const code = screen.getByLabelText('Clé de récupération') as HTMLInputElement;
    expect(document.activeElement).toBe(code);
    expect(code.placeholder).toBe('XXXXX-XXXXX-XXXXX-XXXXX-XXXXX-XXXXX-XXXXX-XXXXX');
    expect(button('Récupérer et ouvrir').disabled).toBe(true);
    type('Nouveau mot de passe', 'abc');
    fireEvent.click(button('Récupérer et ouvrir'));
    expect(button('Récupérer et ouvrir').disabled).toBe(true);
    type('Clé de récupération', 'k');
    fireEvent.click(button('Récupérer et ouvrir'));
    expect(screen.getByRole('alert')).toBeTruthy();
    fireEvent.click(button('Retour'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByLabelText('Mot de passe de la base')).toBeTruthy();
  });

  test.each([
    ['nine characters', 'neuf-cars', 'neuf-cars', TOO_SHORT_FR],
    ['different confirmation', 'une phrase assez longue', 'une phrase assez longuE', 'Les deux mots de passe diffèrent.'],
  ])('%s: the message and no call', (_name, fresh, confirmation, message) => {
    openRecovery({ recover_database: () => locked });
    fireEvent.click(button('Mot de passe oublié ?'));
    type('Clé de récupération', 'ABCDE-FGHJK-MNPQR-STVWX-YZ012-34567-89ABC-DEFGH');
    type('Nouveau mot de passe', fresh);
    type('Confirmer', confirmation);
    fireEvent.click(button('Récupérer et ouvrir'));
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(core.callsOf('recover_database')).toEqual([]);
  });

  test('five characters outside the BMP pass the screen; the core refuses them and its message shows', async () => {
    openRecovery({ recover_database: () => { throw new Refusal('INVARIANT:PASSWORD_TOO_SHORT'); } });
    fireEvent.click(button('Mot de passe oublié ?'));
    type('Clé de récupération', 'abcde fghjk mnpqr stvwx yz012 34567 89abc defgh');
    type('Nouveau mot de passe', '😀😀😀😀😀');
    type('Confirmer', '😀😀😀😀😀');
    fireEvent.click(button('Récupérer et ouvrir'));
    await settle();
    expect(core.callsOf('recover_database')).toHaveLength(1);
    expect(screen.getByRole('alert').textContent).toBe(TOO_SHORT_FR);
  });

  test('a code typed with spaces and in lower case is sent as typed; success empties the fields and unlocks', async () => {
    const onUnlocked = openRecovery({ recover_database: () => ({ ...locked, locked: false }) });
    fireEvent.click(button('Mot de passe oublié ?'));
    type('Clé de récupération', ' abcde fghjk mnpqr stvwx yz012 34567 89abc defgh ');
    type('Nouveau mot de passe', 'nouvelle phrase longue');
    type('Confirmer', 'nouvelle phrase longue');
    fireEvent.click(button('Récupérer et ouvrir'));
    await settle();
    expect(core.callsOf('recover_database')).toEqual([
      { recoveryCode: ' abcde fghjk mnpqr stvwx yz012 34567 89abc defgh ', newPassword: 'nouvelle phrase longue' },
    ]);
    expect(onUnlocked).toHaveBeenCalledTimes(1);
    expect((screen.getByLabelText('Clé de récupération') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('Nouveau mot de passe') as HTMLInputElement).value).toBe('');
  });
});

test('no secret reaches local storage', async () => {
  mount({ unlock_database: () => { throw new Refusal('INVARIANT:WRONG_PASSWORD'); } });
  type('Mot de passe de la base', 'secret-phrase-123');
  fireEvent.click(button('Déverrouiller'));
  await settle();
  expect(JSON.stringify({ ...window.localStorage })).not.toContain('secret-phrase-123');
});
