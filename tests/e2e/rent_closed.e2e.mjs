// Rent that falls in a closed period: opening the page issues nothing for that month and says so
// in a banner, in French and in English, in the light and the dark theme.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';

import { bothThemes, ok, test, watchConsole } from './harness.mjs';

let lease;
let today;

test('a lease whose first month is closed for its owner', async ({ invoke, dataDir }) => {
  // The page loaded for this test has had its start-up answered (the harness waits for it) before
  // the book exists, so it issues no rent for the lease made here before the month is closed.
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Ouest', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr' },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
  today = await ok(invoke, 'current_date', {});
  const property = await ok(invoke, 'create_property', {
    input: {
      name: 'Villa Cocotiers', category: 'single', propertyType: 'house', city: 'Cotonou', countryCode: 'BJ',
      currency: 'XOF', units: [{ label: 'Maison', monthlyRentMinor: 120000 }],
    },
  });
  const units = property.units ?? (await ok(invoke, 'list_properties', {}))[0].units;
  const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Agossou', firstName: 'Rémi' } });
  const monthStart = `${today.slice(0, 7)}-01`;
  lease = await ok(invoke, 'create_lease', {
    input: { unitId: units[0].id, tenantId: tenant.id, startsOn: monthStart, dueDay: 1, monthlyRentMinor: 120000 },
  });
  // The owner's books are closed over the whole year, as a closing would leave them.
  const db = readdirSync(dataDir).find((f) => f.endsWith('.db'));
  assert.ok(db, 'the database file');
  const year = today.slice(0, 4);
  execFileSync('sqlite3', [
    path.join(dataDir, db),
    `PRAGMA busy_timeout = 5000; INSERT INTO owner_closings (id, owner_id, currency, period_start, period_end, closed_at)
     SELECT 'closing-1', id, 'XOF', '${year}-01-01', '${year}-12-31', '${today}T00:00:00.000Z' FROM owners WHERE is_self = 1;`,
  ]);
});

test('opening the page issues no rent in the closed month and shows why', async ({ page, invoke, baseUrl }) => {
  const problems = watchConsole(page);
  for (const language of ['fr', 'en']) {
    await ok(invoke, 'save_organization', {
      input: { name: 'Agence Ouest', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: language },
    });
    await page.evaluate((l) => localStorage.setItem('quillmere.locale', l), language);
    await page.goto(baseUrl);
    const banner = page.locator('.banner.warn', { hasText: language === 'fr' ? 'loyer(s) non émis' : 'rent charge(s) not issued' });
    await banner.waitFor();
    const text = await banner.innerText();
    if (language === 'fr') assert.match(text, /1 loyer\(s\) non émis : la période est arrêtée pour Agence Ouest du /);
    else assert.match(text, /1 rent charge\(s\) not issued: the period is closed for Agence Ouest from /);
    await bothThemes(page, `rent-closed-${language}`);
    assert.equal((await ok(invoke, 'list_charges', { filter: { leaseId: lease.id } })).length, 0);
  }
  // The banner closes from the keyboard.
  await page.locator('.banner.warn button').focus();
  await page.keyboard.press('Enter');
  await page.locator('.banner.warn').waitFor({ state: 'detached' });
  assert.deepEqual(problems, []);
});
