// Civil dates as "YYYY-MM-DD" texts, with day and month arithmetic, months,
// weeks, quarters, fiscal years and date ranges. Proleptic Gregorian calendar;
// no time of day and no time zone is ever involved.

export interface CivilDate {
  readonly year: number;
  readonly month: number;
  readonly day: number;
}

export interface DateRange {
  readonly start: string;
  readonly end: string;
}

export interface MonthPeriod {
  readonly key: string;
  readonly start: string;
  readonly end: string;
  readonly endExclusive: string;
}

export interface FiscalYear {
  readonly start: string;
  readonly end: string;
  readonly label: string;
}

export type PeriodKind = 'day' | 'week' | 'month' | 'quarter' | 'year';

export interface PeriodOptions {
  /** First month of the fiscal year (1 to 12); 1 or missing means the calendar year. */
  readonly fiscalYearStartMonth?: number | null;
}

export type DateErrorCode =
  | 'INVALID_ISO_DATE'
  | 'INVALID_DAY_COUNT'
  | 'INVALID_MONTH_COUNT'
  | 'INVALID_MONTH_KEY'
  | 'INVALID_FISCAL_START'
  | 'INVALID_RANGE'
  | 'INVALID_DUE_DAY';

export class InvalidDateError extends Error {
  readonly code: DateErrorCode;
  constructor(code: DateErrorCode) {
    super(code);
    this.name = 'InvalidDateError';
    this.code = code;
  }
}

export function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

export function daysInMonth(year: number, month: number): number {
  if (month === 2) return isLeapYear(year) ? 29 : 28;
  if (month === 4 || month === 6 || month === 9 || month === 11) return 30;
  return 31;
}

/** Parses an exact "YYYY-MM-DD" text of an existing date; null for anything else. */
export function parseIsoDate(text: string): CivilDate | null {
  if (typeof text !== 'string') return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return { year, month, day };
}

export function isIsoDate(value: unknown): value is string {
  return typeof value === 'string' && parseIsoDate(value) !== null;
}

export function assertIsoDate(value: unknown): asserts value is string {
  if (!isIsoDate(value)) throw new InvalidDateError('INVALID_ISO_DATE');
}

function requireDate(value: string): CivilDate {
  const parsed = parseIsoDate(value);
  if (!parsed) throw new InvalidDateError('INVALID_ISO_DATE');
  return parsed;
}

function pad(n: number, width: number): string {
  const sign = n < 0 ? '-' : '';
  return sign + String(Math.abs(n)).padStart(width, '0');
}

/** "YYYY-MM-DD" with zero padding; the parts are not checked. */
export function formatIsoDate(year: number, month: number, day: number): string {
  return `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}`;
}

function floorDiv(a: number, b: number): number {
  return Math.floor(a / b);
}

/** Days since 1970-01-01 (negative before). */
export function dayNumber(date: CivilDate): number {
  const y = date.month <= 2 ? date.year - 1 : date.year;
  const era = floorDiv(y, 400);
  const yoe = y - era * 400;
  const mp = (date.month + 9) % 12;
  const doy = Math.floor((153 * mp + 2) / 5) + date.day - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

/** The civil date of a day number; exact inverse of `dayNumber`. */
export function dateFromDayNumber(n: number): CivilDate {
  const z = n + 719468;
  const era = floorDiv(z, 146097);
  const doe = z - era * 146097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  const year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return { year, month, day };
}

function toText(date: CivilDate): string {
  return formatIsoDate(date.year, date.month, date.day);
}

export function addDays(date: string, count: number): string {
  if (!Number.isInteger(count)) throw new InvalidDateError('INVALID_DAY_COUNT');
  const parsed = requireDate(date);
  return toText(dateFromDayNumber(dayNumber(parsed) + count));
}

export function addMonths(date: string, count: number): string {
  if (!Number.isInteger(count)) throw new InvalidDateError('INVALID_MONTH_COUNT');
  const parsed = requireDate(date);
  const total = parsed.year * 12 + (parsed.month - 1) + count;
  const year = Math.floor(total / 12);
  const month = total - year * 12 + 1;
  const day = Math.min(parsed.day, daysInMonth(year, month));
  return formatIsoDate(year, month, day);
}

export function compareDates(a: string, b: string): -1 | 0 | 1 {
  requireDate(a);
  requireDate(b);
  return a < b ? -1 : a > b ? 1 : 0;
}

export function minDate(a: string, b: string): string {
  return compareDates(b, a) < 0 ? b : a;
}

export function maxDate(a: string, b: string): string {
  return compareDates(b, a) > 0 ? b : a;
}

/** Day number of b minus day number of a. */
export function daysBetween(a: string, b: string): number {
  const pa = requireDate(a);
  const pb = requireDate(b);
  return dayNumber(pb) - dayNumber(pa);
}

/** 1 for Monday to 7 for Sunday. */
export function isoWeekday(date: string): number {
  const n = dayNumber(requireDate(date));
  return (((n + 3) % 7) + 7) % 7 + 1;
}

export function monthKeyOf(date: string): string {
  requireDate(date);
  return date.slice(0, 7);
}

export function parseMonthKey(key: string): { year: number; month: number } {
  const m = typeof key === 'string' ? /^(\d{4})-(\d{2})$/.exec(key) : null;
  if (!m) throw new InvalidDateError('INVALID_MONTH_KEY');
  const year = Number(m[1]);
  const month = Number(m[2]);
  if (month < 1 || month > 12) throw new InvalidDateError('INVALID_MONTH_KEY');
  return { year, month };
}

export function formatMonthKey(year: number, month: number): string {
  return `${pad(year, 4)}-${pad(month, 2)}`;
}

export function monthPeriod(key: string): MonthPeriod {
  const { year, month } = parseMonthKey(key);
  const start = formatIsoDate(year, month, 1);
  return {
    key,
    start,
    end: formatIsoDate(year, month, daysInMonth(year, month)),
    endExclusive: addMonths(start, 1),
  };
}

export function addMonthsToKey(key: string, count: number): string {
  if (!Number.isInteger(count)) throw new InvalidDateError('INVALID_MONTH_COUNT');
  const { year, month } = parseMonthKey(key);
  const total = year * 12 + (month - 1) + count;
  const y = Math.floor(total / 12);
  return formatMonthKey(y, total - y * 12 + 1);
}

/** Every month key from first to last, both included; empty when first is after last. */
export function monthKeysBetween(first: string, last: string): string[] {
  const a = parseMonthKey(first);
  const b = parseMonthKey(last);
  const keys: string[] = [];
  for (let t = a.year * 12 + a.month - 1, end = b.year * 12 + b.month - 1; t <= end; t++) {
    const y = Math.floor(t / 12);
    keys.push(formatMonthKey(y, t - y * 12 + 1));
  }
  return keys;
}

export function fiscalYear(startMonth: number, date: string): FiscalYear {
  if (!Number.isInteger(startMonth) || startMonth < 1 || startMonth > 12) {
    throw new InvalidDateError('INVALID_FISCAL_START');
  }
  const parsed = requireDate(date);
  const startYear = parsed.month >= startMonth ? parsed.year : parsed.year - 1;
  const start = formatIsoDate(startYear, startMonth, 1);
  const end = addDays(addMonths(start, 12), -1);
  const label = startMonth === 1 ? String(startYear) : `${startYear}/${startYear + 1}`;
  return { start, end, label };
}

function fiscalStartOf(options?: PeriodOptions): number {
  const m = options?.fiscalYearStartMonth;
  return m === undefined || m === null ? 1 : m;
}

function quarterStart(parsed: CivilDate): string {
  const firstMonth = 3 * Math.floor((parsed.month - 1) / 3) + 1;
  return formatIsoDate(parsed.year, firstMonth, 1);
}

/** The day, week (Monday to Sunday), month, quarter or (fiscal) year that contains the date. */
export function periodContaining(
  kind: PeriodKind | string,
  date: string,
  options?: PeriodOptions,
): DateRange | null {
  const parsed = requireDate(date);
  switch (kind) {
    case 'day':
      return { start: date, end: date };
    case 'week': {
      const start = addDays(date, -(isoWeekday(date) - 1));
      return { start, end: addDays(start, 6) };
    }
    case 'month':
      return {
        start: formatIsoDate(parsed.year, parsed.month, 1),
        end: formatIsoDate(parsed.year, parsed.month, daysInMonth(parsed.year, parsed.month)),
      };
    case 'quarter': {
      const start = quarterStart(parsed);
      const last = addMonths(start, 2);
      const lp = requireDate(last);
      return { start, end: formatIsoDate(lp.year, lp.month, daysInMonth(lp.year, lp.month)) };
    }
    case 'year': {
      const m = fiscalStartOf(options);
      if (m !== 1) {
        const fy = fiscalYear(m, date);
        return { start: fy.start, end: fy.end };
      }
      return { start: formatIsoDate(parsed.year, 1, 1), end: formatIsoDate(parsed.year, 12, 31) };
    }
    default:
      return null;
  }
}

/** The anchor of the period count periods away from the date's period. */
export function shiftPeriodStart(
  kind: PeriodKind | string,
  date: string,
  count: number,
  options?: PeriodOptions,
): string | null {
  // A bad count is reported before a bad date, as in addDays and addMonths.
  if (!Number.isInteger(count)) {
    if (kind === 'day' || kind === 'week') throw new InvalidDateError('INVALID_DAY_COUNT');
    if (kind === 'month' || kind === 'quarter' || kind === 'year') {
      throw new InvalidDateError('INVALID_MONTH_COUNT');
    }
  }
  const parsed = requireDate(date);
  switch (kind) {
    case 'day':
      return addDays(date, count);
    case 'week':
      return addDays(date, 7 * count);
    case 'month':
      return addMonths(formatIsoDate(parsed.year, parsed.month, 1), count);
    case 'quarter':
      return addMonths(quarterStart(parsed), 3 * count);
    case 'year': {
      const range = periodContaining('year', date, options)!;
      return addMonths(range.start, 12 * count);
    }
    default:
      return null;
  }
}

export function makeRange(start: string, end: string): DateRange {
  requireDate(start);
  requireDate(end);
  if (start > end) throw new InvalidDateError('INVALID_RANGE');
  return { start, end };
}

/** Days from start to end, both included. */
export function rangeLengthDays(range: DateRange): number {
  return daysBetween(range.start, range.end) + 1;
}

/** The range moved by count times its own length. */
export function shiftRange(range: DateRange, count: number): DateRange {
  if (!Number.isInteger(count)) throw new InvalidDateError('INVALID_DAY_COUNT');
  const offset = rangeLengthDays(range) * count;
  return { start: addDays(range.start, offset), end: addDays(range.end, offset) };
}

export function isInRange(date: string, range: DateRange): boolean {
  return compareDates(range.start, date) <= 0 && compareDates(date, range.end) <= 0;
}

/** The due day in the month, or the month's last day when the month is shorter. */
export function dueDateInMonth(monthKey: string, dueDay: number): string {
  if (!Number.isInteger(dueDay) || dueDay < 1 || dueDay > 31) {
    throw new InvalidDateError('INVALID_DUE_DAY');
  }
  const { year, month } = parseMonthKey(monthKey);
  return formatIsoDate(year, month, Math.min(dueDay, daysInMonth(year, month)));
}

/** The order in which a date is typed and shown: day first in French, year first in English. */
export type DateOrder = 'dmy' | 'ymd';

export function dateOrderOf(language: string): DateOrder {
  return language === 'en' ? 'ymd' : 'dmy';
}

/** A "YYYY-MM-DD" date written in the given order: 07/03/2026 day first, 2026-03-07 year first. */
export function writeTypedDate(order: DateOrder, isoDate: string): string {
  const date = parseIsoDate(isoDate);
  if (!date) return '';
  if (order === 'ymd') return isoDate;
  return `${pad(date.day, 2)}/${pad(date.month, 2)}/${pad(date.year, 4)}`;
}

/**
 * Reads a date typed by a user: day, month and four-digit year in the given order, separated by
 * "/", ".", "-" or spaces, one or two digits for the day and the month. A text that starts with a
 * four-digit year is read year first whatever the order, since it cannot be anything else.
 * Answers the "YYYY-MM-DD" text of an existing date, '' for a blank text, null for anything else.
 */
export function readTypedDate(order: DateOrder, text: string): string | null {
  const typed = String(text ?? '').trim();
  if (typed === '') return '';
  const parts = typed.split(/\s*[/.\-\s]\s*/);
  if (parts.length !== 3 || !parts.every((part) => /^\d+$/.test(part))) return null;
  const yearFirst = parts[0]!.length === 4 || order === 'ymd';
  const [y, m, d] = yearFirst ? parts : [parts[2]!, parts[1]!, parts[0]!];
  if (y!.length !== 4 || m!.length > 2 || d!.length > 2) return null;
  const year = Number(y);
  const month = Number(m);
  const day = Number(d);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  return formatIsoDate(year, month, day);
}
