// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { fakeCore, flushPromises, Refusal, resetCore, type FakeCore } from '../controls/testing';
import type { SecurityStatus } from '../lib/types';
import { describeError } from '../lib/errors';
import { appContext, organization, WithApp } from '../settings/testContext';
import { SecurityPanel } from './SecurityPanel';

vi.setConfig({ testTimeout: 30_000 });

const plain: SecurityStatus = { encrypted: false, locked: false, autoLockMinutes: 0, plaintextBackupPath: null, minPasswordChars: 10 };
const encrypted: SecurityStatus = { ...plain, encrypted: true, autoLockMinutes: 15 };
const CODE = 'ABCDE-FGHJK-MNPQR-STVWX-YZ012-34567-89ABC-DEFGH';
const TOO_SHORT = 'Le mot de passe doit compter au moins 10 caractères. Une phrase facile à retenir mais longue est idéale.';

let core: FakeCore;
afterEach(() => {
  cleanup();
  resetCore();
});

const settle = () => flushPromises(10);

function Host({ initial, setError, setMessage }: { initial: SecurityStatus; setError: (e: string | null) => void; setMessage: (m: string | null) => void }) {
  const [status, setStatus] = useState(initial);
  return <SecurityPanel status={status} onStatus={setStatus} setError={setError} setMessage={setMessage} />;
}

function mount(initial: SecurityStatus, handlers: Parameters<typeof fakeCore>[0] = {}) {
  const setError = vi.fn();
  const setMessage = vi.fn();
  const refresh = vi.fn(async () => undefined);
  core = fakeCore(handlers);
  render(
    <WithApp value={appContext(organization(), { refresh })}>
      <Host initial={initial} setError={setError} setMessage={setMessage} />
    </WithApp>,
  );
  return { setError, setMessage, refresh };
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const dialog = () => screen.queryByRole('dialog');
const statuses = () => [...document.querySelectorAll('.modal [role="status"]')].map((node) => node.textContent);
/** The error shown inside the open dialog: the mapped sentence, never the raw code. */
function expectDialogError(code: string) {
  const sentence = describeError(code, 'fr').message;
  expect(dialog()!.querySelector('.form-error')?.textContent).toBe(sentence);
  if (!sentence.includes(code)) expect(dialog()!.textContent).not.toContain(code);
}

describe('the enable dialog', () => {
  test.each([
    ['', '', false, false, []],
    ['neuf-cars', '', true, false, [TOO_SHORT]],
    ['une phrase longue', 'une phrase longuE', true, false, ['Les deux mots de passe diffèrent.']],
    ['une phrase longue', 'une phrase longue', false, false, []],
    ['une phrase longue', 'une phrase longue', true, true, []],
    ['😀😀😀😀😀', '😀😀😀😀😀', true, true, []],
  ])('password %j, confirmation %j, box %s: enabled %s', (password, confirmation, ticked, enabled, messages) => {
    mount(plain);
    expect(document.querySelector('.security-pill')?.textContent).toBe('Base en clair (par défaut)');
    fireEvent.click(button('Activer le chiffrement…'));
    expect(document.activeElement).toBe(screen.getByLabelText('Mot de passe'));
    type('Mot de passe', password);
    type('Confirmer', confirmation);
    if (ticked) fireEvent.click(screen.getByRole('checkbox'));
    expect(statuses()).toEqual(messages);
    expect(button('Chiffrer la base').disabled).toBe(!enabled);
  });

  test('success: the recovery dialog with the code and the safety copy; it stays on Escape; the sheet; Done forgets the code', async () => {
    const { refresh } = mount(plain, {
      enable_encryption: () => ({ recoveryCode: CODE, backupPath: '/data/backups/quillmere-avant-chiffrement-1.sqlite', backupSha256: 'c'.repeat(64), status: encrypted }),
      dialog_save: () => null,
      write_recovery_sheet: () => ({ path: '/home/a/cle.pdf' }),
    });
    fireEvent.click(button('Activer le chiffrement…'));
    type('Mot de passe', 'une phrase longue');
    type('Confirmer', 'une phrase longue');
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.submit(dialog()!);
    await settle();
    expect(core.callsOf('enable_encryption')).toEqual([{ password: 'une phrase longue', acknowledged: true }]);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('heading', { name: 'Votre clé de récupération' })).toBeTruthy();
    expect(screen.getByLabelText('Clé de récupération').textContent).toBe(CODE);
    expect(document.activeElement).toBe(button('Enregistrer la feuille de récupération (PDF)…'));
    expect(dialog()!.textContent).toContain('Sauvegarde en clair prise avant le chiffrement : /data/backups/quillmere-avant-chiffrement-1.sqlite');
    expect(document.querySelector('.security-pill')?.textContent).toBe('Base chiffrée');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(dialog()).not.toBeNull();

    fireEvent.click(button('Enregistrer la feuille de récupération (PDF)…'));
    await settle();
    expect(core.callsOf('dialog_save')).toEqual([{ defaultPath: 'quillmere-cle-de-recuperation.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] }]);
    expect(core.callsOf('write_recovery_sheet')).toEqual([]);
    core.on('dialog_save', () => '/home/a/cle.pdf');
    fireEvent.click(button('Enregistrer la feuille de récupération (PDF)…'));
    await settle();
    expect(core.callsOf('write_recovery_sheet')).toEqual([{ targetPath: '/home/a/cle.pdf', recoveryCode: CODE }]);
    expect(screen.getByText('Feuille enregistrée')).toBeTruthy();

    expect(button('Terminer').disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(button('Terminer'));
    expect(dialog()).toBeNull();
    expect(document.body.textContent).not.toContain(CODE);
  });

  test('a refusal keeps the dialog open, shows the error inside it and does not reload', async () => {
    const { setError, refresh } = mount(plain, { enable_encryption: () => { throw new Refusal('IO:disk full'); } });
    fireEvent.click(button('Activer le chiffrement…'));
    type('Mot de passe', 'une phrase longue');
    type('Confirmer', 'une phrase longue');
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(button('Chiffrer la base'));
    await settle();
    expectDialogError('IO:disk full');
    expect(setError).not.toHaveBeenCalledWith('IO:disk full');
    expect(refresh).not.toHaveBeenCalled();
    expect((screen.getByLabelText('Mot de passe') as HTMLInputElement).value).toBe('une phrase longue');
  });

  test('Escape closes it when idle, not while its action runs; closing clears the fields', async () => {
    let release!: (value: unknown) => void;
    mount(plain, { enable_encryption: () => new Promise((resolve) => { release = resolve; }) });
    fireEvent.click(button('Activer le chiffrement…'));
    type('Mot de passe', 'une phrase longue');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(dialog()).toBeNull();
    fireEvent.click(button('Activer le chiffrement…'));
    expect((screen.getByLabelText('Mot de passe') as HTMLInputElement).value).toBe('');
    type('Mot de passe', 'une phrase longue');
    type('Confirmer', 'une phrase longue');
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(button('Chiffrer la base'));
    await settle();
    expect(button('Chiffrement en cours…').disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(dialog()).not.toBeNull();
    await act(async () => release({ recoveryCode: CODE, backupPath: '/b', backupSha256: 'c', status: encrypted }));
  });
});

describe('an encrypted database', () => {
  test('the idle list shows the stored delay; 1440 matches no choice; a choice is saved and the state reloaded', async () => {
    const { refresh } = mount({ ...encrypted, autoLockMinutes: 1440 }, { set_auto_lock: (args) => ({ ...encrypted, autoLockMinutes: args.minutes }) });
    const list = screen.getByLabelText('Verrouillage automatique après inactivité') as HTMLSelectElement;
    expect(list.value).toBe('');
    expect([...list.options].filter((o) => !o.hidden).map((o) => o.textContent)).toEqual(['Jamais (verrouillage manuel)', '5 min', '15 min', '30 min', '60 min']);
    fireEvent.change(list, { target: { value: '30' } });
    await settle();
    expect(core.callsOf('set_auto_lock')).toEqual([{ minutes: 30 }]);
    expect(list.value).toBe('30');
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  test.each([
    ['', 'une phrase longue', 'une phrase longue', false, []],
    ['ancienne phrase', 'neuf-cars', 'neuf-cars', false, [TOO_SHORT]],
    ['ancienne phrase', 'une phrase longue', 'autre chose encore', false, []],
    ['ancienne phrase', 'une phrase longue', 'une phrase longue', true, []],
  ])('change: current %j, new %j, confirmation %j: enabled %s', (current, fresh, confirmation, enabled, messages) => {
    mount(encrypted);
    fireEvent.click(button('Changer le mot de passe…'));
    expect(document.activeElement).toBe(screen.getByLabelText('Mot de passe actuel'));
    type('Mot de passe actuel', current);
    type('Nouveau mot de passe', fresh);
    type('Confirmer', confirmation);
    expect(statuses()).toEqual(messages);
    expect(button('Modifier').disabled).toBe(!enabled);
  });

  test('change: success closes the dialog with the message about older backups', async () => {
    const { setMessage } = mount(encrypted, { change_database_password: () => encrypted });
    fireEvent.click(button('Changer le mot de passe…'));
    expect(dialog()!.textContent).toContain('Vos anciennes sauvegardes chiffrées ne changent pas — Chaque sauvegarde emporte');
    type('Mot de passe actuel', 'ancienne phrase');
    type('Nouveau mot de passe', 'une phrase longue');
    type('Confirmer', 'une phrase longue');
    fireEvent.submit(dialog()!);
    await settle();
    expect(core.callsOf('change_database_password')).toEqual([{ currentPassword: 'ancienne phrase', newPassword: 'une phrase longue' }]);
    expect(dialog()).toBeNull();
    expect(setMessage).toHaveBeenLastCalledWith(expect.stringMatching(/^Mot de passe modifié\. Chaque sauvegarde emporte le fichier de sécurité/));
  });

  test('rotate: the new code in the recovery dialog without a safety-copy line; a wrong password keeps the dialog', async () => {
    const { setError } = mount(encrypted, {
      rotate_recovery_code: (args) => {
        if (args.password !== 'bonne phrase') throw new Refusal('INVARIANT:WRONG_PASSWORD');
        return CODE;
      },
    });
    fireEvent.click(button('Nouvelle clé de récupération…'));
    expect(dialog()!.textContent).toContain('Les sauvegardes faites avant ce renouvellement');
    expect(button('Générer').disabled).toBe(true);
    type('Mot de passe actuel', 'mauvaise');
    fireEvent.click(button('Générer'));
    await settle();
    expectDialogError('INVARIANT:WRONG_PASSWORD');
    expect(setError).not.toHaveBeenCalledWith('INVARIANT:WRONG_PASSWORD');
    expect(screen.getByRole('heading', { name: 'Nouvelle clé de récupération' })).toBeTruthy();
    type('Mot de passe actuel', 'bonne phrase');
    fireEvent.click(button('Générer'));
    await settle();
    expect(screen.getByLabelText('Clé de récupération').textContent).toBe(CODE);
    expect(dialog()!.querySelector('.form-error')).toBeNull();
    expect(dialog()!.textContent).not.toContain('Sauvegarde en clair prise avant le chiffrement');
  });

  test('rotate: Done without a saved sheet warns once that the key is not shown again', async () => {
    mount(encrypted, { rotate_recovery_code: () => CODE });
    fireEvent.click(button('Nouvelle clé de récupération…'));
    type('Mot de passe actuel', 'bonne phrase');
    fireEvent.click(button('Générer'));
    await settle();
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(button('Terminer'));
    expect(dialog()).not.toBeNull();
    expect(screen.getByRole('alert').textContent).toContain('Cette clé ne sera plus jamais affichée');
    expect(screen.getByLabelText('Clé de récupération').textContent).toBe(CODE);
    fireEvent.click(button('Terminer quand même'));
    expect(dialog()).toBeNull();
  });

  test('a key never confirmed as noted: the panel asks for a new one; Done confirms the new key', async () => {
    const unconfirmed: SecurityStatus = { ...encrypted, recoveryCodeUnconfirmed: true };
    mount(unconfirmed, {
      rotate_recovery_code: () => CODE,
      confirm_recovery_code: () => encrypted,
    });
    expect(screen.getByRole('alert').textContent).toContain('n’a jamais été confirmée comme notée');
    fireEvent.click(button('Créer une nouvelle clé…'));
    expect(screen.getByRole('heading', { name: 'Nouvelle clé de récupération' })).toBeTruthy();
    type('Mot de passe actuel', 'bonne phrase');
    fireEvent.click(button('Générer'));
    await settle();
    expect(core.callsOf('confirm_recovery_code')).toEqual([]);
    fireEvent.click(screen.getByRole('checkbox'));
    fireEvent.click(button('Terminer'));
    await settle();
    expect(core.callsOf('confirm_recovery_code')).toEqual([]);
    fireEvent.click(button('Terminer quand même'));
    await settle();
    expect(core.callsOf('confirm_recovery_code')).toEqual([{ recoveryCode: CODE }]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('disable: the status is fetched again, the message names the encrypted copy until dismissed, the state reloads', async () => {
    const { setMessage, refresh } = mount(encrypted, {
      disable_encryption: () => ({ path: '/data/backups/quillmere-chiffre-avant-dechiffrement-1.sqlite', sha256: 'd'.repeat(64), bytes: 1, encrypted: true }),
      security_status: () => plain,
    });
    fireEvent.click(button('Désactiver le chiffrement…'));
    expect(button('Désactiver').className).toContain('danger-solid');
    type('Mot de passe actuel', 'bonne phrase');
    fireEvent.click(button('Désactiver'));
    await settle();
    expect(core.callsOf('disable_encryption')).toEqual([{ password: 'bonne phrase' }]);
    expect(core.callsOf('security_status')).toHaveLength(1);
    const kept = () => document.querySelector('.kept-backup-banner');
    expect(kept()?.textContent).toBe('Chiffrement désactivé. Une sauvegarde chiffrée a été conservée : /data/backups/quillmere-chiffre-avant-dechiffrement-1.sqlite');
    // Not the 6-second success notice: the path stays until the user closes it.
    expect(setMessage).not.toHaveBeenCalledWith(expect.stringContaining('Chiffrement désactivé'));
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(document.querySelector('.security-pill')?.textContent).toBe('Base en clair (par défaut)');
    fireEvent.click(button('Fermer'));
    expect(kept()).toBeNull();
  });

  test('the plaintext copy is deleted at once, without confirmation; lock now reloads the state', async () => {
    const { setMessage, refresh } = mount({ ...encrypted, plaintextBackupPath: '/data/backups/quillmere-avant-chiffrement-1.sqlite' }, {
      delete_plaintext_backup: () => encrypted,
      lock_database: () => ({ ...encrypted, locked: true }),
    });
    expect(document.querySelector('.plaintext-banner')?.textContent).toContain('/data/backups/quillmere-avant-chiffrement-1.sqlite');
    fireEvent.click(button('Supprimer'));
    await settle();
    expect(core.callsOf('delete_plaintext_backup')).toHaveLength(1);
    expect(dialog()).toBeNull();
    expect(document.querySelector('.plaintext-banner')).toBeNull();
    expect(setMessage).toHaveBeenLastCalledWith('Sauvegarde en clair supprimée.');
    fireEvent.click(button('Verrouiller maintenant'));
    await settle();
    expect(core.callsOf('lock_database')).toHaveLength(1);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  test('every plain copy of the encrypted book is listed and goes with the one deletion', async () => {
    const copies = ['/data/backups/quillmere-avant-chiffrement-20260102-101010.sqlite', '/data/backups/quillmere-20260101-101010.sqlite'];
    const { setMessage } = mount({ ...encrypted, plaintextBackupPath: copies[0]!, plaintextCopies: copies }, {
      delete_plaintext_backup: () => encrypted,
    });
    const banner = document.querySelector('.plaintext-banner')!;
    expect(banner.textContent).toContain('Des copies en clair de la base, faites avant son chiffrement, existent encore');
    expect([...banner.querySelectorAll('.mono')].map((node) => node.textContent)).toEqual(copies);
    fireEvent.click(button('Supprimer'));
    await settle();
    expect(core.callsOf('delete_plaintext_backup')).toHaveLength(1);
    expect(document.querySelector('.plaintext-banner')).toBeNull();
    expect(setMessage).toHaveBeenLastCalledWith('Copies en clair supprimées.');
  });

  test('while a rotation is not confirmed, the card says that the previous key still opens the database', async () => {
    mount({ ...encrypted, previousRecoveryCodeOpens: true }, { confirm_recovery_code: () => encrypted });
    expect(document.querySelector('.previous-code-banner')?.textContent).toBe(
      'Votre clé de récupération précédente ouvre encore la base, jusqu’à ce que la nouvelle soit confirmée comme notée.',
    );
    cleanup();
    mount(encrypted);
    expect(document.querySelector('.previous-code-banner')).toBeNull();
  });
});
