// The vocabulary of property kinds as the screens show it: the categories with their cards and
// the labels; the types themselves and the unit types they admit live in the core library.
import type { Locale } from '../lib/types';
import {
  allowedUnitTypesFor,
  propertyTypes,
  propertyTypesOfCategory,
  unitTypes,
  type Category,
} from '../../vodedud-core/propertyKinds';

export {
  allowedUnitTypesByPropertyType,
  allowedUnitTypesFor,
  categoryOfPropertyType,
  propertyTypes,
  propertyTypesOfCategory,
  unitTypes,
  type Category,
  type PropertyTypeEntry,
} from '../../vodedud-core/propertyKinds';

export interface CategoryEntry {
  key: Category;
  icon: string;
  title: { fr: string; en: string };
  description: { fr: string; en: string };
  examples: { fr: string; en: string };
}

export const propertyCategories: readonly CategoryEntry[] = [
  {
    key: 'single',
    icon: '⌂',
    title: { fr: 'Bien unique', en: 'Single property' },
    description: { fr: 'Un seul logement ou local, loué en un seul bail.', en: 'One dwelling or premises, let under a single lease.' },
    examples: { fr: 'Appartement, villa, studio, boutique, bureau, terrain…', en: 'Apartment, villa, studio, shop, office, land…' },
  },
  {
    key: 'multi',
    icon: '▦',
    title: { fr: 'Ensemble à plusieurs unités', en: 'Multi-unit property' },
    description: {
      fr: 'Plusieurs logements ou locaux loués séparément, chacun avec son bail et ses loyers.',
      en: 'Several dwellings or premises let separately, each with its own lease and rent.',
    },
    examples: {
      fr: 'Maison locative, immeuble, résidence, centre commercial…',
      en: 'Rental house, apartment building, complex, shopping centre…',
    },
  },
];

const lang = (locale: Locale | string): 'fr' | 'en' => (locale === 'en' ? 'en' : 'fr');

export function propertyTypeLabel(type: string, locale: Locale | string): string {
  return propertyTypes.find((entry) => entry.key === type)?.label[lang(locale)] ?? type;
}

export function categoryTitle(category: string, locale: Locale | string): string {
  return propertyCategories.find((entry) => entry.key === category)?.title[lang(locale)] ?? category;
}

export function unitTypeLabel(type: string, locale: Locale | string): string {
  return unitTypes.find((entry) => entry.key === type)?.label[lang(locale)] ?? type;
}

export function singlePropertyTypeForUnitType(unitType: string): string {
  return propertyTypesOfCategory('single').find((entry) => allowedUnitTypesFor(entry.key)[0] === unitType)?.key ?? 'other_single';
}

export function multiPropertyTypeForUnitType(unitType: string): string {
  return propertyTypesOfCategory('multi').find((entry) => allowedUnitTypesFor(entry.key).includes(unitType))?.key ?? 'other_multi';
}
