// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: owners.

import { row, type MessageRow } from './types';

export const ownerErrorRows: readonly MessageRow[] = [
  row(
    'OWNER_ARCHIVED',
    'Ce propriétaire est archivé : choisissez un propriétaire actif.',
    'This owner is archived: choose an active owner.',
  ),
];
