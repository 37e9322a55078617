// The data-protection screens as a new user meets them, in French and in English: the unlock
// screen of a locked database, the security panel, a quick backup restored through the restore
// dialog, and (when the core has the commands) encryption turned on, locked, unlocked, recovered,
// the password changed, an encrypted backup restored, and encryption turned off.
// The bridge cannot open native dialogs: the page's "dialog_open" and "dialog_save" requests are
// answered here with `page.route`.
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { bothThemes, makeInvoke, ok, test, watchConsole, withBridge } from './harness.mjs';

const ORG = { name: 'Résidences Azur', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', timeZone: 'Africa/Porto-Novo' };

const TEXTS = {
  fr: {
    settings: 'Paramètres',
    securityTab: 'Sécurité',
    backupTab: 'Sauvegarde',
    subtitle: 'Vos données sont chiffrées sur ce poste.',
    password: 'Mot de passe de la base',
    unlock: 'Déverrouiller',
    wrong: 'Mot de passe incorrect.',
    forgot: 'Mot de passe oublié ?',
    code: 'Clé de récupération',
    newPassword: 'Nouveau mot de passe',
    confirm: 'Confirmer',
    recover: 'Récupérer et ouvrir',
    back: 'Retour',
    tooShort: 'Le mot de passe doit compter au moins 10 caractères. Une phrase facile à retenir mais longue est idéale.',
    differ: 'Les deux mots de passe diffèrent.',
    pillPlain: 'Base en clair (par défaut)',
    pillEncrypted: 'Base chiffrée',
    enable: 'Activer le chiffrement…',
    enableTitle: 'Activer le chiffrement',
    enablePassword: 'Mot de passe',
    encrypt: 'Chiffrer la base',
    cancel: 'Annuler',
    recoveryTitle: 'Votre clé de récupération',
    saveSheet: 'Enregistrer la feuille de récupération (PDF)…',
    sheetSaved: 'Feuille enregistrée',
    keyStored: 'J’ai imprimé ou recopié ma clé et je l’ai rangée en lieu sûr.',
    done: 'Terminer',
    doneAnyway: 'Terminer quand même',
    unsaved: 'Cette clé ne sera plus jamais affichée',
    lockNow: 'Verrouiller maintenant',
    change: 'Changer le mot de passe…',
    current: 'Mot de passe actuel',
    changeSubmit: 'Modifier',
    changed: /^Mot de passe modifié\. Chaque sauvegarde emporte/,
    disable: 'Désactiver le chiffrement…',
    disableSubmit: 'Désactiver',
    disabled: /^Chiffrement désactivé\. Une sauvegarde chiffrée a été conservée : .*quillmere-chiffre-avant-dechiffrement-\d{8}-\d{6}\.sqlite$/,
    quick: 'Sauvegarde rapide (dossier de l’application)',
    restoreStart: 'Restaurer une sauvegarde…',
    restoreTitle: 'Restaurer une sauvegarde',
    checks: ['Empreinte SHA-256 identique à celle enregistrée à côté de la sauvegarde.', 'Intégrité de la base contrôlée.', 'Faite par cette version du logiciel.'],
    encryptedCheck: 'Sauvegarde chiffrée : la base restaurée le restera, avec ce mot de passe.',
    organizationRow: 'Organisation',
    acknowledge: 'Je comprends que la base actuelle sera remplacée par cette sauvegarde.',
    restore: 'Restaurer',
    doneTitle: 'Sauvegarde restaurée',
    continue: 'Continuer',
    backupPassword: 'Mot de passe de la sauvegarde',
    openBackup: 'Ouvrir la sauvegarde',
    size: /^.*quillmere-\d{8}-\d{6}\.sqlite · [\d,]+ (o|Ko|Mo)$/,
  },
  en: {
    settings: 'Settings',
    securityTab: 'Security',
    backupTab: 'Backup',
    subtitle: 'Your data is encrypted on this computer.',
    password: 'Database password',
    unlock: 'Unlock',
    wrong: 'Incorrect password.',
    forgot: 'Forgot password?',
    code: 'Recovery key',
    newPassword: 'New password',
    confirm: 'Confirm',
    recover: 'Recover and open',
    back: 'Back',
    tooShort: 'The password must have at least 10 characters. A long but memorable passphrase is ideal.',
    differ: 'The two passwords differ.',
    pillPlain: 'Plaintext database (default)',
    pillEncrypted: 'Database encrypted',
    enable: 'Enable encryption…',
    enableTitle: 'Enable encryption',
    enablePassword: 'Password',
    encrypt: 'Encrypt the database',
    cancel: 'Cancel',
    recoveryTitle: 'Your recovery key',
    saveSheet: 'Save the recovery sheet (PDF)…',
    sheetSaved: 'Sheet saved',
    keyStored: 'I have printed or copied my key and stored it safely.',
    done: 'Done',
    doneAnyway: 'Done anyway',
    unsaved: 'This key will never be shown again',
    lockNow: 'Lock now',
    change: 'Change password…',
    current: 'Current password',
    changeSubmit: 'Change',
    changed: /^Password changed\. Each backup carries/,
    disable: 'Disable encryption…',
    disableSubmit: 'Disable',
    disabled: /^Encryption disabled\. An encrypted backup was kept: .*quillmere-chiffre-avant-dechiffrement-\d{8}-\d{6}\.sqlite$/,
    quick: 'Quick backup (app folder)',
    restoreStart: 'Restore a backup…',
    restoreTitle: 'Restore a backup',
    checks: ['SHA-256 checksum matches the one recorded next to the backup.', 'Database integrity checked.', 'Made by this version of the software.'],
    encryptedCheck: 'Encrypted backup: the restored database stays encrypted, with this password.',
    organizationRow: 'Organization',
    acknowledge: 'I understand that the current database will be replaced by this backup.',
    restore: 'Restore',
    doneTitle: 'Backup restored',
    continue: 'Continue',
    backupPassword: 'Backup password',
    openBackup: 'Open the backup',
    size: /^.*quillmere-\d{8}-\d{6}\.sqlite · [\d.]+ (B|KB|MB)$/,
  },
};

// A well-formed key file (fast derivation) whose wrap opens with no password.
function keyFile() {
  const b64 = (n) => Buffer.alloc(n, 7).toString('base64');
  return JSON.stringify({
    version: 1,
    kdf: { memoryKib: 8, iterations: 1, parallelism: 1 },
    password: { salt: b64(16), nonce: b64(12), wrappedKey: b64(48) },
    recovery: null,
    pending: false,
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
  }, null, 2);
}

// Both themes, the pointer moved off the buttons first.
async function shots(page, name) {
  await page.mouse.move(0, 0);
  await bothThemes(page, name);
}

// Answers the page's native-dialog requests with the given paths (null: cancelled).
async function answerDialogs(page, answers) {
  for (const name of ['dialog_open', 'dialog_save']) {
    await page.route(`**/invoke/${name}`, (route) => route.fulfill({
      status: 200, contentType: 'application/json', body: JSON.stringify(answers[name] ?? null),
    }));
  }
}

async function openSettingsTab(page, w, tab) {
  await page.getByRole('button', { name: w.settings }).click();
  await page.getByRole('tab', { name: tab }).click();
}

async function focused(locator) {
  return locator.evaluate((element) => element === document.activeElement);
}

async function start(page, baseUrl, language) {
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(baseUrl);
  const invoke = makeInvoke(page);
  await ok(invoke, 'save_organization', { input: { ...ORG, locale: language } });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  await page.goto(baseUrl);
  await page.locator('.app').waitFor();
  return invoke;
}

for (const language of ['fr', 'en']) {
  const w = TEXTS[language];

  test(`unlock screen of a locked database in ${language}: a wrong password, the recovery form's local checks`, async ({ page }) => {
    await withBridge((dir) => {
      writeFileSync(path.join(dir, 'quillmere.db'), Buffer.alloc(4096, 0x5a));
      writeFileSync(path.join(dir, 'quillmere.db.security.json'), keyFile());
    }, async (baseUrl) => {
      const problems = watchConsole(page);
      await page.setViewportSize({ width: 1100, height: 760 });
      await page.goto(baseUrl);
      await page.evaluate((l) => localStorage.setItem('quillmere.locale', l), language);
      await page.reload();
      const card = page.locator('.lock-card');
      await card.waitFor();
      assert.equal(await card.locator('.lock-subtitle').textContent(), w.subtitle);
      const field = page.getByLabel(w.password);
      assert.equal(await focused(field), true);
      const unlock = page.getByRole('button', { name: w.unlock });
      assert.equal(await unlock.isDisabled(), true);
      await field.fill('pas le bon mot de passe');
      await page.keyboard.press('Enter');
      await card.getByRole('alert').filter({ hasText: w.wrong }).waitFor();
      assert.equal(await field.inputValue(), 'pas le bon mot de passe');
      await shots(page, `protection-unlock-wrong-${language}`);

      await page.getByRole('button', { name: w.forgot }).click();
      assert.equal(await card.getByRole('alert').count(), 0);
      assert.equal(await focused(page.getByLabel(w.code)), true);
      let recoverCalls = 0;
      page.on('request', (request) => {
        if (request.url().endsWith('/invoke/recover_database')) recoverCalls += 1;
      });
      await page.getByLabel(w.code).fill('abcde fghjk mnpqr stvwx yz012 34567 89abc defgh');
      await page.getByLabel(w.newPassword).fill('neuf-cars');
      await page.getByLabel(w.confirm).fill('neuf-cars');
      await page.getByRole('button', { name: w.recover }).click();
      await card.getByRole('alert').filter({ hasText: w.tooShort }).waitFor();
      await page.getByLabel(w.newPassword).fill('une phrase assez longue');
      await page.keyboard.press('Enter');
      await card.getByRole('alert').filter({ hasText: w.differ }).waitFor();
      assert.equal(recoverCalls, 0);
      await shots(page, `protection-unlock-recovery-${language}`);
      await page.getByRole('button', { name: w.back }).click();
      await page.getByLabel(w.password).waitFor();
      assert.deepEqual(problems, []);
    });
  });

  test(`a quick backup restored after a change, in ${language}${language === 'fr' ? ', by keyboard alone' : ''}`, async ({ page }) => {
    await withBridge(null, async (baseUrl, dataDir) => {
      const invoke = await start(page, baseUrl, language);
      const problems = watchConsole(page);
      await page.getByRole('button', { name: w.settings }).click();
      const tabs = page.getByRole('tab', { selected: true });
      if (language === 'fr') {
        await tabs.focus();
        for (let i = 0; i < 3; i += 1) await page.keyboard.press('ArrowRight');
      } else {
        await page.getByRole('tab', { name: w.backupTab }).click();
      }
      const panel = page.locator('.backup-panel');
      await panel.waitFor();
      const quick = page.getByRole('button', { name: w.quick });
      if (language === 'fr') {
        // From the tab: the reveal button, "Sauvegarder vers…", then the quick backup.
        for (let i = 0; i < 3; i += 1) await page.keyboard.press('Tab');
        assert.equal(await focused(quick), true);
        await page.keyboard.press('Enter');
      } else {
        await quick.click();
      }
      const banner = panel.locator('.last-backup');
      await banner.waitFor();
      const backupPath = (await banner.locator('.mono').first().textContent()).trim();
      assert.match(backupPath, /\/backups\/quillmere-\d{8}-\d{6}\.sqlite$/);
      assert.equal(existsSync(`${backupPath}.sha256`), true);
      assert.equal(path.dirname(path.dirname(backupPath)), dataDir);
      await shots(page, `protection-backup-${language}`);

      // A change after the backup: the organization's name.
      await ok(invoke, 'save_organization', { input: { ...ORG, name: 'Azur Gestion', locale: language } });
      await answerDialogs(page, { dialog_open: backupPath });
      const restoreStart = page.getByRole('button', { name: w.restoreStart });
      if (language === 'fr') {
        await restoreStart.focus();
        await page.keyboard.press('Enter');
      } else {
        await restoreStart.click();
      }
      const dialog = page.getByRole('dialog', { name: w.restoreTitle });
      await dialog.locator('.restore-checks').waitFor();
      assert.match(await dialog.locator('.restore-file').textContent(), w.size);
      assert.deepEqual(await dialog.locator('.restore-checks li').allTextContents(), w.checks);
      const organizationRow = dialog.locator('.restore-compare tbody tr').first();
      assert.deepEqual(await organizationRow.locator('th, td').allTextContents(), [w.organizationRow, ORG.name, 'Azur Gestion']);
      assert.equal(await organizationRow.locator('td.differs').count(), 2);
      const confirm = dialog.getByRole('button', { name: w.restore, exact: true });
      assert.equal(await confirm.isDisabled(), true);
      await shots(page, `protection-restore-review-${language}`);
      const box = dialog.getByRole('checkbox', { name: w.acknowledge });
      if (language === 'fr') {
        await box.focus();
        await page.keyboard.press('Space');
        // Tab from the box: cancel, choose another file, then restore.
        for (let i = 0; i < 3; i += 1) await page.keyboard.press('Tab');
        assert.equal(await focused(confirm), true);
        await page.keyboard.press('Enter');
      } else {
        await box.check();
        await confirm.click();
      }
      const done = page.getByRole('dialog', { name: w.doneTitle });
      await done.waitFor();
      assert.match(await done.locator('.restore-safety .mono').textContent(), /\/backups\/quillmere-avant-restauration-\d{8}-\d{6}\.sqlite$/);
      await page.keyboard.press('Escape');
      assert.equal(await done.isVisible(), true);
      await shots(page, `protection-restore-done-${language}`);
      const reload = page.getByRole('button', { name: w.continue });
      assert.equal(await focused(reload), true);
      await Promise.all([page.waitForEvent('load'), language === 'fr' ? page.keyboard.press('Enter') : reload.click()]);
      await page.locator('.app').waitFor();
      assert.equal(await page.locator('.brand-name small').textContent(), ORG.name);
      assert.deepEqual(problems, []);
    });
  });

  test(`the security panel in ${language}: encryption on, lock, a wrong password, unlock, recovery, password change, encrypted restore, encryption off`, async ({ page, skip }) => {
    await withBridge(null, async (baseUrl, dataDir) => {
      const invoke = await start(page, baseUrl, language);
      const problems = watchConsole(page);
      await openSettingsTab(page, w, w.securityTab);
      const panel = page.locator('.security-panel');
      assert.equal(await panel.locator('.security-pill').textContent(), w.pillPlain);
      await shots(page, `protection-security-plain-${language}`);
      await page.getByRole('button', { name: w.enable }).click();
      const enableDialog = page.getByRole('dialog', { name: w.enableTitle });
      const first = enableDialog.getByLabel(w.enablePassword, { exact: true });
      assert.equal(await focused(first), true);
      await first.fill('neuf-cars');
      await enableDialog.locator('[role="status"]').filter({ hasText: w.tooShort }).waitFor();
      assert.equal(await enableDialog.getByRole('button', { name: w.encrypt }).isDisabled(), true);
      await shots(page, `protection-enable-${language}`);

      const probe = await invoke('enable_encryption', {});
      if (probe.status === 404) {
        await page.keyboard.press('Escape');
        assert.equal(await enableDialog.count(), 0);
        assert.deepEqual(problems, []);
        skip('the core has no enable_encryption command in this build');
      }

      // Turning encryption on, by keyboard in French.
      const password = 'une phrase de passe longue';
      const sheet = path.join(dataDir, `sheet-${language}.pdf`);
      await answerDialogs(page, { dialog_save: sheet });
      const recovery = page.getByRole('dialog', { name: w.recoveryTitle });
      if (language === 'fr') {
        // By keyboard: the password, Tab, its confirmation, Tab, Space on the box, Enter.
        await first.fill('');
        await page.keyboard.type(password);
        await page.keyboard.press('Tab');
        await page.keyboard.type(password);
        await page.keyboard.press('Tab');
        await page.keyboard.press('Space');
        await page.keyboard.press('Enter');
      } else {
        await first.fill(password);
        await enableDialog.getByLabel(w.confirm, { exact: true }).fill(password);
        await enableDialog.getByRole('checkbox').check();
        await enableDialog.getByRole('button', { name: w.encrypt }).click();
      }
      await recovery.waitFor({ timeout: 60_000 });
      const code = (await recovery.getByLabel(w.code).textContent()).trim();
      assert.match(code, /^[0-9A-Z]{5}(-[0-9A-Z]{5}){7}$/);
      await page.keyboard.press('Escape');
      assert.equal(await recovery.isVisible(), true);
      const saveButton = recovery.getByRole('button', { name: w.saveSheet });
      if (language === 'fr') {
        assert.equal(await focused(saveButton), true);
        await page.keyboard.press('Enter');
      } else {
        await saveButton.click();
      }
      await recovery.getByText(w.sheetSaved).waitFor();
      assert.equal(existsSync(sheet), true);
      await shots(page, `protection-recovery-${language}`);
      if (language === 'fr') {
        await saveButton.focus();
        await page.keyboard.press('Tab');
        await page.keyboard.press('Space');
        await page.keyboard.press('Tab');
        assert.equal(await focused(recovery.getByRole('button', { name: w.done })), true);
        await page.keyboard.press('Enter');
      } else {
        await recovery.getByRole('checkbox', { name: w.keyStored }).check();
        await recovery.getByRole('button', { name: w.done }).click();
      }
      await recovery.waitFor({ state: 'detached' });
      assert.equal(await panel.locator('.security-pill').textContent(), w.pillEncrypted);
      assert.equal(await page.locator('body').textContent().then((text) => text.includes(code)), false);
      await shots(page, `protection-security-encrypted-${language}`);

      // Lock, one wrong password, then the right one.
      await page.getByRole('button', { name: w.lockNow }).click();
      const field = page.getByLabel(w.password);
      await field.waitFor();
      await field.fill('pas le bon');
      await page.keyboard.press('Enter');
      await page.locator('.lock-card [role="alert"]').filter({ hasText: w.wrong }).waitFor();
      await field.fill(password);
      await page.keyboard.press('Enter');
      await page.locator('.app').waitFor({ timeout: 60_000 });

      // Lock again and come back with the recovery key and a new password.
      const second = 'une autre phrase de passe';
      await openSettingsTab(page, w, w.securityTab);
      await page.getByRole('button', { name: w.lockNow }).click();
      await page.getByRole('button', { name: w.forgot }).click();
      await page.getByLabel(w.code).fill(code.toLowerCase().replaceAll('-', ' '));
      await page.getByLabel(w.newPassword).fill(second);
      await page.getByLabel(w.confirm).fill(second);
      await page.getByRole('button', { name: w.recover }).click();
      await page.locator('.app').waitFor({ timeout: 60_000 });

      // Change the password.
      const third = 'encore une phrase longue';
      await openSettingsTab(page, w, w.securityTab);
      await page.getByRole('button', { name: w.change }).click();
      await page.getByLabel(w.current).fill(second);
      await page.getByLabel(w.newPassword).fill(third);
      await page.getByLabel(w.confirm, { exact: true }).fill(third);
      await page.getByRole('button', { name: w.changeSubmit, exact: true }).click();
      await page.locator('.notices .banner.success').filter({ hasText: w.changed }).waitFor({ timeout: 60_000 });

      // An encrypted quick backup, restored with its password.
      await page.getByRole('tab', { name: w.backupTab }).click();
      await page.getByRole('button', { name: w.quick }).click();
      const banner = page.locator('.last-backup');
      await banner.waitFor();
      const backupPath = (await banner.locator('.mono').first().textContent()).trim();
      await answerDialogs(page, { dialog_open: backupPath, dialog_save: sheet });
      await page.getByRole('button', { name: w.restoreStart }).click();
      const dialog = page.getByRole('dialog', { name: w.restoreTitle });
      const backupPassword = dialog.getByLabel(w.backupPassword);
      await backupPassword.waitFor();
      await shots(page, `protection-restore-locked-${language}`);
      await backupPassword.fill(third);
      await dialog.getByRole('button', { name: w.openBackup }).click();
      await dialog.locator('.restore-checks').waitFor({ timeout: 60_000 });
      assert.equal(await dialog.locator('.restore-checks li').last().textContent(), w.encryptedCheck);
      await dialog.getByRole('checkbox').check();
      await dialog.getByRole('button', { name: w.restore, exact: true }).click();
      const done = page.getByRole('dialog', { name: w.doneTitle });
      await done.waitFor({ timeout: 60_000 });
      await Promise.all([page.waitForEvent('load'), done.getByRole('button', { name: w.continue }).click()]);
      // The restored database is the backup's, encrypted with the password it had.
      const unlockField = page.getByLabel(w.password);
      const app = page.locator('.app');
      await Promise.race([unlockField.waitFor(), app.waitFor()]);
      if (await unlockField.isVisible()) {
        await unlockField.fill(third);
        await page.keyboard.press('Enter');
        await app.waitFor({ timeout: 60_000 });
      }

      // Turn encryption off.
      await openSettingsTab(page, w, w.securityTab);
      await page.getByRole('button', { name: w.disable }).click();
      await page.getByLabel(w.current).fill(third);
      await page.getByRole('button', { name: w.disableSubmit, exact: true }).click();
      // The kept encrypted copy stays named in the panel until the user closes the message.
      await page.locator('.security-panel .kept-backup-banner').filter({ hasText: w.disabled }).waitFor({ timeout: 60_000 });
      assert.equal(await page.locator('.security-pill').textContent(), w.pillPlain);
      assert.equal((await ok(invoke, 'security_status', {})).encrypted, false);
      assert.deepEqual(problems, []);
    });
  });
}

// The look of the encrypted panel and its dialogs in both themes, whatever the core of this build
// offers: the start-up answer is made to report an encrypted database with its plain copies and a
// previous recovery key that still opens it, and the rotation's answer is given here. Nothing is
// written.
test('the encrypted panel, its dialogs and the recovery key, as they look', async ({ page, baseUrl }) => {
  const w = TEXTS.fr;
  await start(page, baseUrl, 'fr');
  const problems = watchConsole(page);
  await page.route('**/invoke/bootstrap', async (route) => {
    const response = await route.fetch();
    const answer = await response.json();
    await route.fulfill({ response, json: { ...answer, security: { ...answer.security, encrypted: true, locked: false, autoLockMinutes: 1440, plaintextBackupPath: '/home/awa/.local/share/quillmere/backups/quillmere-avant-chiffrement-20260331-091500.sqlite', plaintextCopies: ['/home/awa/.local/share/quillmere/backups/quillmere-avant-chiffrement-20260331-091500.sqlite', '/home/awa/.local/share/quillmere/backups/quillmere-20260330-180212.sqlite'], previousRecoveryCodeOpens: true } } });
  });
  await page.route('**/invoke/rotate_recovery_code', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify('7K2QD-M4XPA-9RTVW-0HJ3C-YB8EN-5FZ1G-QW6DS-2MKTR') }));
  await page.reload();
  await page.locator('.app').waitFor();
  await openSettingsTab(page, w, w.securityTab);
  const panel = page.locator('.security-panel');
  assert.equal(await panel.locator('.security-pill').textContent(), w.pillEncrypted);
  assert.equal(await panel.getByLabel('Verrouillage automatique après inactivité').inputValue(), '');
  await shots(page, 'protection-security-encrypted-look');
  await page.getByRole('button', { name: w.change }).click();
  await page.getByLabel(w.current).fill('ancienne phrase');
  await page.getByLabel(w.newPassword).fill('court');
  await shots(page, 'protection-change-look');
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: w.disable }).click();
  await shots(page, 'protection-disable-look');
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: 'Nouvelle clé de récupération…' }).click();
  await page.getByLabel(w.current).fill('une phrase longue');
  await page.keyboard.press('Enter');
  const recovery = page.getByRole('dialog', { name: w.recoveryTitle });
  await recovery.waitFor();
  assert.equal(await recovery.getByLabel(w.code).textContent(), '7K2QD-M4XPA-9RTVW-0HJ3C-YB8EN-5FZ1G-QW6DS-2MKTR');
  await shots(page, 'protection-recovery-look');
  await page.keyboard.press('Escape');
  assert.equal(await recovery.isVisible(), true);
  await recovery.getByRole('checkbox').check();
  await recovery.getByRole('button', { name: w.done }).click();
  // The sheet was not saved: a warning first, the key still shown.
  await recovery.getByRole('alert').filter({ hasText: w.unsaved }).waitFor();
  await shots(page, 'protection-recovery-unsaved-look');
  await recovery.getByRole('button', { name: w.doneAnyway }).click();
  assert.equal(await page.getByText('7K2QD-M4XPA').count(), 0);
  assert.deepEqual(problems, []);
});
