// The typed values of the property and unit forms and the command inputs built from them,
// with the checks made before anything is sent.
import { parseOptionalAmount } from '../../vodedud-core/formValues';
import type { CityValue } from '../controls/countries';
import type { Locale } from '../lib/types';
import type { Property, PropertyInput, PropertyUpdateInput, Unit, UnitInput } from '../lib/wire/properties';
import { allowedUnitTypesFor, propertyTypesOfCategory, type Category } from './kinds';
import { minorToFieldText } from '../../vodedud-core/formValues';

export const MULTI_MIN_TWO = 'INVARIANT:MULTI_UNIT_MIN_TWO';
export const SURFACE_INVALID = 'INVARIANT:INVALID_NUMBER:surfaceM2';
export const LABEL_CONFLICT = 'CONFLICT:UNIT_LABEL';

export interface UnitRow {
  label: string;
  unitType: string;
  occupancyStatus: string;
  rent: string;
  deposit: string;
  surface: string;
}

export interface PropertyFormValues {
  name: string;
  category: Category;
  propertyType: string;
  addressLine1: string;
  addressLine2: string;
  countryCode: string;
  city: CityValue;
  currency: string;
  currencyTouched: boolean;
  notes: string;
  ownerId: string;
}

export const EMPTY_CITY: CityValue = { name: '', geonameid: null, admin1Name: null, admin1NameFr: null };

/** A fresh row for a property type: no label, the type's first admitted unit type, vacant. */
export function freshRow(propertyType: string): UnitRow {
  return { label: '', unitType: allowedUnitTypesFor(propertyType)[0] ?? 'other', occupancyStatus: 'vacant', rent: '', deposit: '', surface: '' };
}

/** Two fresh rows for a multi property, one for a single one. */
export function freshRows(category: string, propertyType: string): UnitRow[] {
  return category === 'multi' ? [freshRow(propertyType), freshRow(propertyType)] : [freshRow(propertyType)];
}

/** The values after a category change: the first kind of the category and fresh rows. */
export function changeCategory(values: PropertyFormValues, rows: UnitRow[], category: Category): { values: PropertyFormValues; rows: UnitRow[] } {
  if (values.category === category) return { values, rows };
  const propertyType = propertyTypesOfCategory(category)[0]?.key ?? 'apartment';
  return { values: { ...values, category, propertyType }, rows: freshRows(category, propertyType) };
}

/** The rows after a type change: a row whose unit type the new type does not admit takes its first admitted one. */
export function retypeRows(rows: UnitRow[], propertyType: string): UnitRow[] {
  const allowed = allowedUnitTypesFor(propertyType);
  return rows.map((row) => (allowed.includes(row.unitType) ? row : { ...row, unitType: allowed[0] ?? 'other' }));
}

/** The rows as they are sent: multi rows labelled "U" + position when blank, the single row named after the property. */
export function prepareRows(category: string, name: string, rows: UnitRow[]): UnitRow[] {
  if (category === 'multi') return rows.map((row, index) => ({ ...row, label: row.label.trim() || `U${index + 1}` }));
  const first = rows[0];
  return first ? [{ ...first, label: first.label.trim() || name.trim() }] : [];
}

/** The area as a number: the first "," read as "."; null when blank; SURFACE_INVALID when it is not a number. */
export function parseSurface(text: string): number | null {
  const cleaned = text.trim().replace(',', '.');
  if (cleaned === '') return null;
  if (!/^\d+(?:\.\d*)?$|^\.\d+$/.test(cleaned)) throw new Error(SURFACE_INVALID);
  const value = Number(cleaned);
  if (!Number.isFinite(value)) throw new Error(SURFACE_INVALID);
  return value;
}

function amount(text: string, currency: string, field: string, language?: string): number | null {
  try {
    return parseOptionalAmount(text, currency, language);
  } catch (err) {
    const code = err instanceof Error ? err.message : 'INVALID_MONEY_AMOUNT';
    throw new Error(`INVARIANT:${code}:${field}`);
  }
}

/** The unit input of a prepared row; an amount, a negative rent or an area the core would refuse throws its error code. */
export function unitInputOf(row: UnitRow, currency: string, language?: string): UnitInput {
  const rent = amount(row.rent, currency, 'monthlyRentMinor', language);
  if (rent !== null && rent < 0) throw new Error('INVARIANT:NEGATIVE:monthlyRentMinor');
  const deposit = amount(row.deposit, currency, 'securityDepositMinor', language) ?? 0;
  if (deposit < 0) throw new Error('INVARIANT:NEGATIVE:securityDepositMinor');
  return {
    label: row.label.trim(),
    unitType: row.unitType,
    occupancyStatus: row.occupancyStatus,
    monthlyRentMinor: rent,
    securityDepositMinor: deposit,
    surfaceM2: parseSurface(row.surface),
  };
}

/** The labels of prepared rows collide once trimmed (compared as typed, exactly). */
export function labelsCollide(rows: UnitRow[]): boolean {
  const seen = new Set<string>();
  for (const row of rows) {
    const label = row.label.trim();
    if (seen.has(label)) return true;
    seen.add(label);
  }
  return false;
}

function identityOf(values: PropertyFormValues) {
  const blankToNull = (text: string) => (text.trim() === '' ? null : text.trim());
  return {
    name: values.name.trim(),
    category: values.category,
    propertyType: values.propertyType,
    addressLine1: blankToNull(values.addressLine1),
    addressLine2: blankToNull(values.addressLine2),
    city: values.city.name.trim(),
    cityGeonameid: values.city.geonameid,
    admin1Name: values.city.admin1Name,
    countryCode: values.countryCode,
    currency: values.currency.toUpperCase(),
    notes: blankToNull(values.notes),
  };
}

/** The creation input, after the local checks; throws the error string of the first failed check. */
export function propertyInputOf(values: PropertyFormValues, rows: UnitRow[], language?: string): PropertyInput {
  if (values.category === 'multi' && rows.length < 2) throw new Error(MULTI_MIN_TWO);
  const prepared = prepareRows(values.category, values.name, rows);
  if (values.category === 'multi' && labelsCollide(prepared)) throw new Error(LABEL_CONFLICT);
  const currency = values.currency.toUpperCase();
  return { ...identityOf(values), units: prepared.map((row) => unitInputOf(row, currency, language)) };
}

export function propertyUpdateOf(values: PropertyFormValues, corrections: { unitId: string; unitType: string }[]): PropertyUpdateInput {
  const input: PropertyUpdateInput = identityOf(values);
  if (values.category === 'multi') input.unitTypeCorrections = corrections;
  return input;
}

/** The form values of a stored property. */
export function valuesOfProperty(property: Property): PropertyFormValues {
  return {
    name: property.name,
    category: property.category === 'multi' ? 'multi' : 'single',
    propertyType: property.propertyType,
    addressLine1: property.addressLine1 ?? '',
    addressLine2: property.addressLine2 ?? '',
    countryCode: property.countryCode,
    city: { name: property.city, geonameid: property.cityGeonameid, admin1Name: property.admin1Name, admin1NameFr: property.admin1NameFr },
    currency: property.currency,
    currencyTouched: false,
    notes: property.notes ?? '',
    ownerId: property.ownerId ?? '',
  };
}

/** The row of a stored unit, amounts written with the currency's decimals. */
export function rowOfUnit(unit: Unit, currency: string, locale: Locale | string = 'en'): UnitRow {
  return {
    label: unit.label,
    unitType: unit.unitType,
    occupancyStatus: unit.occupancyStatus,
    rent: minorToFieldText(unit.monthlyRentMinor, currency),
    deposit: unit.securityDepositMinor ? minorToFieldText(unit.securityDepositMinor, currency) : '',
    // Written with the language's decimal mark; the reader takes a comma as well as a point.
    surface: unit.surfaceM2 === null || unit.surfaceM2 === undefined ? '' : locale === 'fr' ? String(unit.surfaceM2).replace('.', ',') : String(unit.surfaceM2),
  };
}

/** The potential monthly rent of the active units (absent rents count 0). */
export function potentialRent(units: readonly Unit[]): number {
  return units.reduce((sum, unit) => sum + (unit.monthlyRentMinor ?? 0), 0);
}
