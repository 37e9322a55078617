// The import templates (the workbook model the core writes, and the CSV header row), the choice
// of the sheet to read in a workbook, and the mapping of a file's columns to the fields.

import { buildCsv } from '../csv';
import {
  columnKinds,
  columnsFor,
  exampleEmailDomains,
  importEntityInfo,
  isRequired,
  type ImportColumn,
  type ImportEntity,
} from './columns';
import type { ImportLocale } from './issues';
import { normalizeKey } from './text';

export interface TemplateColumn {
  header: string;
  kind: 'text' | 'number' | 'integer' | 'date';
  required: boolean;
  width: number;
  list?: string[];
}

export interface TemplateTable {
  name: string;
  headers: string[];
  rows: string[][];
}

/** What the core lays out as the xlsx template; it ignores `entity` and `fileName`. */
export interface ImportTemplateModel {
  entity: ImportEntity;
  /** Without extension. */
  fileName: string;
  data: { name: string; columns: TemplateColumn[] };
  instructions: TemplateTable;
  example: TemplateTable;
  /** The number format of date columns. */
  dateFormat?: string;
  /** The name of the hidden sheet of the drop-down lists. */
  listsName?: string;
}

type ExampleRow = Readonly<Record<string, { readonly fr: string; readonly en: string }>>;

const same = (value: string) => ({ fr: value, en: value });
const both = (fr: string, en: string) => ({ fr, en });

const OWNER_FIRST_NAME = 'Aïcha';
const OWNER_NAME = both('EXEMPLE Propriétaire', 'EXAMPLE Owner');
const PROPERTY = both('EXEMPLE Résidence', 'EXAMPLE Residence');

/** The rows of each entity's example sheet; a row is recognisable as an example and never imported. */
export const exampleRows: Readonly<Record<ImportEntity, readonly ExampleRow[]>> = {
  owners: [
    {
      kind: both('Personne physique', 'Individual'),
      name: OWNER_NAME,
      first_name: same(OWNER_FIRST_NAME),
      email: both(`proprietaire@${exampleEmailDomains.fr}`, `owner@${exampleEmailDomains.en}`),
      phone: same('+229 01 00 00 00 01'),
      city: same('Cotonou'),
      country_code: same('BJ'),
    },
    {
      kind: both('Société', 'Company'),
      name: both('EXEMPLE Société civile', 'EXAMPLE Holding'),
      legal_form: same('SCI'),
      registration_id: same('IFU 0000000000000'),
      country_code: same('BJ'),
    },
  ],
  properties: [
    {
      property_name: PROPERTY,
      owner: both(`${OWNER_NAME.fr} ${OWNER_FIRST_NAME}`, `${OWNER_NAME.en} ${OWNER_FIRST_NAME}`),
      property_type: both('Immeuble d’habitation', 'Apartment building'),
      unit_label: same('A1'),
      unit_type: both('Appartement', 'Apartment'),
      monthly_rent: same('150000'),
      security_deposit: same('300000'),
      surface_m2: same('45'),
      city: same('Cotonou'),
      country_code: same('BJ'),
      currency: same('XOF'),
    },
    {
      property_name: PROPERTY,
      owner: both(`${OWNER_NAME.fr} ${OWNER_FIRST_NAME}`, `${OWNER_NAME.en} ${OWNER_FIRST_NAME}`),
      unit_label: same('A2'),
      unit_type: same('Studio'),
      monthly_rent: same('90000'),
      city: same('Cotonou'),
    },
  ],
  tenants: [
    {
      last_name: both('EXEMPLE', 'EXAMPLE'),
      first_name: both('Locataire', 'Tenant'),
      email: both(`locataire@${exampleEmailDomains.fr}`, `tenant@${exampleEmailDomains.en}`),
      phone: same('+229 01 00 00 00 02'),
      profession: both('Enseignante', 'Teacher'),
    },
  ],
  leases: [
    {
      property_name: PROPERTY,
      unit_label: same('A1'),
      tenant_last_name: both('EXEMPLE', 'EXAMPLE'),
      tenant_first_name: both('Locataire', 'Tenant'),
      starts_on: both('01/09/2026', '09/01/2026'),
      due_day: same('5'),
      monthly_rent: same('150000'),
      security_deposit: same('300000'),
      deposit_received_on: both('01/09/2026', '09/01/2026'),
    },
  ],
  history: [
    {
      row_type: both('Échéance', 'Charge'),
      property_name: PROPERTY,
      unit_label: same('A1'),
      date: both('05/07/2026', '07/05/2026'),
      category: both('Loyer', 'Rent'),
      amount: same('150000'),
    },
    {
      row_type: both('Encaissement', 'Payment'),
      property_name: PROPERTY,
      unit_label: same('A1'),
      date: both('06/07/2026', '07/06/2026'),
      amount: same('150000'),
      method: same('Mobile money'),
      reference: both('EXEMPLE-0001', 'EXAMPLE-0001'),
    },
  ],
  expenses: [
    {
      property_name: PROPERTY,
      date: both('10/09/2026', '09/10/2026'),
      category: both('Entretien et réparations', 'Maintenance and repairs'),
      description: both('EXEMPLE réparation de la pompe', 'EXAMPLE pump repair'),
      vendor: both('EXEMPLE Plomberie', 'EXAMPLE Plumbing'),
      amount: same('45000'),
      paid_with: both('Espèces', 'Cash'),
    },
  ],
};

const TEMPLATE_TEXTS = {
  data: both('Données', 'Data'),
  instructions: same('Instructions'),
  example: both('Exemple', 'Example'),
  instructionHeaders: {
    fr: ['Colonne', 'Obligatoire', 'Format', 'Exemple', 'Explication'],
    en: ['Column', 'Required', 'Format', 'Example', 'Explanation'],
  },
  yes: both('Oui', 'Yes'),
  no: both('Non', 'No'),
  fileWord: both('modele', 'template'),
};

function columnWidth(header: string): number {
  return Math.min(40, Math.max(12, [...header].length + 4));
}

/** The example of a column as the instructions show it in the template's language. */
function instructionExample(column: ImportColumn, lang: ImportLocale): string {
  const example = column.example ?? '';
  if (lang === 'en' && column.exampleEn !== undefined) return column.exampleEn;
  if (column.options && example !== '') {
    const key = normalizeKey(example);
    const found = column.options.find((option) => normalizeKey(option.label.fr) === key);
    return found ? found.label[lang] : example;
  }
  if (column.kind === 'date' && lang === 'en') {
    const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(example);
    if (m) return `${m[2]}/${m[1]}/${m[3]}`;
  }
  return example;
}

function formatText(column: ImportColumn, lang: ImportLocale): string {
  const format = columnKinds[column.kind].format[lang];
  if (!column.options) return format;
  return `${format} : ${column.options.map((option) => option.label[lang]).join(', ')}`;
}

/** The template model of an entity in French or English, for the profile. */
export function buildTemplateModel(entity: ImportEntity, locale: ImportLocale | string, manager: boolean): ImportTemplateModel {
  const lang: ImportLocale = locale === 'en' ? 'en' : 'fr';
  const columns = columnsFor(entity, manager);
  const headers = columns.map((column) => column.label[lang]);
  const dataColumns = columns.map((column): TemplateColumn => {
    const header = column.label[lang];
    const templateColumn: TemplateColumn = {
      header,
      kind: columnKinds[column.kind].cell,
      required: isRequired(column, manager),
      width: columnWidth(header),
    };
    if (column.options) templateColumn.list = column.options.map((option) => option.label[lang]);
    return templateColumn;
  });
  const instructionRows = columns.map((column) => [
    column.label[lang],
    (isRequired(column, manager) ? TEMPLATE_TEXTS.yes : TEMPLATE_TEXTS.no)[lang],
    formatText(column, lang),
    instructionExample(column, lang),
    column.help?.[lang] ?? '',
  ]);
  const exampleSheetRows = exampleRows[entity].map((row) => columns.map((column) => row[column.key]?.[lang] ?? ''));
  return {
    entity,
    fileName: `quillmere-${TEMPLATE_TEXTS.fileWord[lang]}-${importEntityInfo[entity].fileWord[lang]}`,
    data: { name: TEMPLATE_TEXTS.data[lang], columns: dataColumns },
    instructions: { name: TEMPLATE_TEXTS.instructions[lang], headers: [...TEMPLATE_TEXTS.instructionHeaders[lang]], rows: instructionRows },
    example: { name: TEMPLATE_TEXTS.example[lang], headers, rows: exampleSheetRows },
  };
}

/** The CSV template: the header row alone, ";" between cells. */
export function buildCsvTemplate(entity: ImportEntity, locale: ImportLocale | string, manager: boolean): string {
  const lang: ImportLocale = locale === 'en' ? 'en' : 'fr';
  return buildCsv(columnsFor(entity, manager).map((column) => column.label[lang]), [], ';');
}

/** The index of the sheet to read: the data sheet, else the first that is not the template's help. */
export function pickDataSheet(sheetNames: readonly string[]): number {
  const keys = sheetNames.map(normalizeKey);
  const data = keys.findIndex((key) => key === 'donnees' || key === 'data');
  if (data >= 0) return data;
  const other = keys.findIndex((key) => key !== 'instructions' && key !== 'exemple' && key !== 'example');
  return other >= 0 ? other : 0;
}

/**
 * The file column of each field, by header: first the fields' own keys and headers, then their
 * synonyms; each file column serves one field at most and nothing is guessed beyond that.
 */
export function matchColumns(entity: ImportEntity, headers: readonly string[], manager: boolean): Record<string, number | null> {
  const keys = headers.map(normalizeKey);
  const taken = new Set<number>();
  const mapping: Record<string, number | null> = {};
  const take = (wanted: (key: string) => boolean): number | null => {
    const index = keys.findIndex((key, i) => key !== '' && !taken.has(i) && wanted(key));
    if (index < 0) return null;
    taken.add(index);
    return index;
  };
  const columns = columnsFor(entity, manager);
  for (const column of columns) {
    const labels = [normalizeKey(column.label.fr), normalizeKey(column.label.en)];
    mapping[column.key] = take((key) => key === column.key) ?? take((key) => labels.includes(key));
  }
  for (const column of columns) {
    if (mapping[column.key] === null) mapping[column.key] = take((key) => column.aliases.includes(key));
  }
  return mapping;
}
