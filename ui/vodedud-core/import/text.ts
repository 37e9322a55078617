// Reading CSV and text files into a header row and data rows, and the comparison key of
// headers, sheet names and list values.

export type Delimiter = ';' | ',' | '\t';

export interface DelimitedTable {
  delimiter: Delimiter;
  headers: string[];
  rows: string[][];
  /** For each data row, the 1-based line of the file on which it begins. */
  lines: number[];
}

const BOM = '\uFEFF';

function withoutBom(text: string): string {
  return text.startsWith(BOM) ? text.slice(1) : text;
}

/** The delimiter of a CSV text, read from its first line that is not blank. */
export function detectDelimiter(text: string): Delimiter {
  const lines = withoutBom(String(text)).split(/\r\n|\r|\n/);
  const first = lines.find((line) => /\S/u.test(line)) ?? '';
  let quoted = false;
  let semicolons = 0;
  let commas = 0;
  let tabs = 0;
  for (const ch of first) {
    if (ch === '"') quoted = !quoted;
    else if (quoted) continue;
    else if (ch === ';') semicolons++;
    else if (ch === ',') commas++;
    else if (ch === '\t') tabs++;
  }
  if (tabs > commas && tabs > semicolons) return '\t';
  if (commas > semicolons) return ',';
  return ';';
}

/**
 * The table of a delimited text. Quoted fields may hold delimiters, doubled quotes and line
 * breaks; line numbers stay those of the file. Blank records are dropped. Never fails: an
 * unterminated quote runs to the end of the text.
 */
export function parseDelimitedText(text: string, delimiter: Delimiter | 'auto' = 'auto'): DelimitedTable {
  const source = withoutBom(String(text));
  const sep: Delimiter = delimiter === 'auto' ? detectDelimiter(source) : delimiter;
  const records: { cells: string[]; line: number }[] = [];
  let field = '';
  let cells: string[] = [];
  let quoted = false;
  let line = 1;
  let recordLine = 1;
  let pending = false;

  const endRecord = () => {
    cells.push(field);
    if (cells.some((cell) => /\S/u.test(cell))) records.push({ cells, line: recordLine });
    field = '';
    cells = [];
    pending = false;
  };

  for (let i = 0; i < source.length; i++) {
    const ch = source[i]!;
    if (quoted) {
      if (ch === '"') {
        if (source[i + 1] === '"') {
          field += '"';
          i++;
        } else {
          quoted = false;
        }
      } else {
        field += ch;
        if (ch === '\n' || (ch === '\r' && source[i + 1] !== '\n')) line++;
      }
      continue;
    }
    if (ch === '"') {
      quoted = true;
      pending = true;
    } else if (ch === sep) {
      cells.push(field);
      field = '';
      pending = true;
    } else if (ch === '\r' || ch === '\n') {
      if (ch === '\r' && source[i + 1] === '\n') i++;
      endRecord();
      line++;
      recordLine = line;
    } else {
      field += ch;
      pending = true;
    }
  }
  if (pending || field !== '' || cells.length > 0) endRecord();

  if (records.length === 0) return { delimiter: sep, headers: [], rows: [], lines: [] };
  const headers = records[0]!.cells.map((cell) => cell.trim());
  const width = headers.length;
  const rows: string[][] = [];
  const lines: number[] = [];
  for (const record of records.slice(1)) {
    const row = record.cells.slice(0, width).map((cell) => cell.trim());
    while (row.length < width) row.push('');
    rows.push(row);
    lines.push(record.line);
  }
  return { delimiter: sep, headers, rows, lines };
}

/**
 * The comparison key of a header or list value: accents dropped, lower case, "°" and "º"
 * removed, every run of other characters than a-z and 0-9 made one "_", no "_" at either end.
 */
export function normalizeKey(text: string): string {
  return String(text)
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[°º]/g, '')
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '');
}
