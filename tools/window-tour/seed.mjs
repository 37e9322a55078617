// Gives a data folder a small landlord's books through the test bridge, so that every screen of
// the desktop window has something to show: an organization in the language asked, an owner,
// a property with two units, two tenants and a lease; with a password, the database is then
// encrypted with it.
//   node seed.mjs <bridge> <data folder> <fr|en> [password]
import { startBridge } from '../../tests/e2e/harness.mjs';

const [exe, dataDir, locale = 'fr', password] = process.argv.slice(2);
const bridge = startBridge(null, { dataDir, exe });
try {
  const { baseUrl } = await bridge.ready;
  const call = async (name, args) => {
    const r = await fetch(new URL('invoke/' + name, baseUrl), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
    const text = await r.text();
    if (r.status !== 200) throw new Error(`${name} answered ${r.status}: ${text}`);
    return text === '' ? null : JSON.parse(text);
  };
  await call('save_organization', {
    input: { name: 'Résidences Azur', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale },
  });
  await call('set_usage_profile', { input: { usageProfile: 'manager' } });
  const today = await call('current_date', {});
  const owner = await call('create_owner', { input: { kind: 'person', name: 'Hounkpatin', firstName: 'Rachida' } });
  const property = await call('create_property', {
    input: {
      name: 'Immeuble Les Palmiers', category: 'multi', propertyType: 'apartment_building', city: 'Cotonou',
      countryCode: 'BJ', currency: 'XOF',
      units: [
        { label: 'A1', unitType: 'apartment', monthlyRentMinor: 150000 },
        { label: 'A2', unitType: 'apartment', monthlyRentMinor: 120000 },
      ],
    },
    ownerId: owner.id,
  });
  const units = property.units ?? (await call('list_properties', {}))[0].units;
  const awa = await call('create_tenant', { input: { lastName: 'Koffi', firstName: 'Awa', phone: '+229 97 00 00 01' } });
  await call('create_tenant', { input: { lastName: 'Dossou', firstName: 'Jean' } });
  const monthStart = `${today.slice(0, 7)}-01`;
  await call('create_lease', {
    input: { unitId: units[0].id, tenantId: awa.id, startsOn: monthStart, dueDay: 5, monthlyRentMinor: 150000 },
  });
  if (password) await call('enable_encryption', { password, acknowledged: true });
} finally {
  await bridge.stop();
}
