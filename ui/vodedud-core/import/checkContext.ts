// The shared state of one check of an import table: its options, the snapshot, the row readers
// and the review rows and batch being built.

import { formatMoney } from '../moneyFormat';
import { columnsFor, isRequired, type ImportColumn } from './columns';
import { RowReader } from './rowReader';
import {
  checkRule,
  type CheckOptions,
  type ImportBatchDraft,
  type ImportSnapshot,
  type ImportTable,
  type ReviewRow,
  type ReviewStatus,
  type RuleName,
} from './matching';
import { issueMessage, reviewDate, type ImportIssue } from './issues';

export class CheckContext {
  readonly columns: readonly ImportColumn[];
  readonly missing: string[];
  readonly rows: ReviewRow[] = [];
  readonly batch: ImportBatchDraft;
  readonly newId: () => string;

  constructor(
    readonly table: ImportTable,
    readonly options: CheckOptions,
    readonly snapshot: ImportSnapshot,
  ) {
    this.columns = columnsFor(options.entity, options.manager);
    this.missing = this.columns
      .filter((column) => isRequired(column, options.manager))
      .filter((column) => {
        const index = options.mapping[column.key];
        return typeof index !== 'number' || index < 0;
      })
      .map((column) => column.key);
    this.newId = options.idFactory ?? (() => globalThis.crypto.randomUUID());
    this.batch = {
      entity: options.entity,
      sourceLabel: options.sourceLabel,
      asOf: options.today,
      owners: [],
      properties: [],
      units: [],
      tenants: [],
      leases: [],
      charges: [],
      payments: [],
      expenses: [],
    };
  }

  get locale(): 'fr' | 'en' {
    return this.options.locale === 'en' ? 'en' : 'fr';
  }

  get manager(): boolean {
    return this.options.manager;
  }

  get today(): string {
    return this.options.today;
  }

  /** The file line of a data row: the table's line number, else its position plus 2. */
  line(index: number): number {
    const line = this.table.lines?.[index];
    return typeof line === 'number' ? line : index + 2;
  }

  /** A reader over one data row, with the missing required columns already noted. */
  reader(index: number): RowReader {
    const reader = new RowReader(this.table.rows[index] ?? [], this.table.numeric?.[index] ?? null, this.columns, {
      mapping: this.options.mapping,
      locale: this.locale,
      numberFormat: this.options.numberFormat,
      dateFormat: this.options.dateFormat,
      manager: this.options.manager,
      defaults: this.options.defaults,
    });
    for (const key of this.missing) reader.fail(key, 'COLUMN_MISSING');
    return reader;
  }

  /** Adds the failure of a rule on a field, when the value breaks it. */
  rule<N extends RuleName>(reader: RowReader, key: string, name: N, value: Parameters<typeof checkRule<N>>[1]): void {
    reader.rule(key, checkRule(name, value));
  }

  push(line: number, status: ReviewStatus, summary: string, issues: ImportIssue[]): void {
    this.rows.push({ line, status, summary, issues });
  }

  /** A date for a summary or an issue detail, in the user's language; "—" when unknown. */
  date(isoDate: string | null): string {
    return isoDate === null ? '\u2014' : reviewDate(this.locale, isoDate);
  }

  /** The owner and period of a closing, as an issue detail. */
  closing(closing: { ownerName: string; periodStart: string; periodEnd: string }): string {
    return `${closing.ownerName} : ${this.date(closing.periodStart)} \u2192 ${this.date(closing.periodEnd)}`;
  }

  /** The amount with its currency for a summary; "—" when unknown. */
  money(amountMinor: number | null, currency: string): string {
    if (amountMinor === null) return '\u2014';
    try {
      return formatMoney({ amountMinor, currency }, { locale: this.locale });
    } catch {
      return String(amountMinor);
    }
  }
}

/** The issues of a row that shows one reason alone. */
export function onlyIssue(
  field: string | null,
  code: string,
  locale: 'fr' | 'en',
  detail?: string | null,
  severity: 'error' | 'notice' = 'error',
): ImportIssue[] {
  return [{ field, code, message: issueMessage(locale, code, detail), severity }];
}

/** Blank-trimmed text, or null when empty. */
export function orNull(value: string | null | undefined): string | null {
  const text = (value ?? '').trim();
  return text === '' ? null : text;
}
