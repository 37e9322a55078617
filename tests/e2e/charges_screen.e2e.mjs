// The charges screen's rent issuance on a real bridge: with an active lease, the month's rent is
// there on opening; the horizon "in 90 days" chosen by keyboard issues the following months up to
// that day, and issuing again creates nothing; in French and English, light and dark.
import assert from 'node:assert/strict';

import { bothThemes, makeInvoke, ok, startBooks, test, watchConsole, withBridge } from './harness.mjs';

const TEXTS = {
  fr: {
    nav: /^Échéances/, title: 'Émission des loyers', horizon: 'Émettre jusqu’à', issue: 'Émettre les loyers',
    text: /^Les loyers du mois en cours sont émis automatiquement à l’ouverture du logiciel pour tous les baux actifs, sans doublon\./,
    outcome: /^(\d+) échéance\(s\) créée\(s\), (\d+) déjà existante\(s\)\.$/,
    options: ['dans 7 jours', 'dans 30 jours', 'dans 90 jours', 'la fin de l’exercice'],
  },
  en: {
    nav: /^Charges/, title: 'Rent issuance', horizon: 'Issue through', issue: 'Issue rent',
    text: /^Rent for the current month is issued automatically when the app opens, for all active leases, without duplicates\./,
    outcome: /^(\d+) charge\(s\) created, (\d+) already existed\.$/,
    options: ['in 7 days', 'in 30 days', 'in 90 days', 'the end of the fiscal year'],
  },
};

function addDays(iso, days) {
  const date = new Date(`${iso}T00:00:00Z`);
  date.setUTCDate(date.getUTCDate() + days);
  return date.toISOString().slice(0, 10);
}

for (const locale of ['fr', 'en']) {
  test(`rent issued through a chosen horizon, once (${locale})`, async ({ page }) => {
    await withBridge(null, async (baseUrl) => {
      const x = TEXTS[locale];
      const problems = watchConsole(page);
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.goto(baseUrl);
      const invoke = makeInvoke(page);
      const today = await startBooks(invoke, locale, 'owner');
      await ok(invoke, 'create_property', {
        input: { name: 'Villa Azur', category: 'single', propertyType: 'villa', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF', units: [{ label: 'Villa', unitType: 'villa', monthlyRentMinor: 120000 }] },
      });
      const [property] = await ok(invoke, 'list_properties', {});
      const tenant = await ok(invoke, 'create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa' } });
      await ok(invoke, 'create_lease', {
        input: { unitId: property.units[0].id, tenantId: tenant.id, startsOn: `${today.slice(0, 7)}-01`, monthlyRentMinor: 120000 },
      });
      // Opening the program issues the month's rent.
      await page.reload();
      await page.getByRole('button', { name: x.nav }).first().click();
      await page.getByRole('heading', { name: x.title }).waitFor();
      await page.getByText(x.text).waitFor();
      const rents = async () => (await ok(invoke, 'list_charges', { filter: { limit: 2000 } })).filter((c) => c.category === 'rent');
      const before = await rents();
      assert.deepEqual(before.map((c) => c.periodStart), [`${today.slice(0, 7)}-01`]);

      const horizon = page.getByLabel(x.horizon);
      assert.equal(await horizon.inputValue(), '30');
      assert.deepEqual(await horizon.locator('option').allTextContents(), x.options);
      // By keyboard: the choice, then the button.
      await horizon.focus();
      await page.keyboard.press('ArrowDown');
      assert.equal(await horizon.inputValue(), '90');
      await bothThemes(page, `charges-issuance-${locale}`);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), x.issue);
      await page.keyboard.press('Enter');
      const notice = page.getByRole('status').filter({ hasText: x.outcome });
      await notice.waitFor();
      const [, inserted, skipped] = x.outcome.exec((await notice.textContent()).trim());
      const after = await rents();
      const through = addDays(today, 90);
      // Only the months after the latest stored one are sent: the stored month is not sent again.
      assert.equal(Number(skipped), 0);
      assert.equal(Number(inserted), after.length - before.length);
      assert.ok(after.length >= 3, `three months at least through ${through}`);
      assert.ok(after.every((c) => c.periodStart <= through), 'no rent after the horizon');
      await bothThemes(page, `charges-issued-${locale}`);

      // Issuing again creates nothing.
      await page.getByRole('button', { name: x.issue, exact: true }).click();
      await page.getByRole('status').filter({ hasText: locale === 'fr' ? /^0 échéance\(s\) créée\(s\)/ : /^0 charge\(s\) created/ }).waitFor();
      assert.equal((await rents()).length, after.length);
      assert.deepEqual(problems, []);
    });
  });
}
