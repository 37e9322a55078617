// Property categories, property types, unit types and the unit types each property type
// admits (the same keys as the core): the one table that screens and imports share.

export type Category = 'single' | 'multi';

export interface PropertyTypeEntry {
  key: string;
  category: Category;
  label: { fr: string; en: string };
  hint?: { fr: string; en: string };
}

const single = (key: string, fr: string, en: string): PropertyTypeEntry => ({ key, category: 'single', label: { fr, en } });
const multi = (key: string, fr: string, en: string, hint?: { fr: string; en: string }): PropertyTypeEntry =>
  hint ? { key, category: 'multi', label: { fr, en }, hint } : { key, category: 'multi', label: { fr, en } };

export const propertyTypes: readonly PropertyTypeEntry[] = [
  single('apartment', 'Appartement', 'Apartment'),
  single('villa', 'Villa', 'Villa'),
  single('house', 'Maison individuelle', 'House'),
  single('studio', 'Studio', 'Studio'),
  single('duplex', 'Duplex', 'Duplex'),
  single('room', 'Chambre', 'Room'),
  single('shop', 'Boutique / local commercial', 'Shop / commercial unit'),
  single('office', 'Bureau', 'Office'),
  single('warehouse', 'Entrepôt / magasin', 'Warehouse'),
  single('parking', 'Parking / garage', 'Parking / garage'),
  single('land', 'Terrain', 'Land'),
  single('other_single', 'Autre bien unique', 'Other single property'),
  multi('rental_house', 'Maison locative', 'Rental house', {
    fr: 'Chambres, studios ou appartements dans une même cour ou concession',
    en: 'Rooms, studios or apartments sharing one compound',
  }),
  multi('apartment_building', 'Immeuble d’habitation', 'Apartment building'),
  multi('residential_complex', 'Résidence / complexe immobilier', 'Residential complex', {
    fr: 'Villas ou logements groupés',
    en: 'Grouped villas or dwellings',
  }),
  multi('mixed_building', 'Immeuble mixte (commerces et logements)', 'Mixed-use building'),
  multi('shopping_center', 'Centre commercial / galerie', 'Shopping centre'),
  multi('office_building', 'Immeuble de bureaux', 'Office building'),
  multi('other_multi', 'Autre ensemble', 'Other multi-unit property'),
];

export const unitTypes: readonly { key: string; label: { fr: string; en: string } }[] = [
  { key: 'apartment', label: { fr: 'Appartement', en: 'Apartment' } },
  { key: 'studio', label: { fr: 'Studio', en: 'Studio' } },
  { key: 'duplex', label: { fr: 'Duplex', en: 'Duplex' } },
  { key: 'room', label: { fr: 'Chambre', en: 'Room' } },
  { key: 'villa', label: { fr: 'Villa', en: 'Villa' } },
  { key: 'house', label: { fr: 'Maison', en: 'House' } },
  { key: 'shop', label: { fr: 'Boutique / local commercial', en: 'Shop' } },
  { key: 'office', label: { fr: 'Bureau', en: 'Office' } },
  { key: 'warehouse', label: { fr: 'Entrepôt', en: 'Warehouse' } },
  { key: 'parking', label: { fr: 'Parking', en: 'Parking' } },
  { key: 'land', label: { fr: 'Terrain', en: 'Land' } },
  { key: 'other', label: { fr: 'Autre', en: 'Other' } },
];

export const ALL_UNIT_TYPES: readonly string[] = unitTypes.map((entry) => entry.key);

/** The admitted unit types of the multi types and of "other_single", first entry the default. */
export const allowedUnitTypesByPropertyType: { readonly [type: string]: readonly string[] } = {
  rental_house: ['room', 'studio', 'apartment', 'shop', 'other'],
  apartment_building: ['apartment', 'studio', 'duplex', 'shop', 'parking', 'other'],
  residential_complex: ['villa', 'house', 'apartment', 'studio', 'duplex', 'parking', 'other'],
  mixed_building: ['apartment', 'studio', 'duplex', 'shop', 'office', 'parking', 'other'],
  shopping_center: ['shop', 'office', 'warehouse', 'parking', 'other'],
  office_building: ['office', 'shop', 'parking', 'other'],
  other_multi: ALL_UNIT_TYPES,
  other_single: ['other'],
};

export function categoryOfPropertyType(type: string): Category {
  return propertyTypes.find((entry) => entry.key === type)?.category ?? 'single';
}

export function propertyTypesOfCategory(category: string): PropertyTypeEntry[] {
  return propertyTypes.filter((entry) => entry.category === category);
}

export function allowedUnitTypesFor(type: string): readonly string[] {
  const listed = allowedUnitTypesByPropertyType[type];
  if (listed) return listed;
  const entry = propertyTypes.find((candidate) => candidate.key === type);
  if (entry && entry.category === 'single') return [type];
  return ALL_UNIT_TYPES;
}
