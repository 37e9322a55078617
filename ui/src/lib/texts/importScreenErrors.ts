// Rule texts of the core that the error mapper (lib/errors.ts) recognises by a fragment, with their
// messages: the import screen.

import { row, type MessageRow } from './types';

export const importErrorRows: readonly MessageRow[] = [
  row('IMPORT_ENTITY_UNKNOWN', 'Type de données à importer inconnu.', 'Unknown kind of data to import.'),
  row('IMPORT_EMPTY', 'Le fichier ne contient aucune ligne à importer.', 'The file holds no row to import.'),
  row('IMPORT_FILE_TOO_LARGE', 'Le fichier dépasse 25 Mo : découpez-le.', 'The file exceeds 25 MB: split it.'),
  row(
    'IMPORT_WORKBOOK_TOO_LARGE',
    'Ce classeur contient trop de cellules pour être importé en une fois : découpez-le en plusieurs fichiers, par exemple une feuille ou quelques milliers de lignes par fichier.',
    'This workbook holds too many cells to be imported at once: split it into several files, for example one sheet or a few thousand rows per file.',
  ),
];
