import { tableFromRows } from './types';

// Refusals of the import batches that have no message elsewhere.
export const importBatchTexts = tableFromRows([
  [
    'error.IMPORT_ENTITY_MISMATCH',
    'Le lot contient des lignes d’un autre type que celui de l’import : rien n’a été enregistré.',
    'The batch holds rows of another kind than the import’s: nothing was saved.',
  ],
]);
