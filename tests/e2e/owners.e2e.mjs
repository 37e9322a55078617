// Owner management through the real command channel, under the manager profile: owners of both
// kinds, a property that changes owner twice with its deposits, a mandate and its amendment, a
// contribution and a payout; every journal line belongs to the owner who held its property on
// its date. Under the owner profile the guarded writes are refused. Then the header's owner
// filter lists the owners in the page.
import assert from 'node:assert/strict';

import { bothThemes, makeInvoke, ok, test, watchConsole, withBridge } from './harness.mjs';

const line = (role, debitMinor, creditMinor) => ({ role, accountCode: 'x', ...(debitMinor ? { debitMinor } : { creditMinor }) });
const entry = (date, propertyId, sourceType, lines, extra = {}) => ({
  entryDate: date, currency: 'XOF', description: sourceType, sourceType, sourceId: 'pending', propertyId, lines, ...extra,
});

async function charge(invoke, property, category, dueDate, amountMinor, asOf) {
  const revenue = category === 'deposit' ? 'security_deposit_liability' : 'rent_revenue';
  const out = await ok(invoke, 'insert_charges', {
    items: [{
      charge: { propertyId: property.id, unitId: property.units[0].id, category, description: `${category} ${dueDate}`,
        currency: 'XOF', amountMinor, dueDate },
      entry: entry(dueDate, property.id, 'charge', [line('tenant_receivable', amountMinor), line(revenue, 0, amountMinor)]),
    }],
    asOf,
  });
  return out.chargeIds[0];
}

async function pay(invoke, property, on, allocations) {
  const amountMinor = allocations.reduce((s, a) => s + a.amountMinor, 0);
  await ok(invoke, 'record_payment', {
    input: {
      payment: { propertyId: property.id, method: 'cash', currency: 'XOF', amountMinor, receivedOn: on },
      allocations,
      entry: entry(on, property.id, 'payment', [line('cash', amountMinor), line('tenant_receivable', 0, amountMinor)]),
    },
  });
}

// The pair of deposit transfers of one currency, as the change dialog builds it.
const transferPair = (propertyId, { currency, amountMinor }, on) => {
  const head = { entryDate: on, currency, description: 'Dépôts de garantie transférés — Villa', sourceType: 'deposit_transfer',
    sourceId: `t-${on}`, propertyId };
  return [
    { ...head, lines: [line('security_deposit_liability', amountMinor), line('bank', 0, amountMinor)] },
    { ...head, lines: [line('bank', amountMinor), line('security_deposit_liability', 0, amountMinor)] },
  ];
};

async function changeOwner(invoke, property, ownerId, from) {
  const preview = await ok(invoke, 'reassignment_preview', { propertyId: property.id, ownerId, from });
  assert.deepEqual(preview.blocking, []);
  const transfers = preview.depositsHeld.flatMap((d) => transferPair(property.id, d, from));
  const periods = await ok(invoke, 'assign_property_owner', { input: { propertyId: property.id, ownerId, from, transfers } });
  return { preview, periods };
}

const movement = (ownerId, kind, amountMinor, on, method) => {
  const treasury = method === 'cash' ? 'cash' : method === 'mobile_money' ? 'mobile_money' : 'bank';
  const lines = kind === 'payout'
    ? [line('owner_drawings', amountMinor), line(treasury, 0, amountMinor)]
    : [line(treasury, amountMinor), line('owner_equity', 0, amountMinor)];
  const description = kind === 'payout' ? 'Reversement — Acme (SARL)' : 'Apport — Acme (SARL)';
  return {
    input: {
      ownerId, kind, currency: 'XOF', amountMinor, on, method, description,
      entry: entry(on, null, kind === 'payout' ? 'owner_drawing' : 'owner_contribution', lines, { description }),
    },
  };
};

// The owner of a property's periods on a date: the covering period with the latest start.
function ownerOn(periods, date) {
  const covering = periods.filter((p) => (p.startsOn === null || p.startsOn <= date) && (p.endsOn === null || p.endsOn >= date));
  covering.sort((a, b) => (b.startsOn ?? '').localeCompare(a.startsOn ?? ''));
  return covering[0]?.ownerId;
}

test('owners, two changes of owner, mandates and movements under the manager profile', async ({ page }) => {
  await withBridge(null, async (baseUrl) => {
    await page.goto(baseUrl);
    const invoke = makeInvoke(page);
    await ok(invoke, 'save_organization', {
      input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' },
    });
    await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'manager' } });
    const today = await ok(invoke, 'current_date', {});

    const awa = await ok(invoke, 'create_owner', { input: { kind: 'person', name: 'Koffi', firstName: 'Awa' } });
    const acme = await ok(invoke, 'create_owner', { input: { kind: 'company', name: 'Acme', legalForm: 'SARL' } });
    const owners = await ok(invoke, 'list_owners', {});
    assert.deepEqual(owners.map((o) => [o.displayName, o.isSelf]), [['Agence Sud', true], ['Acme (SARL)', false], ['Awa Koffi', false]]);
    const self = owners[0];

    const property = await ok(invoke, 'create_property', {
      input: { name: 'Villa', category: 'single', propertyType: 'apartment', city: 'Cotonou', countryCode: 'BJ', currency: 'XOF',
        units: [{ label: 'A1', monthlyRentMinor: 1000 }] },
      ownerId: awa.id,
    });
    if (!property.units) property.units = (await ok(invoke, 'list_properties', {})).find((p) => p.id === property.id).units;

    // Awa's months: a rent and a deposit, both paid.
    const rent1 = await charge(invoke, property, 'rent', '2026-01-05', 1000, today);
    const deposit = await charge(invoke, property, 'deposit', '2026-01-05', 5000, today);
    await pay(invoke, property, '2026-01-05', [{ chargeId: rent1, amountMinor: 1000 }, { chargeId: deposit, amountMinor: 5000 }]);

    // First change: Acme from March; the deposit moves with the property.
    const first = await changeOwner(invoke, property, acme.id, '2026-03-01');
    assert.deepEqual(first.preview.depositsHeld, [{ currency: 'XOF', amountMinor: 5000, advancesMinor: 0 }]);
    assert.equal(first.periods.length, 2);
    const rent2 = await charge(invoke, property, 'rent', '2026-03-05', 1000, today);
    await pay(invoke, property, '2026-03-06', [{ chargeId: rent2, amountMinor: 1000 }]);

    // Second change: the agency's own from May.
    const second = await changeOwner(invoke, property, self.id, '2026-05-01');
    assert.deepEqual(second.preview.depositsHeld, [{ currency: 'XOF', amountMinor: 5000, advancesMinor: 0 }]);
    assert.deepEqual(second.periods.map((p) => [p.ownerName, p.startsOn, p.endsOn]), [
      ['Awa Koffi', null, '2026-02-28'], ['Acme (SARL)', '2026-03-01', '2026-04-30'], ['Agence Sud', '2026-05-01', null],
    ]);
    await charge(invoke, property, 'rent', '2026-05-05', 1000, today);

    // A mandate and its amendment.
    const m1 = await ok(invoke, 'create_mandate', { input: { ownerId: acme.id, startsOn: '2026-03-01', feeBasisPoints: 800 } });
    const m2 = await ok(invoke, 'create_mandate', {
      input: { ownerId: acme.id, startsOn: '2026-04-01', feeBasisPoints: 850, reference: 'MG-2', reportingFrequency: 'quarterly' },
    });
    const mandates = await ok(invoke, 'list_mandates', { ownerId: acme.id });
    assert.deepEqual(mandates.map((m) => [m.id, m.startsOn, m.endsOn, m.feeBasisPoints]), [
      [m2.id, '2026-04-01', null, 850], [m1.id, '2026-03-01', '2026-03-31', 800],
    ]);

    // A contribution and a payout.
    await ok(invoke, 'record_owner_movement', movement(acme.id, 'contribution', 20000, '2026-03-10', 'cheque'));
    await ok(invoke, 'record_owner_movement', movement(acme.id, 'payout', 15000, '2026-04-10', 'mobile_money'));
    const moves = await ok(invoke, 'list_owner_movements', { ownerId: acme.id });
    assert.deepEqual(moves.map((m) => [m.kind, m.on, m.amountMinor]), [['payout', '2026-04-10', 15000], ['contribution', '2026-03-10', 20000]]);

    // Every line resolves to the owner of its property on its date, except the lines of the
    // entries that carry their owner: the movements and each side of a transfer.
    const lines = await ok(invoke, 'list_journal', { filter: {} });
    const periods = await ok(invoke, 'property_ownerships', { propertyId: property.id });
    const explicit = { owner_contribution: acme.id, owner_drawing: acme.id };
    const transferOwners = new Map();
    for (const l of lines.filter((x) => x.sourceType === 'deposit_transfer')) {
      const sides = transferOwners.get(l.entryId) ?? [];
      transferOwners.set(l.entryId, sides);
      sides.push(l.ownerId);
    }
    assert.equal(transferOwners.size, 4);
    const transferEntries = [...new Set(lines.filter((x) => x.sourceType === 'deposit_transfer').map((x) => x.entryId))];
    assert.deepEqual(transferEntries.map((id) => transferOwners.get(id)[0]), [awa.id, acme.id, acme.id, self.id]);
    for (const l of lines) {
      if (l.sourceType === 'deposit_transfer') continue;
      const expected = explicit[l.sourceType] ?? ownerOn(periods, l.entryDate);
      assert.equal(l.ownerId, expected, `${l.sourceType} ${l.entryDate} ${l.role}`);
    }
    assert.deepEqual(
      [awa.id, acme.id, self.id].map((id) => lines.filter((l) => l.ownerId === id).length),
      [2 + 2 + 2 + 2, 2 + 2 + 2 + 2 + 2 + 2, 2 + 2],
    );
    const acmeOnly = await ok(invoke, 'list_journal', { filter: { ownerId: acme.id } });
    assert.equal(acmeOnly.length, 12);

    // Leaving the manager profile: one owner holds the property, the guarded writes are refused.
    await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'owner' } });
    const guarded = [
      ['create_owner', { input: { kind: 'person', name: 'Nouveau' } }],
      ['create_mandate', { input: { ownerId: acme.id, startsOn: '2026-09-01', feeBasisPoints: 800 } }],
      ['record_owner_movement', movement(acme.id, 'payout', 100, '2026-09-01', 'cash')],
      ['assign_property_owner', { input: { propertyId: property.id, ownerId: acme.id, from: '2026-09-01' } }],
    ];
    for (const [name, args] of guarded) {
      const r = await invoke(name, args);
      assert.deepEqual([r.status, r.text], [400, 'INVARIANT:PROFILE_MANAGER_REQUIRED'], name);
    }
    assert.equal((await ok(invoke, 'list_owners', {})).length, 3);
  });
});

test('under the manager profile the header\'s owner filter lists the owners', async ({ page, invoke, baseUrl }) => {
  const problems = watchConsole(page);
  await ok(invoke, 'save_organization', {
    input: { name: 'Agence Sud', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA', locale: 'fr' },
  });
  await ok(invoke, 'set_usage_profile', { input: { usageProfile: 'manager' } });
  await ok(invoke, 'create_owner', { input: { kind: 'person', name: 'Koffi', firstName: 'Awa' } });
  const acme = await ok(invoke, 'create_owner', { input: { kind: 'company', name: 'Acme', legalForm: 'SARL' } });
  await ok(invoke, 'create_owner', { input: { kind: 'person', name: 'Zinsou' } });
  await ok(invoke, 'archive_owner', { id: (await ok(invoke, 'list_owners', {})).find((o) => o.name === 'Zinsou').id });

  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(baseUrl);
  const select = page.locator('.owner-filter select');
  await select.waitFor();
  await page.waitForFunction(() => document.querySelectorAll('.owner-filter select option').length >= 5);
  const options = await select.locator('option').allTextContents();
  assert.equal(options.length, 5);
  assert.deepEqual(options.slice(1, 4), ['Agence Sud', 'Acme (SARL)', 'Awa Koffi']);
  assert.match(options[4], /Zinsou/);
  await select.selectOption(acme.id);
  assert.equal(await select.inputValue(), acme.id);
  await bothThemes(page, 'owners-header-filter');
  assert.deepEqual(problems, []);
});
