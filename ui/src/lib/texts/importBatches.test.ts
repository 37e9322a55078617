import { describe, expect, it } from 'vitest';

import { describeError } from '../errors';

describe('import batch refusals', () => {
  it('names a batch carrying rows of another kind in both languages', () => {
    expect(describeError('INVARIANT:IMPORT_ENTITY_MISMATCH', 'fr').message).toBe(
      'Le lot contient des lignes d’un autre type que celui de l’import : rien n’a été enregistré.');
    expect(describeError('INVARIANT:IMPORT_ENTITY_MISMATCH', 'en').message).toBe(
      'The batch holds rows of another kind than the import’s: nothing was saved.');
  });
});
