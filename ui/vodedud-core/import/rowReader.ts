// Reading the cells of one data row of an import file through the column models, collecting
// every problem of the row as an issue instead of stopping at the first.

import { isRequired, type ImportColumn } from './columns';
import { issueMessage, reviewDate, type ImportIssue, type ImportLocale, type IssueSeverity } from './issues';
import { normalizePhone } from './phone';
import {
  isEmailAddress,
  matchOption,
  normalizeCurrency,
  parseAmountText,
  parseImportDate,
  parseNumericAmount,
  type DateFormat,
  type ImportOption,
  type NumberFormat,
} from './values';

export interface RowReaderOptions {
  /** Column key to the index of the file column, or null when unmapped. */
  mapping: Readonly<Record<string, number | null | undefined>>;
  locale: ImportLocale;
  numberFormat: NumberFormat;
  dateFormat: DateFormat;
  manager: boolean;
  defaults: {
    countryCode: string;
    currency: string;
    /** "+" and digits, or null. */
    callingCode: string | null;
  };
}

/** Bounds of stored texts, in characters, as the core holds them. */
const NAME_CHARS = 300;
const DESCRIPTION_CHARS = 1000;
const NOTE_CHARS = 5000;

function textBound(key: string): { limit: number; note: boolean } {
  if (key === 'notes' || key === 'note' || key === 'instructions') return { limit: NOTE_CHARS, note: true };
  if (key === 'description' || key === 'reason' || key === 'memo') return { limit: DESCRIPTION_CHARS, note: false };
  return { limit: NAME_CHARS, note: false };
}

/** A control character of Unicode (C0, DEL, C1); `note` allows tab, line feed and carriage return. */
function hasControlCharacter(value: string, note: boolean): boolean {
  for (let i = 0; i < value.length; i++) {
    const c = value.charCodeAt(i);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
      if (note && (c === 0x09 || c === 0x0a || c === 0x0d)) continue;
      return true;
    }
  }
  return false;
}

/** The outcome of a rule check: an error code and its detail, or null when the value passes. */
export type RuleResult = { code: string; detail?: string | null } | null;

export class RowReader {
  private readonly found: ImportIssue[] = [];
  /** The bound named by the TOO_LONG issue of each field. */
  private readonly bounds = new Map<string | null, number>();
  private readonly byKey: ReadonlyMap<string, ImportColumn>;

  constructor(
    private readonly cells: readonly string[],
    private readonly numericFlags: readonly boolean[] | null | undefined,
    columns: readonly ImportColumn[],
    private readonly options: RowReaderOptions,
  ) {
    this.byKey = new Map(columns.map((column) => [column.key, column]));
    // A cell the core would refuse puts its row in error at once, whatever reads it later: a
    // control character (notes may hold line breaks and tabs), or more characters than the
    // stored field holds.
    for (const column of columns) {
      const value = this.raw(column.key);
      const { limit, note } = textBound(column.key);
      if (hasControlCharacter(value, note)) this.add(column.key, 'INVALID_TEXT', null, 'error');
      else if (value.length > limit && [...value].length > limit) this.add(column.key, 'TOO_LONG', String(limit), 'error');
    }
  }

  private index(key: string): number | null {
    const index = this.options.mapping[key];
    return typeof index === 'number' && index >= 0 ? index : null;
  }

  private isNumeric(key: string): boolean {
    const index = this.index(key);
    return index !== null && this.numericFlags?.[index] === true;
  }

  private add(field: string | null, code: string, detail: string | null | undefined, severity: IssueSeverity): void {
    // The same issue twice (a required cell read as text, then as its kind) shows once; of two
    // bounds of one cell (the stored field's and the field's own rule), the tighter shows.
    const message = issueMessage(this.options.locale, code, detail);
    if (code === 'TOO_LONG') {
      const bound = Number(detail);
      const at = this.found.findIndex((issue) => issue.field === field && issue.code === code);
      if (at >= 0) {
        if (bound < (this.bounds.get(field) ?? Infinity)) {
          this.found[at] = { field, code, message, severity };
          this.bounds.set(field, bound);
        }
        return;
      }
      this.bounds.set(field, bound);
    }
    if (this.found.some((issue) => issue.field === field && issue.code === code && issue.message === message)) return;
    this.found.push({ field, code, message, severity });
  }

  /** The trimmed cell of the column, or "" when the column is unmapped or the cell missing. */
  raw(key: string): string {
    const index = this.index(key);
    if (index === null) return '';
    return String(this.cells[index] ?? '').trim();
  }

  /** The cell, or null when empty; an empty required cell is an error. */
  private present(key: string): string | null {
    const value = this.raw(key);
    if (value !== '') return value;
    const column = this.byKey.get(key);
    if (column && isRequired(column, this.options.manager)) this.add(key, 'REQUIRED', null, 'error');
    return null;
  }

  text(key: string): string | null {
    return this.present(key);
  }

  /** An amount in minor units of the currency. */
  amount(key: string, currency: string): number | null {
    const value = this.present(key);
    if (value === null) return null;
    const result = this.isNumeric(key)
      ? parseNumericAmount(value, currency)
      : parseAmountText(value, currency, this.options.numberFormat);
    if (result.ok) return result.amountMinor;
    const code = result.code === 'TOO_MANY_DECIMALS' || result.code === 'AMBIGUOUS_AMOUNT' ? result.code : 'INVALID_AMOUNT';
    this.add(key, code, value, 'error');
    return null;
  }

  /** A civil date "YYYY-MM-DD"; a two-digit year is read and pointed out. */
  date(key: string): string | null {
    const value = this.present(key);
    if (value === null) return null;
    const read = parseImportDate(value, this.options.dateFormat);
    if (!read) {
      this.add(key, 'INVALID_DATE', value, 'error');
      return null;
    }
    if (read.twoDigitYear) this.add(key, 'TWO_DIGIT_YEAR', `${value} → ${reviewDate(this.options.locale, read.date)}`, 'notice');
    return read.date;
  }

  integer(key: string): number | null {
    const value = this.present(key);
    if (value === null) return null;
    const compact = value.replace(/\s+/gu, '').replace(/[.,]0+$/, '');
    const n = Number(compact);
    if (!/^-?\d+$/.test(compact) || !Number.isSafeInteger(n)) {
      this.add(key, 'INVALID_INTEGER', value, 'error');
      return null;
    }
    return n === 0 ? 0 : n;
  }

  decimal(key: string): number | null {
    const value = this.present(key);
    if (value === null) return null;
    const compact = value.replace(/\s+/gu, '').replace(',', '.');
    if (!/^-?\d+(?:\.\d+)?$/.test(compact)) {
      this.add(key, 'INVALID_DECIMAL', value, 'error');
      return null;
    }
    const n = Number(compact);
    return n === 0 ? 0 : n;
  }

  /**
   * A percentage from 0 to 100 ("5 %" is 5). A workbook number of 1 or less is pointed out:
   * a cell formatted as a percentage holds 0.05 for 5 %.
   */
  percent(key: string): number | null {
    const value = this.present(key);
    if (value === null) return null;
    const compact = value.replace(/[\s%]+/gu, '').replace(',', '.');
    const n = Number(compact);
    if (!/^\d+(?:\.\d+)?$/.test(compact) || n > 100) {
      this.add(key, 'INVALID_PERCENT', value, 'error');
      return null;
    }
    if (this.isNumeric(key) && n > 0 && n <= 1) this.add(key, 'PERCENT_CHECK_FRACTION', value, 'notice');
    return n;
  }

  /** An e-mail address in lower case. */
  email(key: string): string | null {
    const value = this.present(key);
    if (value === null) return null;
    if (!isEmailAddress(value)) {
      this.add(key, 'INVALID_EMAIL', value, 'error');
      return null;
    }
    return value.toLowerCase();
  }

  /** A telephone number in E.164 form, read by the numbering plan of the country. */
  phone(key: string, countryCode: string): string | null {
    const value = this.present(key);
    if (value === null) return null;
    const result = normalizePhone(value, countryCode, this.options.defaults.callingCode);
    if (!result.ok) {
      this.add(key, result.code, value, 'error');
      return null;
    }
    if (result.note) this.add(key, result.note, `${value} → ${result.e164}`, 'notice');
    return result.e164;
  }

  /** The value of the list option the cell names. */
  option(key: string, options: readonly ImportOption[]): string | null {
    const value = this.present(key);
    if (value === null) return null;
    const matched = matchOption(options, value);
    if (matched === null) this.add(key, 'UNKNOWN_OPTION', value, 'error');
    return matched;
  }

  /** A two-letter country code; the organization's country when empty or unreadable. */
  country(key: string, knownCountries: readonly string[]): string {
    const value = this.raw(key).toUpperCase();
    if (value === '') return this.options.defaults.countryCode;
    if (/^[A-Z]{2}$/.test(value)) {
      if (knownCountries.length > 0 && !knownCountries.includes(value)) this.add(key, 'COUNTRY_UNKNOWN', value, 'error');
      return value;
    }
    this.add(key, 'INVALID_COUNTRY', this.raw(key), 'error');
    return this.options.defaults.countryCode;
  }

  /** An ISO 4217 code; the organization's reporting currency when empty or unreadable. */
  currency(key: string, countryCode: string): string {
    const value = this.raw(key);
    if (value === '') return this.options.defaults.currency;
    const code = normalizeCurrency(value, countryCode);
    if (code !== null) return code;
    this.add(key, /cfa/i.test(value) ? 'CURRENCY_AMBIGUOUS' : 'INVALID_CURRENCY', value, 'error');
    return this.options.defaults.currency;
  }

  fail(key: string | null, code: string, detail?: string | null): void {
    this.add(key, code, detail, 'error');
  }

  note(key: string | null, code: string, detail?: string | null): void {
    this.add(key, code, detail, 'notice');
  }

  /** Adds the error of a rule check, when it returned one. */
  rule(key: string | null, result: RuleResult): void {
    if (result) this.add(key, result.code, result.detail, 'error');
  }

  issues(): ImportIssue[] {
    return [...this.found];
  }

  errors(): boolean {
    return this.found.some((issue) => issue.severity === 'error');
  }
}
