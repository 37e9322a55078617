// The texts of the import review and of the downloadable report, the choice of the file and
// its reader, and the batch actually sent for a check.

import { buildCsv } from '../../vodedud-core/csv';
import {
  columnsFor,
  importEntityInfo,
  type CheckResult,
  type ImportBatchDraft,
  type ImportEntity,
  type ReviewRow,
} from '../../vodedud-core/import';
import { dialogOpen } from '../lib/api';
import { formatNumber } from '../lib/i18n';

/** At most this many review rows are shown at once; the report holds them all. */
export const reviewRowLimit = 500;

/** The extensions read as workbooks; any other file is read as text. */
export const workbookExtensions: readonly string[] = ['xlsx', 'xlsm', 'xlsb', 'xls', 'ods'];

const IMPORT_EXTENSIONS = ['xlsx', 'xlsm', 'xlsb', 'xls', 'ods', 'csv', 'txt', 'tsv'];

/** The extension of a path after its last ".", in lower case ("" when none). */
export function extensionOf(path: string): string {
  const name = fileNameOf(path);
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** The part of a path after its last slash or backslash. */
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

export function isWorkbookPath(path: string): boolean {
  return workbookExtensions.includes(extensionOf(path));
}

/** The native open dialog for one import file; the chosen path or null. */
export async function pickImportFile(title: string, filterLabel: string): Promise<string | null> {
  const answer: unknown = await dialogOpen({
    title,
    directory: false,
    multiple: false,
    filters: [{ name: filterLabel, extensions: [...IMPORT_EXTENSIONS] }],
  });
  return typeof answer === 'string' && answer !== '' ? answer : null;
}

type Lang = 'fr' | 'en';
const langOf = (locale: string): Lang => (locale === 'en' ? 'en' : 'fr');
// Counts grouped as the language groups them: "20 000" in French, "20,000" in English.
const count = (n: number, one: string, other: string, lang: Lang) => (n === 1 ? one : other.replace('{n}', formatNumber(lang, n, 0)));

/** The label of an entity's column in the language; the key itself for an unknown column. */
export function columnLabel(entity: ImportEntity, key: string, locale: string): string {
  const column = columnsFor(entity, true).find((c) => c.key === key);
  return column ? column.label[langOf(locale)] : key;
}

/** Why the import cannot run yet, one message each; none when it can. */
export function importBlockers(check: CheckResult, skipErrors: boolean, locale: string): string[] {
  const lang = langOf(locale);
  const { create, duplicate, ignored, error } = check.counts;
  const blockers: string[] = [];
  if (create === 0) {
    const parts: string[] = [];
    if (lang === 'fr') {
      if (duplicate > 0) parts.push(count(duplicate, '1 doublon', '{n} doublons', lang));
      if (ignored > 0) parts.push(count(ignored, '1 ligne d’exemple', '{n} lignes d’exemple', lang));
      if (error > 0) parts.push(count(error, '1 erreur', '{n} erreurs', lang));
      blockers.push(`Rien à créer : ${parts.length > 0 ? parts.join(', ') : 'le fichier ne contient aucune ligne'}.`);
    } else {
      if (duplicate > 0) parts.push(count(duplicate, '1 duplicate', '{n} duplicates', lang));
      if (ignored > 0) parts.push(count(ignored, '1 example row', '{n} example rows', lang));
      if (error > 0) parts.push(count(error, '1 error', '{n} errors', lang));
      blockers.push(`Nothing to create: ${parts.length > 0 ? parts.join(', ') : 'the file has no rows'}.`);
    }
  } else if (error > 0 && !skipErrors) {
    blockers.push(
      lang === 'fr'
        ? `${count(error, '1 ligne est en erreur', '{n} lignes sont en erreur', lang)} : corrigez le fichier, ou cochez « Importer les lignes valides et laisser les erreurs de côté ».`
        : `${count(error, '1 row is in error', '{n} rows are in error', lang)}: fix the file, or tick “Import the valid rows and leave the errors aside”.`,
    );
  }
  return blockers;
}

/** The lines of the summary box of the review. */
export function reviewSummary(check: CheckResult, locale: string): string[] {
  const lang = langOf(locale);
  const { create, duplicate, ignored, error } = check.counts;
  const others = duplicate + ignored + error > 0;
  const plural = importEntityInfo[check.entity].plural[lang];
  const lines: string[] = [];
  if (lang === 'fr') {
    lines.push(`${count(create, '1 ligne à créer', '{n} lignes à créer', lang).replace(/^0 lignes/, '0 ligne')}${create === 0 && others ? ' :' : '.'}`);
    if (duplicate > 0) {
      lines.push(
        `${count(duplicate, '1 doublon', '{n} doublons', lang)} — ${plural} existent déjà dans votre base ou dans le fichier ; ${duplicate === 1 ? 'elle sera ignorée' : 'elles seront ignorées'}.`,
      );
    }
    if (ignored > 0) lines.push(`${count(ignored, '1 ligne d’exemple du modèle', '{n} lignes d’exemple du modèle', lang)} — ${ignored === 1 ? 'ignorée' : 'ignorées'}.`);
    if (error > 0) lines.push(`${count(error, '1 ligne en erreur', '{n} lignes en erreur', lang)} — la raison est donnée sur chaque ligne.`);
  } else {
    lines.push(`${count(create, '1 row to create', '{n} rows to create', lang)}${create === 0 && others ? ':' : '.'}`);
    if (duplicate > 0) {
      lines.push(
        `${count(duplicate, '1 duplicate', '{n} duplicates', lang)} — ${plural} already exist in your data or in the file; ${duplicate === 1 ? 'it will be skipped' : 'they will be skipped'}.`,
      );
    }
    if (ignored > 0) lines.push(`${count(ignored, '1 example row from the template', '{n} example rows from the template', lang)} — skipped.`);
    if (error > 0) lines.push(`${count(error, '1 row in error', '{n} rows in error', lang)} — the reason is given on each row.`);
  }
  return lines;
}

const REPORT_HEADERS: Record<Lang, string[]> = {
  fr: ['Ligne', 'Statut', 'Élément', 'Raisons et remarques'],
  en: ['Row', 'Status', 'Item', 'Reasons and remarks'],
};

function statusText(row: ReviewRow, lang: Lang, afterImport: boolean): string {
  const fr = lang === 'fr';
  switch (row.status) {
    case 'create':
      return afterImport ? (fr ? 'Créée' : 'Created') : fr ? 'À créer' : 'To create';
    case 'duplicate':
      return fr ? 'Ignorée (doublon)' : 'Skipped (duplicate)';
    case 'ignored':
      return fr ? 'Ignorée (exemple)' : 'Skipped (example)';
    default:
      return afterImport ? (fr ? 'Non importée (erreur laissée de côté)' : 'Not imported (error left aside)') : fr ? 'En erreur' : 'In error';
  }
}

/** The report of a check as CSV text: one line per review row. */
export function buildImportReport(check: CheckResult, locale: string, afterImport: boolean): string {
  const lang = langOf(locale);
  const rows = check.rows.map((row) => [
    String(row.line),
    statusText(row, lang, afterImport),
    row.summary,
    row.issues
      .map((issue) => (issue.field ? `${columnLabel(check.entity, issue.field, lang)} : ${issue.message}` : issue.message))
      .join(' | '),
  ]);
  return buildCsv(REPORT_HEADERS[lang], rows, ';');
}

/** The default name of the report: the source file's name without its extension, or the entity. */
export function reportFileName(template: string, sourceLabel: string, entity: ImportEntity): string {
  const name = fileNameOf(sourceLabel);
  const dot = name.lastIndexOf('.');
  const stem = (dot > 0 ? name.slice(0, dot) : name).trim();
  return template.replace('{entity}', stem === '' ? entity : stem);
}

/** The lists of the batch that its entity applies: the rows to create of that entity only. */
export function batchToSend(batch: ImportBatchDraft): Partial<ImportBatchDraft> & Pick<ImportBatchDraft, 'entity' | 'sourceLabel' | 'asOf'> {
  const head = { entity: batch.entity, sourceLabel: batch.sourceLabel, asOf: batch.asOf };
  switch (batch.entity) {
    case 'owners':
      return { ...head, owners: batch.owners };
    case 'properties':
      return { ...head, properties: batch.properties, units: batch.units };
    case 'tenants':
      return { ...head, tenants: batch.tenants };
    case 'leases':
      return { ...head, leases: batch.leases };
    case 'history':
      return { ...head, charges: batch.charges, payments: batch.payments };
    case 'expenses':
      return { ...head, expenses: batch.expenses };
  }
}
