// The recovery key against the idle lock, in French and in English: encryption is turned on with
// an idle delay of 15 minutes, the "Votre clé de récupération" dialog stays open while 16 minutes
// pass on the page's clock, and the frame is still open with the key on screen. "Terminer" without
// the saved sheet warns first that the key will never be shown again; once the dialog is closed,
// the same 16 minutes lock the frame, which shows that the time did reach the idle check.
import assert from 'node:assert/strict';

import { makeInvoke, ok, shotDir, test, watchConsole, withBridge } from './harness.mjs';

const ORG = { name: 'Résidences Azur', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', timeZone: 'Africa/Porto-Novo' };
const PASSWORD = 'une phrase de passe longue';
const IDLE_MINUTES = 15;
const PAST_IDLE_MS = (IDLE_MINUTES + 1) * 60_000;

const TEXTS = {
  fr: {
    settings: 'Paramètres', securityTab: 'Sécurité', enable: 'Activer le chiffrement…', enableTitle: 'Activer le chiffrement',
    password: 'Mot de passe', confirm: 'Confirmer', encrypt: 'Chiffrer la base', recoveryTitle: 'Votre clé de récupération',
    code: 'Clé de récupération', keyStored: 'J’ai imprimé ou recopié ma clé et je l’ai rangée en lieu sûr.',
    done: 'Terminer', doneAnyway: 'Terminer quand même', unlockField: 'Mot de passe de la base',
    unsaved: 'La feuille de récupération n’a été ni enregistrée ni imprimée. Cette clé ne sera plus jamais affichée : vérifiez votre copie avant de terminer, ou enregistrez la feuille.',
  },
  en: {
    settings: 'Settings', securityTab: 'Security', enable: 'Enable encryption…', enableTitle: 'Enable encryption',
    password: 'Password', confirm: 'Confirm', encrypt: 'Encrypt the database', recoveryTitle: 'Your recovery key',
    code: 'Recovery key', keyStored: 'I have printed or copied my key and stored it safely.',
    done: 'Done', doneAnyway: 'Done anyway', unlockField: 'Database password',
    unsaved: 'The recovery sheet was neither saved nor printed. This key will never be shown again: check your copy before you finish, or save the sheet.',
  },
};

// Lets the page answer what the idle check sent (a lock, then the start-up answer) in real time.
const settle = (page) => page.waitForTimeout(1500);

for (const language of ['fr', 'en']) {
  const w = TEXTS[language];
  test(`the recovery key in ${language} stays on screen past the idle delay; "${w.done}" without the sheet warns first`, async ({ page }) => {
    await withBridge(null, async (baseUrl) => {
      // The page's clock is a controlled one from its first script on; it runs at real speed
      // until moved forward.
      await page.clock.install();
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.goto(baseUrl);
      const invoke = makeInvoke(page);
      await ok(invoke, 'save_organization', { input: { ...ORG, locale: language } });
      await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
      await ok(invoke, 'set_auto_lock', { minutes: IDLE_MINUTES });
      await page.goto(baseUrl);
      await page.locator('.app').waitFor();
      const problems = watchConsole(page);

      await page.getByRole('button', { name: w.settings }).click();
      await page.getByRole('tab', { name: w.securityTab }).click();
      await page.getByRole('button', { name: w.enable }).click();
      const enableDialog = page.getByRole('dialog', { name: w.enableTitle });
      await enableDialog.getByLabel(w.password, { exact: true }).fill(PASSWORD);
      await enableDialog.getByLabel(w.confirm, { exact: true }).fill(PASSWORD);
      await enableDialog.getByRole('checkbox').check();
      await enableDialog.getByRole('button', { name: w.encrypt }).click();
      const recovery = page.getByRole('dialog', { name: w.recoveryTitle });
      await recovery.waitFor({ timeout: 60_000 });
      const code = (await recovery.getByLabel(w.code).textContent()).trim();
      assert.match(code, /^[0-9A-Z]{5}(-[0-9A-Z]{5}){7}$/);
      const status = await ok(invoke, 'security_status', {});
      assert.equal(status.encrypted, true);
      assert.equal(status.autoLockMinutes, IDLE_MINUTES);

      // 16 minutes without a move of the mouse or a key: the key is still there, the frame open.
      await page.mouse.move(0, 0);
      await page.clock.fastForward(PAST_IDLE_MS);
      await settle(page);
      assert.equal(await recovery.isVisible(), true);
      assert.equal((await recovery.getByLabel(w.code).textContent()).trim(), code);
      assert.equal(await page.locator('.lock-card').count(), 0);
      assert.equal((await ok(invoke, 'security_status', {})).locked, false);
      await page.screenshot({ path: `${shotDir}/recovery-idle-${language}.png` });

      // "Done" with the box ticked but no sheet saved: a warning, the key still shown.
      await recovery.getByRole('checkbox', { name: w.keyStored }).check();
      await recovery.getByRole('button', { name: w.done, exact: true }).click();
      const warning = recovery.getByRole('alert').filter({ hasText: w.unsaved });
      await warning.waitFor();
      assert.equal((await warning.textContent()).trim(), w.unsaved);
      assert.equal((await recovery.getByLabel(w.code).textContent()).trim(), code);
      const anyway = recovery.getByRole('button', { name: w.doneAnyway });
      await anyway.waitFor();

      // The warning is shown as long as the user needs: the idle time still does not count.
      await page.clock.fastForward(PAST_IDLE_MS);
      await settle(page);
      assert.equal(await warning.isVisible(), true);
      assert.equal((await ok(invoke, 'security_status', {})).locked, false);

      await anyway.click();
      await recovery.waitFor({ state: 'detached' });
      assert.equal(await page.getByText(code.slice(0, 11)).count(), 0);

      // Closed, the idle delay counts again: the same 16 minutes lock the frame.
      await page.mouse.move(0, 0);
      await page.clock.fastForward(PAST_IDLE_MS);
      await page.getByLabel(w.unlockField).waitFor({ timeout: 60_000 });
      assert.equal((await ok(invoke, 'security_status', {})).locked, true);
      assert.deepEqual(problems, []);
    });
  });
}
