// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: the organization and its settings.

import { row, type MessageRow } from './types';

export const settingsErrorRows: readonly MessageRow[] = [
  row('LOGO_TOO_LARGE', 'Le logo dépasse 2 Mo. Choisissez une image plus légère.', 'The logo exceeds 2 MB. Choose a lighter image.'),
  row(
    'LOGO_FORMAT',
    'Le logo doit être une image PNG ou JPEG valide (PNG indexé non pris en charge).',
    'The logo must be a valid PNG or JPEG image (indexed PNG not supported).',
  ),
  row('PAPER_SIZE_INVALID', 'Format papier inconnu : A4 ou lettre.', 'Unknown paper size: A4 or letter.'),
  row('IMAGE_KIND_UNKNOWN', 'Type d’image inconnu : logo, signature ou cachet.', 'Unknown image kind: logo, signature or stamp.'),
  row(
    'invalid currency code',
    'Code devise invalide (trois lettres, ex. XOF).',
    'Invalid currency code (three letters, e.g. XOF).',
  ),
  row(
    'unsupported accounting standard',
    'Référentiel comptable non pris en charge : choisissez SYSCOHADA, IFRS ou PCG.',
    'Unsupported accounting standard: choose SYSCOHADA, IFRS or PCG.',
  ),
  row(
    'CURRENCY_NOT_ISO',
    'Cette devise ne fait pas partie de la liste ISO 4217.',
    'This currency is not in the ISO 4217 list.',
  ),
];
