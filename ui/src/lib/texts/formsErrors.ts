// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: form drafts.

import { row, type MessageRow } from './types';

export const formErrorRows: readonly MessageRow[] = [
  row(
    'DRAFT_TOO_LARGE',
    'Le brouillon est trop volumineux pour être enregistré.',
    'The draft is too large to be saved.',
  ),
  row('DRAFT_PAYLOAD_INVALID', 'Le brouillon est illisible et n’a pas été enregistré.', 'The draft is unreadable and was not saved.'),
  row('DRAFT_KEY_INVALID', 'Identifiant de brouillon invalide.', 'Invalid draft identifier.'),
  row('DRAFT_NOT_FOUND', 'Brouillon introuvable.', 'Draft not found.'),
];
