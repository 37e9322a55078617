// The audit log of the settings as a user sees it: seeded events paged through, filtered by type
// and dates by keyboard, a value copied, and the export written to the file the dialog answers.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { bothThemes, makeInvoke, startBridge, test, watchConsole, withBridge } from './harness.mjs';

const DB = 'quillmere.db';
const ORG = { name: 'Agence Horizon / Lomé', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' };
const UUID = '0b6e11aa-2222-4333-8444-555566667777';

// 250 events, one a day from 2026-01-01 at 09:00 UTC: every fifth a tenant update, the others
// payments of 1,000 XOF; the newest carries a UUID and a checksum.
const SEED = `
DELETE FROM audit_events;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 248)
INSERT INTO audit_events (entity_type, entity_id, action, occurred_at, details_json)
  SELECT CASE WHEN i % 5 = 0 THEN 'tenant' ELSE 'payment' END, 'e' || i,
         CASE WHEN i % 5 = 0 THEN 'updated' ELSE 'recorded' END,
         strftime('%Y-%m-%dT09:00:00.000Z', '2026-01-01', '+' || i || ' days'),
         CASE WHEN i % 5 = 0 THEN '{"name":"Ama; \\"A\\""}' ELSE '{"amountMinor":1000,"currency":"XOF"}' END FROM n;
INSERT INTO audit_events (entity_type, entity_id, action, occurred_at, details_json) VALUES
  ('database', '${UUID}', 'backup', '2026-09-07T09:00:00.000Z', '{"path":"/tmp/b.sqlite","sha256":"${'ab'.repeat(32)}"}');`;

test('the audit log: pages, filters by keyboard, a copied value and the export', async ({ page, skip }) => {
  try {
    execFileSync('sqlite3', ['-version']);
  } catch {
    skip('the sqlite3 program is not installed');
  }
  const template = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-audit-'));
  const first = startBridge(null, { dataDir: template });
  try {
    await page.goto((await first.ready).baseUrl);
    const r = await makeInvoke(page)('save_organization', { input: ORG });
    assert.equal(r.status, 200, r.text);
    await makeInvoke(page)('set_usage_profile', { input: { usageProfile: 'owner' } });
  } finally {
    await first.stop();
  }
  try {
    await withBridge((dir) => {
      for (const f of [DB, `${DB}-wal`]) if (existsSync(path.join(template, f))) copyFileSync(path.join(template, f), path.join(dir, f));
      execFileSync('sqlite3', [path.join(dir, DB), SEED]);
    }, async (baseUrl, dataDir) => {
      const problems = watchConsole(page);
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.goto(baseUrl);
      await page.getByRole('button', { name: 'Paramètres' }).click();
      await page.getByRole('tab', { name: 'Journal d’audit' }).click();
      const rows = page.locator('.audit-table tbody tr');
      const range = page.locator('.audit-pager [aria-live]');
      await range.waitFor();
      assert.equal(await range.textContent(), '1–100 sur 250');
      assert.equal(await rows.count(), 100);
      const newest = rows.first();
      assert.match(await newest.locator('.audit-summary').textContent(), /^Sauvegarde de la base/);
      assert.equal(await newest.locator('.audit-id').textContent(), '0b6e11aa');
      assert.match(await page.locator('.card-description').first().textContent(), /Africa\/Porto-Novo, UTC\+1/);
      await bothThemes(page, 'settings-audit');

      // A value copied: the button shows its check mark.
      await newest.getByRole('button', { name: 'Copier — Identifiant' }).click();
      await newest.locator('dd.audit-id button[data-copied="true"]').waitFor();

      // Pages, then the filters by keyboard alone.
      await page.getByRole('button', { name: 'Page suivante' }).click();
      await page.waitForFunction(() => document.querySelector('.audit-pager [aria-live]')?.textContent === '101–200 sur 250');
      await page.getByRole('button', { name: 'Page suivante' }).click();
      await page.waitForFunction(() => document.querySelector('.audit-pager [aria-live]')?.textContent === '201–250 sur 250');
      const select = page.getByLabel('Entité');
      await select.focus();
      await page.keyboard.press('ArrowDown');  // "Toutes" → the first type listed
      await select.selectOption('tenant');
      await page.waitForFunction(() => document.querySelectorAll('.audit-table tbody tr').length === 50);
      assert.equal(await range.count(), 0);
      await page.getByLabel('Du', { exact: true }).fill('2026-02-01');
      await page.locator('.audit-filters .date-input input').nth(1).fill('2026-02-28');
      await page.waitForFunction(() => document.querySelectorAll('.audit-table tbody tr').length === 5);
      await bothThemes(page, 'settings-audit-filtered');

      // The export of the filtered log.
      const target = path.join(dataDir, 'audit-export.csv');
      await page.route('**/invoke/dialog_save', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(target) }));
      await page.getByRole('button', { name: /Exporter/ }).click();
      await page.getByRole('status').filter({ hasText: '5 événements exportés vers' }).waitFor();
      const text = readFileSync(target, 'utf8');
      assert.ok(text.startsWith('\uFEFFDate et heure;Fuseau;Entité;Événement;Détails;Identifiant;Code\n'));
      assert.ok(text.endsWith('\n') && !text.includes('\r\n'));
      const lines = text.slice(1).split('\n');
      assert.equal(lines.length, 7);
      assert.equal(lines[1], '25/02/2026 10:00:00;Africa/Porto-Novo, UTC+1;Locataire;"Locataire modifié — Ama; ""A""";"Nom : Ama; ""A""";e55;tenant/updated');
      await page.getByRole('button', { name: 'Réinitialiser' }).click();
      await range.waitFor();
      assert.deepEqual(problems, []);
    });
  } finally {
    rmSync(template, { recursive: true, force: true });
  }
});

test('in English: the same log with its English texts', async ({ page, skip }) => {
  try {
    execFileSync('sqlite3', ['-version']);
  } catch {
    skip('the sqlite3 program is not installed');
  }
  const template = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-audit-en-'));
  const first = startBridge(null, { dataDir: template });
  try {
    await page.goto((await first.ready).baseUrl);
    const invoke = makeInvoke(page);
    assert.equal((await invoke('save_organization', { input: { ...ORG, locale: 'en' } })).status, 200);
    await invoke('set_usage_profile', { input: { usageProfile: 'owner' } });
  } finally {
    await first.stop();
  }
  try {
    await withBridge((dir) => {
      for (const f of [DB, `${DB}-wal`]) if (existsSync(path.join(template, f))) copyFileSync(path.join(template, f), path.join(dir, f));
      execFileSync('sqlite3', [path.join(dir, DB), SEED]);
    }, async (baseUrl) => {
      const problems = watchConsole(page);
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.goto(baseUrl);
      await page.getByRole('button', { name: 'Settings' }).click();
      await page.getByRole('tab', { name: 'Audit log' }).click();
      const range = page.locator('.audit-pager [aria-live]');
      await range.waitFor();
      assert.equal(await range.textContent(), '1–100 of 250');
      const rows = page.locator('.audit-table tbody tr');
      assert.match(await rows.nth(1).locator('.audit-summary').textContent(), /^Payment recorded — /);
      assert.deepEqual(await page.locator('.audit-table thead th').allTextContents(), ['Date and time', 'Event', 'Details']);
      await page.getByRole('button', { name: 'Next page' }).focus();
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.audit-pager [aria-live]')?.textContent === '101–200 of 250');
      await bothThemes(page, 'settings-audit-english');
      assert.deepEqual(problems, []);
    });
  } finally {
    rmSync(template, { recursive: true, force: true });
  }
});
