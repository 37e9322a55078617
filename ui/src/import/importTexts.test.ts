import { describe, expect, it } from 'vitest';
import type { CheckResult, ReviewRow } from '../../vodedud-core/import';
import { batchToSend, buildImportReport, columnLabel, importBlockers, reportFileName, reviewSummary } from './importTexts';

function checkOf(counts: Partial<CheckResult['counts']>, rows: ReviewRow[] = [], entity: CheckResult['entity'] = 'tenants'): CheckResult {
  const full = { create: 0, duplicate: 0, ignored: 0, error: 0, ...counts };
  return {
    entity,
    rows,
    counts: { total: full.create + full.duplicate + full.ignored + full.error, ...full },
    batch: {
      entity, sourceLabel: 'f.csv', asOf: '2026-03-31', owners: [], properties: [], units: [], tenants: [], leases: [],
      charges: [], payments: [], expenses: [],
    },
  };
}

describe('importBlockers', () => {
  it.each<[Partial<CheckResult['counts']>, boolean, string, string[]]>([
    [{ duplicate: 4 }, false, 'fr', ['Rien à créer : 4 doublons.']],
    [{ duplicate: 1, ignored: 2, error: 1 }, false, 'fr', ['Rien à créer : 1 doublon, 2 lignes d’exemple, 1 erreur.']],
    [{}, false, 'fr', ['Rien à créer : le fichier ne contient aucune ligne.']],
    [{ ignored: 1, error: 3 }, false, 'en', ['Nothing to create: 1 example row, 3 errors.']],
    [{}, false, 'en', ['Nothing to create: the file has no rows.']],
    [{ create: 3, error: 1 }, false, 'fr', ['1 ligne est en erreur : corrigez le fichier, ou cochez « Importer les lignes valides et laisser les erreurs de côté ».']],
    [{ create: 3, error: 2 }, false, 'en', ['2 rows are in error: fix the file, or tick “Import the valid rows and leave the errors aside”.']],
    [{ create: 3, error: 2 }, true, 'fr', []],
    [{ create: 3, duplicate: 2 }, false, 'fr', []],
  ])('%j (skip %s, %s)', (counts, skip, locale, expected) => {
    expect(importBlockers(checkOf(counts), skip, locale)).toEqual(expected);
  });
});

describe('reviewSummary', () => {
  it.each<[Partial<CheckResult['counts']>, string, string[]]>([
    [{ create: 1 }, 'fr', ['1 ligne à créer.']],
    [{ duplicate: 1 }, 'fr', ['0 ligne à créer :', '1 doublon — ces locataires existent déjà dans votre base ou dans le fichier ; elle sera ignorée.']],
    [{ create: 2, ignored: 2, error: 1 }, 'fr', [
      '2 lignes à créer.', '2 lignes d’exemple du modèle — ignorées.', '1 ligne en erreur — la raison est donnée sur chaque ligne.',
    ]],
    [{ duplicate: 3, ignored: 1 }, 'en', [
      '0 rows to create:', '3 duplicates — these tenants already exist in your data or in the file; they will be skipped.',
      '1 example row from the template — skipped.',
    ]],
    [{ create: 1, error: 2 }, 'en', ['1 row to create.', '2 rows in error — the reason is given on each row.']],
  ])('%j in %s', (counts, locale, expected) => {
    expect(reviewSummary(checkOf(counts), locale)).toEqual(expected);
  });
});

describe('the report', () => {
  const rows: ReviewRow[] = [
    { line: 2, status: 'create', summary: 'Ana Agbo', issues: [] },
    { line: 3, status: 'error', summary: '=HYPERLINK("x")', issues: [
      { field: 'email', code: 'INVALID_EMAIL', message: 'Adresse e-mail invalide. (x@)', severity: 'error' },
      { field: null, code: 'DUPLICATE_IN_FILE', message: 'Ligne en double dans le fichier. (2)', severity: 'error' },
      { field: 'mystery', code: 'X', message: 'X', severity: 'error' },
    ] },
    { line: 4, status: 'duplicate', summary: '-Bio', issues: [] },
    { line: 5, status: 'ignored', summary: 'EXEMPLE', issues: [] },
  ];

  it.each<[string, boolean, string[]]>([
    ['fr', false, ['Ligne;Statut;Élément;Raisons et remarques', '2;À créer;Ana Agbo;', '3;En erreur;"\'=HYPERLINK(""x"")";E-mail : Adresse e-mail invalide. (x@) | Ligne en double dans le fichier. (2) | mystery : X', "4;Ignorée (doublon);'-Bio;", '5;Ignorée (exemple);EXEMPLE;']],
    ['fr', true, ['Ligne;Statut;Élément;Raisons et remarques', '2;Créée;Ana Agbo;', '3;Non importée (erreur laissée de côté);"\'=HYPERLINK(""x"")";E-mail : Adresse e-mail invalide. (x@) | Ligne en double dans le fichier. (2) | mystery : X', "4;Ignorée (doublon);'-Bio;", '5;Ignorée (exemple);EXEMPLE;']],
    ['en', true, ['Row;Status;Item;Reasons and remarks', '2;Created;Ana Agbo;', '3;Not imported (error left aside);"\'=HYPERLINK(""x"")";E-mail : Adresse e-mail invalide. (x@) | Ligne en double dans le fichier. (2) | mystery : X', "4;Skipped (duplicate);'-Bio;", '5;Skipped (example);EXEMPLE;']],
  ])('in %s (after import %s) protects the cells a spreadsheet would run', (locale, after, lines) => {
    const text = buildImportReport(checkOf({ create: 1, error: 1, duplicate: 1, ignored: 1 }, rows), locale, after);
    expect(text).toBe('\uFEFF' + lines.map((line) => line + '\r\n').join(''));
  });

  it.each([
    ['quillmere-rapport-import-{entity}.csv', 'Loyers 2026.csv', 'quillmere-rapport-import-Loyers 2026.csv'],
    ['quillmere-import-report-{entity}.csv', 'C:\\x\\rents.2026.xlsx', 'quillmere-import-report-rents.2026.csv'],
    ['quillmere-rapport-import-{entity}.csv', '', 'quillmere-rapport-import-tenants.csv'],
    ['quillmere-rapport-import-{entity}.csv', '.csv', 'quillmere-rapport-import-.csv.csv'],
  ])('names %s from %s', (template, source, expected) => {
    expect(reportFileName(template, source, 'tenants')).toBe(expected);
  });

  it('labels a column in the language, and an unknown one by its key', () => {
    expect([columnLabel('leases', 'starts_on', 'fr'), columnLabel('leases', 'starts_on', 'en'), columnLabel('leases', 'x', 'fr')]).toEqual([
      'Début du bail', 'Lease start', 'x',
    ]);
  });
});

describe('batchToSend', () => {
  it.each<[CheckResult['entity'], string[]]>([
    ['owners', ['owners']],
    ['properties', ['properties', 'units']],
    ['tenants', ['tenants']],
    ['leases', ['leases']],
    ['history', ['charges', 'payments']],
    ['expenses', ['expenses']],
  ])('sends only the lists of %s', (entity, lists) => {
    const sent = batchToSend(checkOf({}, [], entity).batch);
    expect(Object.keys(sent)).toEqual(['entity', 'sourceLabel', 'asOf', ...lists]);
  });
});
