// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { fakeCore, Refusal, resetCore, type FakeCore } from '../controls/testing';
import { resetCountryCache } from '../controls/countries';
import { appContext, organization, WithApp } from '../settings/testContext';
import type { Property, Unit } from '../lib/wire/properties';
import { allowedUnitTypesFor, categoryOfPropertyType, multiPropertyTypeForUnitType, singlePropertyTypeForUnitType } from './kinds';
import { PropertiesScreen } from './PropertiesScreen';
import { parseSurface, propertyInputOf, retypeRows, freshRows, changeCategory, EMPTY_CITY, type PropertyFormValues } from './values';

vi.setConfig({ testTimeout: 30_000 });

let core: FakeCore;

afterEach(() => {
  cleanup();
  resetCore();
  resetCountryCache();
});

async function settle() {
  await act(async () => {
    for (let i = 0; i < 8; i += 1) await Promise.resolve();
  });
}

const values: PropertyFormValues = {
  name: 'Cour Agla', category: 'multi', propertyType: 'rental_house', addressLine1: '', addressLine2: '', countryCode: 'BJ',
  city: { ...EMPTY_CITY, name: 'Cotonou' }, currency: 'xof', currencyTouched: false, notes: '', ownerId: '',
};

function unit(overrides: Partial<Unit> = {}): Unit {
  return {
    id: 'u1', propertyId: 'p1', label: 'A1', unitType: 'apartment', occupancyStatus: 'vacant', monthlyRentMinor: null,
    securityDepositMinor: 0, surfaceM2: null, createdAt: '', updatedAt: '', archivedAt: null, hasHistory: false, ...overrides,
  };
}

function property(overrides: Partial<Property> = {}): Property {
  return {
    id: 'p1', organizationId: 'org-1', name: 'Villa Azur', category: 'single', propertyType: 'apartment', addressLine1: null,
    addressLine2: null, city: 'Cotonou', cityGeonameid: null, admin1Name: null, admin1NameFr: null, countryCode: 'BJ',
    countryNameFr: 'Bénin', countryNameEn: 'Benin', currency: 'XOF', acquisitionDate: null, acquisitionCostMinor: null,
    acquisitionFeesMinor: null, worksMinor: null, currentValueMinor: null, valuationDate: null, notes: null, createdAt: '',
    updatedAt: '', archivedAt: null, hasHistory: false, units: [unit()], archivedUnits: [], structureIssue: null, ownerId: null,
    ownerName: null, ...overrides,
  };
}

const BENIN = { iso2: 'BJ', iso3: 'BEN', nameEn: 'Benin', nameFr: 'Bénin', continent: 'AF', currency: 'XOF', currencyName: null, phone: null, capital: null };

function mount(list: Property[] = [], handlers: Parameters<typeof fakeCore>[0] = {}, context: Parameters<typeof appContext>[1] = {}) {
  core = fakeCore({ list_countries: () => [BENIN], list_properties: () => list, list_leases: () => [], search_cities: () => [], ...handlers });
  render(
    <WithApp value={appContext(organization(), context)}>
      <PropertiesScreen />
    </WithApp>,
  );
}

test('the kind helpers follow the tables', () => {
  expect(allowedUnitTypesFor('villa')).toEqual(['villa']);
  expect(allowedUnitTypesFor('other_single')).toEqual(['other']);
  expect(allowedUnitTypesFor('unknown')[0]).toBe('apartment');
  expect(categoryOfPropertyType('shopping_center')).toBe('multi');
  expect(categoryOfPropertyType('nope')).toBe('single');
  expect(singlePropertyTypeForUnitType('other')).toBe('other_single');
  expect([multiPropertyTypeForUnitType('room'), multiPropertyTypeForUnitType('villa'), multiPropertyTypeForUnitType('land')]).toEqual([
    'rental_house', 'residential_complex', 'other_multi',
  ]);
});

test('category and type changes reset and retype the rows', () => {
  const single = { ...values, category: 'single' as const, propertyType: 'apartment' };
  const switched = changeCategory(single, freshRows('single', 'apartment'), 'multi');
  expect(switched.values.propertyType).toBe('rental_house');
  expect(switched.rows).toHaveLength(2);
  expect(switched.rows.every((row) => row.unitType === 'room' && row.label === '')).toBe(true);
  const rows = retypeRows(freshRows('multi', 'apartment_building'), 'shopping_center');
  expect(rows.map((row) => row.unitType)).toEqual(['shop', 'shop']);
});

test('the creation input: labels, amounts, area and the local refusals', () => {
  const input = propertyInputOf(values, [
    { label: '', unitType: 'room', occupancyStatus: 'vacant', rent: '25000', deposit: '', surface: '12,5' },
    { label: '  ', unitType: 'studio', occupancyStatus: 'unavailable', rent: '', deposit: '50000', surface: '' },
  ]);
  expect(input.currency).toBe('XOF');
  expect(input.units!.map((u) => [u.label, u.monthlyRentMinor, u.securityDepositMinor, u.surfaceM2])).toEqual([
    ['U1', 25000, 0, 12.5],
    ['U2', null, 50000, null],
  ]);
  const row = { label: '', unitType: 'room', occupancyStatus: 'vacant', rent: '', deposit: '', surface: '' };
  expect(() => propertyInputOf(values, [row])).toThrow('INVARIANT:MULTI_UNIT_MIN_TWO');
  expect(() => propertyInputOf(values, [{ ...row, label: 'A ' }, { ...row, label: ' A' }])).toThrow('CONFLICT:UNIT_LABEL');
  expect(() => propertyInputOf(values, [row, { ...row, rent: '-5' }])).toThrow('INVARIANT:NEGATIVE:monthlyRentMinor');
  expect(() => propertyInputOf(values, [row, { ...row, rent: 'abc' }])).toThrow(/^INVARIANT:[A-Z_]+:monthlyRentMinor$/);
  expect(() => parseSurface('12,5x')).toThrow('INVARIANT:INVALID_NUMBER:surfaceM2');
  const single = propertyInputOf({ ...values, category: 'single', propertyType: 'villa', name: ' Villa Azur ' }, [{ ...row, unitType: 'villa' }]);
  expect(single.units!.map((u) => u.label)).toEqual(['Villa Azur']);
});

test('a multi property left with one row is refused without calling the core', async () => {
  mount();
  await settle();
  fireEvent.click(screen.getAllByRole('button', { name: /Ajouter un bien/ })[0]!);
  await settle();
  fireEvent.click(screen.getByRole('radio', { name: /Ensemble à plusieurs unités/ }));
  fireEvent.change(screen.getByLabelText(/Nom du bien/, { selector: 'input' }), { target: { value: 'Cour Agla' } });
  fireEvent.change(screen.getByLabelText(/^Ville/, { selector: 'input' }), { target: { value: 'Cotonou' } });
  const removes = screen.getAllByRole('button', { name: 'Retirer cette unité' });
  expect(removes.every((button) => (button as HTMLButtonElement).disabled)).toBe(true);
  fireEvent.click(screen.getByRole('button', { name: '+ Unité' }));
  fireEvent.click(screen.getAllByRole('button', { name: 'Retirer cette unité' })[0]!);
  fireEvent.click(screen.getAllByRole('button', { name: 'Retirer cette unité' })[0]!);
  // Two rows stay: the remove buttons are disabled again.
  expect(screen.getAllByRole('button', { name: 'Retirer cette unité' })).toHaveLength(2);
  fireEvent.change(screen.getAllByLabelText('m²')[1]!, { target: { value: '12,5x' } });
  fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
  await settle();
  expect(core.callsOf('create_property')).toHaveLength(0);
  expect(document.body.textContent).toContain('Nombre invalide. Exemple : 45 ou 45,5.');
});

test('a unit without rent shows "—" and the delete confirmation needs the exact name', async () => {
  mount([property()], { delete_property: () => ({ deleted: true, archived: false }) });
  await settle();
  const card = document.getElementById('property-p1')!;
  expect(within(card).getByText('Loyer mensuel potentiel').parentElement!.textContent).toContain('—');
  fireEvent.click(within(card).getAllByRole('button', { name: 'Supprimer' })[0]!);
  const dialog = screen.getByRole('dialog');
  expect(dialog.textContent).toContain('il sera supprimé définitivement avec son unité. Cette action est irréversible.');
  const confirm = within(dialog).getByRole('button', { name: 'Supprimer définitivement' }) as HTMLButtonElement;
  const input = within(dialog).getByRole('textbox');
  fireEvent.change(input, { target: { value: 'villa azur' } });
  expect(confirm.disabled).toBe(true);
  fireEvent.change(input, { target: { value: 'Villa Azur' } });
  expect(confirm.disabled).toBe(false);
  fireEvent.click(confirm);
  await settle();
  expect(core.callsOf('delete_property')).toEqual([{ propertyId: 'p1' }]);
});

test('a property with history offers archiving instead of deleting', async () => {
  mount([property({ hasHistory: true })], { archive_property: () => null });
  await settle();
  fireEvent.click(screen.getAllByRole('button', { name: 'Supprimer' })[0]!);
  const dialog = screen.getByRole('dialog');
  expect(dialog.textContent).toContain('Ce bien ne peut pas être supprimé');
  fireEvent.click(within(dialog).getByRole('button', { name: 'Archiver ce bien' }));
  await settle();
  expect(core.callsOf('archive_property')).toEqual([{ propertyId: 'p1' }]);
  expect(core.callsOf('delete_property')).toHaveLength(0);
});

test('units: blocked removal at two units, a bad area refused at its field, a unit saved', async () => {
  const multi = property({
    category: 'multi', propertyType: 'rental_house', name: 'Cour Agla',
    units: [unit({ id: 'u1', label: 'Ch 1', unitType: 'room' }), unit({ id: 'u2', label: 'Ch 2', unitType: 'room', monthlyRentMinor: 30000 })],
  });
  mount([multi], { update_unit: (args) => ({ ...unit(), ...(args.input as object) }) });
  await settle();
  const card = document.getElementById('property-p1')!;
  const rows = within(card).getAllByRole('row');
  fireEvent.click(within(rows[1]!).getByRole('button', { name: 'Supprimer' }));
  expect(screen.getByRole('dialog').textContent).toContain('Retirer « Ch 1 » laisserait « Cour Agla » avec une seule unité.');
  fireEvent.click(within(screen.getByRole('dialog')).getAllByRole('button')[0]!);
  fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
  await settle();
  fireEvent.click(within(rows[2]!).getByRole('button', { name: 'Modifier' }));
  const form = card.querySelector('.unit-form') as HTMLElement;
  expect((within(form).getByLabelText(/^Loyer mensuel/, { selector: 'input' }) as HTMLInputElement).value).toBe('30000');
  fireEvent.change(within(form).getByLabelText('m²', { selector: 'input' }), { target: { value: '12,5x' } });
  fireEvent.click(within(form).getByRole('button', { name: 'Enregistrer' }));
  await settle();
  expect(core.callsOf('update_unit')).toHaveLength(0);
  expect(form.querySelector('[data-field="surfaceM2"]')!.textContent).toContain('Nombre invalide. Exemple : 45 ou 45,5.');
  fireEvent.change(within(form).getByLabelText('m²', { selector: 'input' }), { target: { value: '12,5' } });
  fireEvent.click(within(form).getByRole('button', { name: 'Enregistrer' }));
  await settle();
  expect(core.callsOf('update_unit')).toEqual([
    { unitId: 'u2', input: { label: 'Ch 2', unitType: 'room', occupancyStatus: 'vacant', monthlyRentMinor: 30000, securityDepositMinor: 0, surfaceM2: 12.5 } },
  ]);
});

const PATRIMONY_CARD = {
  acquisitionCostMinor: 10_000_000, acquisitionFeesMinor: 500_000, worksMinor: 0, currentValueMinor: 12_000_000,
  units: [unit({ monthlyRentMinor: 100_000 })],
};

test('the patrimony section: figures, then a save that clears, parses and is refused at its field', async () => {
  let stored = property(PATRIMONY_CARD);
  mount([], {
    list_properties: () => [stored],
    update_property_patrimony: (args) => {
      const input = args.input as { valuationDate: string | null };
      if (input.valuationDate && input.valuationDate > '2026-03-31') throw new Refusal('INVARIANT:PATRIMONY_DATE_FUTURE:valuationDate');
      stored = { ...stored, ...(args.input as object) };
      return stored;
    },
  });
  await settle();
  const card = document.getElementById('property-p1')!;
  fireEvent.click(within(card).getByRole('button', { name: 'Voir le patrimoine' }));
  const section = document.getElementById('patrimony-p1')!;
  expect(within(section).getByText('3/5 renseignés')).toBeTruthy();
  const fact = (label: string) => within(section).getByText(label).parentElement!.textContent!.replace(/\s/g, ' ');
  expect(fact('Coût de revient')).toMatch(/10 500 000/);
  expect(fact('Plus-value latente')).toMatch(/1 500 000/);
  // 1 200 000 a year over a cost basis of 10 500 000.
  expect(fact('Rendement brut')).toContain('11,4 %');
  expect(fact('Rendement brut')).toContain('sur le coût de revient, loyer potentiel de toutes les unités, sur douze mois');
  expect(fact('Frais d’acquisition')).not.toContain('Travaux');

  fireEvent.click(within(section).getByRole('button', { name: 'Modifier' }));
  const field = (name: string) => section.querySelector(`[data-field="${name}"]`) as HTMLElement;
  const input = (name: string) => field(name).querySelector('input') as HTMLInputElement;
  expect(input('acquisitionCostMinor').value).toBe('10000000');
  fireEvent.change(input('acquisitionFeesMinor'), { target: { value: '  ' } });
  fireEvent.change(input('worksMinor'), { target: { value: '12,5' } });
  fireEvent.click(within(section).getByRole('button', { name: 'Enregistrer le patrimoine' }));
  await settle();
  expect(core.callsOf('update_property_patrimony')).toHaveLength(0);
  expect(field('worksMinor').textContent).toMatch(/décimal/i);

  fireEvent.change(input('worksMinor'), { target: { value: '250000' } });
  fireEvent.change(input('valuationDate'), { target: { value: '2026-04-01' } });
  fireEvent.click(within(section).getByRole('button', { name: 'Enregistrer le patrimoine' }));
  await settle();
  expect(field('valuationDate').textContent).toContain('Cette date ne peut pas être postérieure à aujourd’hui.');
  expect(input('worksMinor').value).toBe('250000');

  fireEvent.change(input('valuationDate'), { target: { value: '2026-03-31' } });
  fireEvent.click(within(section).getByRole('button', { name: 'Enregistrer le patrimoine' }));
  await settle();
  expect(core.callsOf('update_property_patrimony').at(-1)).toEqual({
    propertyId: 'p1',
    input: {
      acquisitionDate: null, acquisitionCostMinor: 10_000_000, acquisitionFeesMinor: null, worksMinor: 250_000,
      currentValueMinor: 12_000_000, valuationDate: '2026-03-31',
    },
  });
  expect(screen.getByText('Informations patrimoniales enregistrées.')).toBeTruthy();
  const after = document.getElementById('patrimony-p1')!;
  // Fees cleared, valuation date added: still three of five.
  expect(within(after).getByText('3/5 renseignés')).toBeTruthy();
  expect(within(after).getByText('Frais d’acquisition').parentElement!.textContent).toMatch(/inconnu.*Travaux d’amélioration : 250/);
});

test('another screen asks for a property’s patrimony: the section opens, the card scrolls after 50 ms, the request is consumed', async () => {
  const scrolled: [string, unknown][] = [];
  const scroll = vi.fn(function (this: HTMLElement, options?: unknown) {
    scrolled.push([this.id, options]);
  });
  Element.prototype.scrollIntoView = scroll as never;
  const clearFocus = vi.fn();
  core = fakeCore({
    list_countries: () => [BENIN], list_leases: () => [],
    list_properties: () => [property(), property({ id: 'p2', name: 'Cour Agla' })],
  });
  render(
    <WithApp value={appContext(organization(), { focus: { propertyId: 'p2', section: 'patrimony' }, clearFocus })}>
      <PropertiesScreen />
    </WithApp>,
  );
  await settle();
  expect(document.getElementById('patrimony-p2')).not.toBeNull();
  expect(document.getElementById('patrimony-p1')).toBeNull();
  expect(clearFocus).toHaveBeenCalled();
  await waitFor(() => expect(scrolled).toEqual([['property-p2', { block: 'start', behavior: 'smooth' }]]));
});

test('a new property: the draft left over opens the panel, a creation offers the patrimony, cancel forgets the draft', async () => {
  const stored = { values: { ...values, category: 'single', propertyType: 'apartment', name: 'Villa Brouillon', currency: 'XOF' }, rows: [{ label: '', unitType: 'apartment', occupancyStatus: 'vacant', rent: '90000', deposit: '', surface: '' }] };
  let listed: Property[] = [];
  mount([], {
    list_properties: () => listed,
    get_form_draft: () => ({ key: 'property:new', payload: JSON.stringify(stored), label: 'Nouveau bien', createdAt: '2026-03-30T10:00:00Z', updatedAt: '2026-03-30T10:00:00Z' }),
    delete_form_draft: () => null,
    save_form_draft: (args) => ({ key: args.key, payload: args.payload, label: args.label, createdAt: '', updatedAt: '2026-03-31T08:00:00Z' }),
    create_property: (args) => {
      const input = args.input as { name: string };
      listed = [property({ id: 'p9', name: input.name })];
      return listed[0];
    },
  });
  await settle();
  await settle();
  const name = screen.getByLabelText(/Nom du bien/, { selector: 'input' }) as HTMLInputElement;
  expect(name.value).toBe('Villa Brouillon');
  expect(screen.getByText(/^Saisie reprise : ce formulaire contient votre brouillon/)).toBeTruthy();
  expect((screen.getByLabelText(/^Loyer mensuel/, { selector: 'input' }) as HTMLInputElement).value).toBe('90000');

  fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
  await settle();
  expect((core.callsOf('create_property')[0]!.input as { units: { monthlyRentMinor: number }[] }).units[0]!.monthlyRentMinor).toBe(90000);
  expect(core.callsOf('delete_form_draft')).toContainEqual({ key: 'property:new' });
  const nudge = screen.getByText('Bien enregistré. Compléter les informations patrimoniales (facultatif)').closest('.banner') as HTMLElement;
  fireEvent.click(within(nudge).getByRole('button', { name: 'Compléter' }));
  expect(document.getElementById('patrimony-p9')).not.toBeNull();
  expect(screen.queryByText('Bien enregistré. Compléter les informations patrimoniales (facultatif)')).toBeNull();

  const deleted = core.callsOf('delete_form_draft').length;
  fireEvent.click(screen.getAllByRole('button', { name: /Ajouter un bien/ })[0]!);
  await settle();
  fireEvent.click(screen.getAllByRole('button', { name: 'Annuler' })[0]!);
  await settle();
  expect(core.callsOf('delete_form_draft').length).toBe(deleted + 1);
  expect(document.querySelector('.property-form')).toBeNull();
});

test('under the manager profile the new property needs its owner, among the owners not archived', async () => {
  core = fakeCore({
    list_countries: () => [BENIN], list_leases: () => [], list_properties: () => [], search_cities: () => [],
    list_owners: () => [
      { id: 'o2', displayName: 'Zoé Mensah', archivedAt: null },
      { id: 'o1', displayName: 'Adèle Houngbo', archivedAt: null },
      { id: 'o3', displayName: 'Ancien Mandant', archivedAt: '2026-01-01T00:00:00Z' },
    ],
    create_property: () => property(),
  });
  render(
    <WithApp value={appContext(organization({ usageProfile: 'manager' }))}>
      <PropertiesScreen />
    </WithApp>,
  );
  await settle();
  fireEvent.click(screen.getAllByRole('button', { name: /Ajouter un bien/ })[0]!);
  await settle();
  const owner = document.querySelector('[data-field="ownerId"] select') as HTMLSelectElement;
  expect([...owner.options].map((option) => option.text)).toEqual(['—', 'Adèle Houngbo', 'Zoé Mensah']);
  fireEvent.change(screen.getByLabelText(/Nom du bien/, { selector: 'input' }), { target: { value: 'Villa Azur' } });
  fireEvent.change(screen.getByLabelText(/^Ville/, { selector: 'input' }), { target: { value: 'Cotonou' } });
  fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
  await settle();
  expect(core.callsOf('create_property')).toHaveLength(0);
  expect(document.querySelector('[data-field="ownerId"]')!.textContent).toContain('Champ obligatoire.');
  fireEvent.change(owner, { target: { value: 'o2' } });
  fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
  await settle();
  expect(core.callsOf('create_property')[0]!.ownerId).toBe('o2');
});

test.each([
  ['the property form of a single property', 'single', 'Transformer « Villa Azur » en ensemble'],
  ['the blocked removal of a two-unit property', 'multi', 'Transformer « Cour Agla » en bien unique'],
])('the restructure assistant opens from %s', async (_name, category, title) => {
  const subject =
    category === 'single'
      ? property()
      : property({
          category: 'multi', propertyType: 'rental_house', name: 'Cour Agla',
          units: [unit({ id: 'u1', label: 'Ch 1', unitType: 'room' }), unit({ id: 'u2', label: 'Ch 2', unitType: 'room' })],
        });
  mount([subject]);
  await settle();
  const card = document.getElementById('property-p1')!;
  // The card itself offers no restructuring: the form and the blocked removal do.
  expect(within(card).queryByRole('button', { name: 'Restructurer…' })).toBeNull();
  if (category === 'single') {
    fireEvent.click(within(card).getAllByRole('button', { name: 'Modifier' })[0]!);
    fireEvent.click(within(card).getByRole('button', { name: 'Restructurer…' }));
  } else {
    fireEvent.click(within(within(card).getAllByRole('row')[1]!).getByRole('button', { name: 'Supprimer' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Transformer en bien unique…' }));
  }
  await settle();
  expect(screen.getByRole('dialog', { name: title })).toBeTruthy();
  expect(card.querySelector('.property-form')).toBeNull();
});

test.each([
  // structure issue, category, units, the notice's button
  ['SINGLE_UNIT_TYPE_MISMATCH', 'single', 1, 'Modifier'],
  ['SINGLE_UNIT_TYPE', 'single', 2, 'Restructurer…'],
  ['MULTI_UNIT_MIN_TWO', 'multi', 1, 'Restructurer…'],
] as const)('a structure issue %s points to %s', async (issue, category, count, _label) => {
  const units = Array.from({ length: count }, (_, i) => unit({ id: `u${i + 1}`, label: `A${i + 1}`, unitType: category === 'single' ? 'studio' : 'room' }));
  const subject = property({ category, propertyType: category === 'single' ? 'apartment' : 'rental_house', units, structureIssue: issue });
  const reloadOrganization = vi.fn(async () => undefined);
  mount([subject], { update_property: () => subject }, { reloadOrganization });
  await settle();
  const notice = document.querySelector('#property-p1 .notice.warn') as HTMLElement;
  const buttons = within(notice).getAllByRole('button').map((b) => b.textContent);
  expect(buttons).toEqual([_label]);
  if (_label !== 'Modifier') return;
  // "Modifier" opens the edit form, which retypes the unit; the save asks the frame for its banner again.
  expect(notice.textContent).toContain('« Modifier » vous montre le type que prendra l’unité');
  fireEvent.click(within(notice).getByRole('button', { name: 'Modifier' }));
  await settle();
  expect(document.querySelector('#property-p1 .property-form')).not.toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Enregistrer les modifications' }));
  await settle();
  expect(core.callsOf('update_property')).toHaveLength(1);
  expect(reloadOrganization).toHaveBeenCalled();
});

test('the card lists its actions in their order and areas in the language', async () => {
  const subject = property({
    category: 'multi', propertyType: 'rental_house', name: 'Cour Agla',
    units: [unit({ id: 'u1', label: 'Ch 1', unitType: 'room', surfaceM2: 45.5 }), unit({ id: 'u2', label: 'Ch 2', unitType: 'room', surfaceM2: 12 })],
  });
  mount([subject], { list_owners: () => [] }, { organization: organization({ usageProfile: 'manager' }) });
  await settle();
  const card = document.getElementById('property-p1')!;
  expect(Array.from(card.querySelectorAll('.entity-head .actions > button')).map((b) => b.textContent?.trim())).toEqual([
    'Modifier', 'Changer de propriétaire', 'Unité', 'Archiver', 'Supprimer',
  ]);
  expect(Array.from(card.querySelectorAll('.units-table tbody tr')).map((row) => row.children[5]!.textContent)).toEqual(['45,5', '12']);
});
