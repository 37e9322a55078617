// The CSV writer of every export (lists, reports, import template and report):
// UTF-8 with a byte-order mark, ";" between cells, CR LF after every row.

const BOM = '\uFEFF';

/** A text that a spreadsheet reads as a plain (possibly negative) number. */
function isNumericText(cell: string): boolean {
  const compact = cell.replace(/[\s\u00a0\u202f']/gu, '');
  return /^-?\d+(?:[.,]\d+)*(?:%)?$/.test(compact);
}

/**
 * Neutralises a cell that a spreadsheet would run as a formula: a text that
 * begins with "=", "+", "@", a tab or a carriage return, or with "-" when it
 * is not a number, gets a leading apostrophe.
 */
export function protectCsvCell(cell: string): string {
  if (cell === '') return cell;
  const first = cell[0];
  if (first === '=' || first === '+' || first === '@' || first === '\t' || first === '\r') {
    return "'" + cell;
  }
  if (first === '-' && !isNumericText(cell)) return "'" + cell;
  return cell;
}

/** One cell as written: quoted (inner quotes doubled) when it holds the separator, a quote, LF or CR. */
export function csvCell(cell: string, separator = ';'): string {
  const text = protectCsvCell(String(cell));
  if (
    text.includes(separator) ||
    text.includes('"') ||
    text.includes('\n') ||
    text.includes('\r')
  ) {
    return '"' + text.replace(/"/g, '""') + '"';
  }
  return text;
}

/** The CSV text of a header row and data rows; every line ends with CR LF. */
export function buildCsv(
  header: readonly string[],
  rows: readonly (readonly string[])[],
  separator = ';',
): string {
  const line = (cells: readonly string[]) => cells.map((c) => csvCell(c, separator)).join(separator) + '\r\n';
  return BOM + line(header) + rows.map(line).join('');
}
