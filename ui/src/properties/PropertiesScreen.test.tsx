// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { fakeCore, resetCore, type FakeCore } from '../controls/testing';
import { resetCountryCache } from '../controls/countries';
import { appContext, organization, WithApp } from '../settings/testContext';
import type { Property, Unit } from '../lib/wireTypes';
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

function mount(list: Property[] = [], handlers: Parameters<typeof fakeCore>[0] = {}) {
  core = fakeCore({ list_countries: () => [BENIN], list_properties: () => list, list_leases: () => [], search_cities: () => [], ...handlers });
  render(
    <WithApp value={appContext(organization())}>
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
  expect(screen.getByRole('dialog').textContent).toContain('Retirer « Ch 1 » laisserait « Cour Agla » avec une seule unité.');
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
