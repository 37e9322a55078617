// Wire records of the command interface: keys and JSON types as the core
// declares them. Input records mark optional keys with "?".

export interface ReadImportFileResult {
  text: string;
  encoding: string;
  bytes: number;
}

/** One sheet of an import workbook: its header row and its non-blank data rows. */
export interface WorkbookSheet {
  name: string;
  headers: string[];
  rows: string[][];
  /** Row number in the sheet (from 1) of each element of `rows`. */
  lines: number[];
  /** Parallel to `rows`: true where the cell held a number. */
  numeric: boolean[][];
}

export interface ReadImportWorkbookResult {
  sheets: WorkbookSheet[];
  bytes: number;
}

/** One column of the template's data sheet. */
export interface TemplateColumn {
  header: string;
  /** "text", "number", "integer" or "date"; anything else is written as text. */
  kind: string;
  required?: boolean;
  width?: number | null;
  list?: string[] | null;
}

export interface TemplateData {
  name: string;
  columns: TemplateColumn[];
}

export interface TemplateTable {
  name: string;
  headers: string[];
  rows: string[][];
}

/** The whole content of the xlsx import template, composed by the user interface. */
export interface ImportTemplateModel {
  data: TemplateData;
  instructions: TemplateTable;
  example: TemplateTable;
  dateFormat?: string | null;
  listsName?: string | null;
  /** Sent along for the screen's own use; the core ignores them. */
  entity?: string;
  fileName?: string;
}
