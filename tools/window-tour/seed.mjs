// Gives a data folder a small landlord's books through the test bridge, so that every screen of
// the desktop window has something to show: an organization in the language asked, an owner,
// a property with two units, two tenants and their leases, one ended with a deposit and an
// advance to settle, the other holding an advance; with a password, the database is then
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
  const jean = await call('create_tenant', { input: { lastName: 'Dossou', firstName: 'Jean' } });
  const monthStart = `${today.slice(0, 7)}-01`;
  const awaLease = await call('create_lease', {
    input: { unitId: units[0].id, tenantId: awa.id, startsOn: monthStart, dueDay: 5, monthlyRentMinor: 150000 },
  });

  // Deposits and advances. Awa Koffi pays this month's rent and the next one in advance: the
  // payments screen shows the advance her lease holds. Jean Dossou's lease of the two months
  // before ended at the end of last month with last month's rent open, his deposit and the
  // advance of his first payment still held: the leases list offers the settlement.
  const month = (back) => {
    const [y, m] = monthStart.split('-').map(Number);
    const start = new Date(Date.UTC(y, m - 1 - back, 1));
    const end = new Date(Date.UTC(y, m - back, 0));
    return { start: start.toISOString().slice(0, 10), end: end.toISOString().slice(0, 10) };
  };
  const line = (role, accountCode, side, amount) => ({ role, accountCode, [side]: amount });
  const codes = { tenant_receivable: '411', security_deposit_liability: '165', rent_revenue: '7073', cash: '571', tenant_prepayment: '4191' };
  const charge = async (lease, category, description, amountMinor, period) => {
    const dueDate = category === 'rent' ? `${period.start.slice(0, 8)}05` : period.start;
    const credit = category === 'deposit' ? 'security_deposit_liability' : 'rent_revenue';
    const { chargeIds: [id] } = await call('insert_charges', {
      items: [{
        charge: {
          propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, category, description, currency: 'XOF', amountMinor, dueDate,
          ...(category === 'rent' ? { periodStart: period.start, periodEnd: period.end } : {}),
        },
        entry: {
          entryDate: period.start, currency: 'XOF', description, sourceType: 'charge', sourceId: 'pending', propertyId: lease.propertyId,
          lines: [
            { ...line('tenant_receivable', codes.tenant_receivable, 'debitMinor', amountMinor), unitId: lease.unitId, leaseId: lease.id },
            { ...line(credit, codes[credit], 'creditMinor', amountMinor), unitId: lease.unitId, leaseId: lease.id },
          ],
        },
      }],
      asOf: today,
    });
    return id;
  };
  const pay = async (lease, tenantId, receivedOn, allocations, prepaymentMinor) => {
    const allocated = allocations.reduce((sum, a) => sum + a.amountMinor, 0);
    const amountMinor = allocated + prepaymentMinor;
    const tied = { unitId: lease.unitId, leaseId: lease.id };
    await call('record_payment', {
      input: {
        payment: { propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, tenantId, method: 'cash', currency: 'XOF', amountMinor, receivedOn },
        allocations, prepaymentMinor, asOf: today,
        entry: {
          entryDate: receivedOn, currency: 'XOF', description: 'Encaissement', sourceType: 'payment', sourceId: 'pending', propertyId: lease.propertyId,
          lines: [
            { ...line('cash', codes.cash, 'debitMinor', amountMinor), ...tied },
            ...(allocated ? [{ ...line('tenant_receivable', codes.tenant_receivable, 'creditMinor', allocated), ...tied }] : []),
            ...(prepaymentMinor ? [{ ...line('tenant_prepayment', codes.tenant_prepayment, 'creditMinor', prepaymentMinor), memo: 'Avance non affectée', ...tied }] : []),
          ],
        },
      },
    });
  };
  const current = month(0), last = month(1), before = month(2);
  const rentLabel = locale === 'en' ? 'Rent' : 'Loyer';
  const awaRent = await charge(awaLease, 'rent', `${rentLabel} ${current.start.slice(0, 7)}`, 150000, current);
  await pay(awaLease, awa.id, today, [{ chargeId: awaRent, amountMinor: 150000 }], 150000);
  const jeanLease = await call('create_lease', {
    input: { unitId: units[1].id, tenantId: jean.id, startsOn: before.start, dueDay: 5, monthlyRentMinor: 120000, securityDepositMinor: 240000 },
  });
  const deposit = await charge(jeanLease, 'deposit', `${locale === 'en' ? 'Security deposit' : 'Dépôt de garantie'} — Jean Dossou`, 240000, before);
  const firstRent = await charge(jeanLease, 'rent', `${rentLabel} ${before.start.slice(0, 7)}`, 120000, before);
  await charge(jeanLease, 'rent', `${rentLabel} ${last.start.slice(0, 7)}`, 120000, last);
  await pay(jeanLease, jean.id, before.start, [{ chargeId: deposit, amountMinor: 240000 }, { chargeId: firstRent, amountMinor: 120000 }], 40000);
  await call('end_lease', { input: { leaseId: jeanLease.id, endedOn: last.end, cancellations: [] } });
  if (password) await call('enable_encryption', { password, acknowledged: true });
} finally {
  await bridge.stop();
}
