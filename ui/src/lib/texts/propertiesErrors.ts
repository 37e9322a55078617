// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: the properties screen.

import { row, type MessageRow } from './types';

export const propertyErrorRows: readonly MessageRow[] = [
  row(
    'PROPERTY_HAS_HISTORY',
    'Ce bien possède des baux ou des opérations financières : il ne peut pas être supprimé. Archivez-le pour le masquer tout en conservant l’historique.',
    'This property has leases or financial history: it cannot be deleted. Archive it to hide it while keeping the history.',
  ),
  row(
    'UNIT_HAS_HISTORY',
    'Cette unité a des baux ou des opérations : elle ne peut pas être supprimée. Archivez-la pour la masquer.',
    'This unit has leases or transactions: it cannot be deleted. Archive it to hide it.',
  ),
  row(
    'LAST_UNIT',
    'Un bien garde au moins une unité : ajoutez-en une autre avant de retirer celle-ci.',
    'A property keeps at least one unit: add another one before removing this one.',
  ),
  row(
    'CURRENCY_LOCKED',
    'La devise ne peut plus changer : des opérations ont déjà été enregistrées dans cette devise.',
    'The currency can no longer change: transactions have already been recorded in it.',
  ),
  row('COUNTRY_UNKNOWN', 'Pays inconnu : choisissez-le dans la liste.', 'Unknown country: choose it from the list.'),
  row(
    'CITY_COUNTRY_MISMATCH',
    'Cette ville n’appartient pas au pays choisi : choisissez-la à nouveau.',
    'This city is not in the chosen country: choose it again.',
  ),
  row('UNIT_NOT_IN_PROPERTY', 'Cette unité n’appartient pas au bien choisi.', 'This unit does not belong to the chosen property.'),
  row(
    'TYPE_CATEGORY_MISMATCH',
    'Ce type de bien ne correspond pas à la catégorie choisie.',
    'This property type does not match the chosen category.',
  ),
  row('PROPERTY_TYPE_UNKNOWN', 'Type de bien inconnu : choisissez-le dans la liste.', 'Unknown property type: choose it from the list.'),
  row(
    'UNIT_OCCUPIED',
    'Cette unité est occupée par un bail actif : clôturez-le d’abord.',
    'This unit is occupied by an active lease: end it first.',
  ),
  row('UNIT_UNAVAILABLE', 'Cette unité est indisponible à la location.', 'This unit is unavailable for letting.'),
  row(
    'STATUS_OCCUPIED_DERIVED',
    'Le statut « occupé » découle d’un bail actif : il ne se choisit pas à la main.',
    'The “occupied” status comes from an active lease: it cannot be set by hand.',
  ),
  row('UNIT_STATUS_UNKNOWN', 'Statut d’unité inconnu : choisissez-le dans la liste.', 'Unknown unit status: choose it from the list.'),
  row(
    'cannot archive a property with active leases',
    'Ce bien a des baux actifs : clôturez-les avant de l’archiver.',
    'This property has active leases: end them before archiving it.',
  ),
  row(
    'UNIT_REMOVAL_BREAKS_MULTI',
    'Un ensemble à plusieurs unités en garde au moins deux : ajoutez-en une avant de retirer celle-ci, ou restructurez le bien.',
    'A multi-unit property keeps at least two units: add one before removing this one, or restructure the property.',
  ),
  row(
    'UNIT_HAS_ACTIVE_LEASE',
    'Cette unité a un bail actif : clôturez-le avant de l’archiver.',
    'This unit has an active lease: end it before archiving the unit.',
  ),
  row(
    'PROPERTY_RESTRUCTURE_REQUIRED',
    'La catégorie d’un bien ne change pas ici : utilisez la restructuration.',
    'A property’s category is not changed here: use the restructuring.',
  ),
  row(
    'SINGLE_UNIT_TYPE_MISMATCH',
    'L’unité d’un bien unique doit être du type du bien.',
    'The unit of a single property must be of the property’s type.',
  ),
  row(
    'SINGLE_UNIT_TYPE',
    'Un bien unique a exactement une unité active : restructurez-le pour en avoir plusieurs.',
    'A single property has exactly one active unit: restructure it to have several.',
  ),
  row(
    'MULTI_UNIT_MIN_TWO',
    'Un ensemble à plusieurs unités doit en compter au moins deux actives.',
    'A multi-unit property must have at least two active units.',
  ),
  row(
    'UNIT_TYPE_NOT_ALLOWED',
    'Ce type d’unité n’est pas admis par le type du bien.',
    'This unit type is not allowed by the property type.',
  ),
];
