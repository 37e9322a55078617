// A large import followed as it runs: 20,000 tenants checked and applied against the real core,
// the check's and the batch's progress lines shown with counts grouped as in French, the batch's
// count asked of the core while it applies the rows in one transaction.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { makeInvoke, ok, startBooks, test, until, withBridge } from './harness.mjs';

const ROWS = 20_000;

test('twenty thousand tenants: the check and the batch show how far they have got', async ({ page }) => {
  await withBridge(undefined, async (baseUrl) => {
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    const folder = mkdtempSync(path.join(tmpdir(), 'quillmere-import-progress-'));
    const file = path.join(folder, 'locataires.csv');
    const lines = ['Nom;Prénom;Téléphone'];
    for (let i = 0; i < ROWS; i++) lines.push(`Nom${i};Prénom${i};01${String(97000000 + i)}`);
    writeFileSync(file, '\uFEFF' + lines.join('\r\n') + '\r\n');

    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    await startBooks(invoke, 'fr', 'owner');
    await page.route('**/invoke/dialog_open', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(file) }));
    // Every count the core answered while the batch ran.
    const counts = [];
    page.on('response', async (response) => {
      if (!response.url().endsWith('/invoke/import_batch_progress')) return;
      try {
        counts.push(await response.json());
      } catch {
        // a page closing meanwhile
      }
    });
    // Every text the progress line takes, however briefly it is shown.
    await page.addInitScript(() => {
      window.progressTexts = [];
      new MutationObserver(() => {
        const text = document.querySelector('.import-progress span')?.textContent;
        if (text && window.progressTexts.at(-1) !== text) window.progressTexts.push(text);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.reload();
    await page.locator('.sidebar').getByText('Import de données', { exact: true }).click();
    await page.locator('.import-entities').getByRole('button', { name: /^Locataires/ }).click();
    await page.getByRole('button', { name: 'Choisir le fichier…' }).click();
    await page.getByRole('heading', { name: 'Correspondance des colonnes', exact: true }).waitFor();
    await page.getByRole('button', { name: /Vérifier les lignes/ }).click();
    await page.getByRole('heading', { name: 'Vérification des lignes', exact: true }).waitFor({ timeout: 60_000 });

    const line = page.locator('.import-progress span');
    // Beside the screen's own poll (every 250 ms, which on a loaded machine can fall wholly before
    // and after the rows are applied), the page asks the core for its count as often as it can
    // from the click to the batch's end; every answer lands in `counts`.
    await page.evaluate(() => {
      window.sampling = true;
      (async () => {
        while (window.sampling) {
          // Each ask follows the answer of the one before.
          await fetch('/invoke/import_batch_progress', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' })
            .catch(() => undefined);
        }
      })();
    });
    await page.getByRole('button', { name: 'Importer les lignes à créer (20\u202f000)' }).click();
    await line.filter({ hasText: /^Import en cours… [\d\u202f]+ \/ 20\u202f000 lignes$/ }).waitFor();
    await page.getByRole('heading', { name: 'Import enregistré', exact: true }).waitFor({ timeout: 120_000 });
    await page.evaluate(() => { window.sampling = false; });
    assert.equal(await line.count(), 0);
    const texts = await page.evaluate(() => window.progressTexts);
    assert.ok(texts.some((t) => /^Vérification en cours… [\d\u202f]+ \/ 20\u202f000 lignes$/.test(t)), texts.join('\n'));
    assert.ok(texts.includes('Import en cours… 0 / 20\u202f000 lignes'), texts.join('\n'));

    // The answers' texts are read as they come: the last may still be on its way.
    const during = await until(() => {
      const seen = counts.filter((c) => c.total > 0);
      return seen.length > 0 && seen;
    }, `a count answered during the batch (${counts.length} answers)`, 30_000);
    for (const c of during) assert.ok(c.total === ROWS && c.applied >= 0 && c.applied <= ROWS, JSON.stringify(c));
    assert.deepEqual(await ok(invoke, 'import_batch_progress', {}), { applied: 0, total: 0 });
    assert.equal((await ok(invoke, 'list_tenants', {})).length, ROWS);
    assert.deepEqual(problems, []);
  });
});
