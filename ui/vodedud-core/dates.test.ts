import { describe, expect, it } from 'vitest';
import {
  addDays,
  addMonths,
  addMonthsToKey,
  compareDates,
  dateFromDayNumber,
  dayNumber,
  daysBetween,
  daysInMonth,
  dueDateInMonth,
  fiscalYear,
  formatIsoDate,
  InvalidDateError,
  isInRange,
  isIsoDate,
  isLeapYear,
  isoWeekday,
  makeRange,
  maxDate,
  minDate,
  monthKeyOf,
  monthKeysBetween,
  monthPeriod,
  parseIsoDate,
  parseMonthKey,
  readTypedDate,
  writeTypedDate,
  dateOrderOf,
  periodContaining,
  rangeLengthDays,
  shiftPeriodStart,
  shiftRange,
} from './dates';

function codeOf(action: () => unknown): string {
  try {
    action();
  } catch (err) {
    expect(err).toBeInstanceOf(InvalidDateError);
    expect((err as Error).name).toBe('InvalidDateError');
    return (err as Error).message;
  }
  return 'no error';
}

describe('parseIsoDate', () => {
  it('reads an existing date', () => {
    expect(parseIsoDate('2024-02-29')).toEqual({ year: 2024, month: 2, day: 29 });
    expect(parseIsoDate('0001-01-01')).toEqual({ year: 1, month: 1, day: 1 });
  });
  it.each(['2023-02-29', '2024-2-29', ' 2024-02-29', '2024-02-29 ', '2024-02-29T00:00', '2024-13-01', '2024-00-10', '2024-04-31', '', '20240229', '１２３４-01-01'])(
    '%j is not a date',
    (text) => {
      expect(parseIsoDate(text)).toBeNull();
      expect(isIsoDate(text)).toBe(false);
    },
  );
  it('never throws on other values', () => {
    expect(parseIsoDate(42 as unknown as string)).toBeNull();
    expect(isIsoDate(null)).toBe(false);
  });
});

describe('calendar basics', () => {
  it.each([
    [2024, true], [2023, false], [1900, false], [2000, true], [2100, false],
  ])('leap year %i: %s', (y, leap) => {
    expect(isLeapYear(y)).toBe(leap);
  });
  it.each([
    [2024, 2, 29], [2023, 2, 28], [1900, 2, 28], [2000, 2, 29], [2025, 4, 30], [2025, 12, 31],
  ])('daysInMonth(%i, %i) = %i', (y, m, d) => {
    expect(daysInMonth(y, m)).toBe(d);
  });
  it('pads formatted dates', () => {
    expect(formatIsoDate(987, 3, 7)).toBe('0987-03-07');
  });
});

describe('day numbers', () => {
  it.each([
    ['1970-01-01', 0, 4],
    ['1969-12-31', -1, 3],
    ['2000-03-01', 11017, 3],
    ['2026-01-04', 20457, 7],
    ['0001-01-01', -719162, 1],
    ['9999-12-31', 2932896, 5],
  ])('%s is day %i, weekday %i', (date, n, weekday) => {
    expect(dayNumber(parseIsoDate(date)!)).toBe(n);
    expect(formatIsoDate(...(Object.values(dateFromDayNumber(n)) as [number, number, number]))).toBe(date);
    expect(isoWeekday(date)).toBe(weekday);
  });
  it('round-trips every day over four centuries', () => {
    const start = dayNumber({ year: 1899, month: 12, day: 25 });
    const wrong: number[] = [];
    for (let n = start; n < start + 146097 + 10; n++) {
      if (dayNumber(dateFromDayNumber(n)) !== n) wrong.push(n);
    }
    expect(wrong).toEqual([]);
  });
});

describe('addDays and addMonths', () => {
  it.each([
    ['2024-12-31', 1, '2025-01-01'],
    ['2024-03-01', -1, '2024-02-29'],
    ['2023-03-01', -1, '2023-02-28'],
    ['2024-01-01', 366, '2025-01-01'],
  ])('addDays(%s, %i) = %s', (d, n, r) => {
    expect(addDays(d, n)).toBe(r);
  });
  it('checks the count before the date', () => {
    expect(codeOf(() => addDays('2024-12-31', 1.5))).toBe('INVALID_DAY_COUNT');
    expect(codeOf(() => addDays('not a date', 1.5))).toBe('INVALID_DAY_COUNT');
    expect(codeOf(() => addDays('2024-02-30', 1))).toBe('INVALID_ISO_DATE');
    expect(codeOf(() => addMonths('bad', 0.5))).toBe('INVALID_MONTH_COUNT');
  });
  it.each([
    ['2024-01-31', 1, '2024-02-29'],
    ['2024-01-31', 13, '2025-02-28'],
    ['2024-01-31', -1, '2023-12-31'],
    ['2024-02-29', 12, '2025-02-28'],
    ['2024-02-29', 48, '2028-02-29'],
    ['2025-03-31', -1, '2025-02-28'],
    ['2025-05-31', 1, '2025-06-30'],
    ['2025-01-15', -13, '2023-12-15'],
    ['2025-01-15', 0, '2025-01-15'],
  ])('addMonths(%s, %i) = %s', (d, n, r) => {
    expect(addMonths(d, n)).toBe(r);
  });
  it('does not keep the clamping', () => {
    expect(addMonths(addMonths('2025-01-31', 1), 1)).toBe('2025-03-28');
    expect(addMonths('2025-01-31', 2)).toBe('2025-03-31');
  });
});

describe('comparisons', () => {
  it('compares, picks and counts', () => {
    expect(compareDates('2025-01-01', '2025-01-02')).toBe(-1);
    expect(compareDates('2025-01-02', '2025-01-02')).toBe(0);
    expect(compareDates('2026-01-01', '2025-12-31')).toBe(1);
    expect(minDate('2025-01-01', '2024-12-31')).toBe('2024-12-31');
    expect(maxDate('2025-01-01', '2024-12-31')).toBe('2025-01-01');
    expect(daysBetween('2024-02-28', '2024-03-01')).toBe(2);
    expect(daysBetween('2024-03-01', '2024-02-28')).toBe(-2);
    expect(codeOf(() => compareDates('2025-1-1', '2025-01-01'))).toBe('INVALID_ISO_DATE');
  });
});

describe('month keys', () => {
  it('reads and writes keys', () => {
    expect(monthKeyOf('2026-02-14')).toBe('2026-02');
    expect(parseMonthKey('2026-02')).toEqual({ year: 2026, month: 2 });
    expect(addMonthsToKey('2025-11', 3)).toBe('2026-02');
    expect(addMonthsToKey('2025-01', -1)).toBe('2024-12');
  });
  it.each(['2026-13', '2026-00', '2026-2', '26-02', '2026-02-01', ''])('%j is not a month key', (key) => {
    expect(codeOf(() => parseMonthKey(key))).toBe('INVALID_MONTH_KEY');
  });
  it('gives month periods', () => {
    expect(monthPeriod('2024-02')).toEqual({
      key: '2024-02', start: '2024-02-01', end: '2024-02-29', endExclusive: '2024-03-01',
    });
    expect(monthPeriod('2025-12').endExclusive).toBe('2026-01-01');
  });
  it('lists the months between two keys', () => {
    expect(monthKeysBetween('2025-11', '2026-02')).toEqual(['2025-11', '2025-12', '2026-01', '2026-02']);
    expect(monthKeysBetween('2026-02', '2025-11')).toEqual([]);
    expect(monthKeysBetween('2026-02', '2026-02')).toEqual(['2026-02']);
  });
  it.each([
    ['2026-02', 31, '2026-02-28'],
    ['2024-02', 30, '2024-02-29'],
    ['2026-04', 31, '2026-04-30'],
    ['2026-01', 5, '2026-01-05'],
  ])('dueDateInMonth(%s, %i) = %s', (key, day, date) => {
    expect(dueDateInMonth(key, day)).toBe(date);
  });
  it('refuses bad due days and keys', () => {
    expect(codeOf(() => dueDateInMonth('2026-02', 0))).toBe('INVALID_DUE_DAY');
    expect(codeOf(() => dueDateInMonth('2026-02', 32))).toBe('INVALID_DUE_DAY');
    expect(codeOf(() => dueDateInMonth('2026-02', 1.5))).toBe('INVALID_DUE_DAY');
    expect(codeOf(() => dueDateInMonth('2026-2', 5))).toBe('INVALID_MONTH_KEY');
  });
});

describe('periods', () => {
  it.each([
    ['day', '2026-03-15', undefined, '2026-03-15', '2026-03-15'],
    ['week', '2026-01-04', undefined, '2025-12-29', '2026-01-04'],
    ['week', '2025-12-29', undefined, '2025-12-29', '2026-01-04'],
    ['month', '2024-02-10', undefined, '2024-02-01', '2024-02-29'],
    ['quarter', '2026-05-20', undefined, '2026-04-01', '2026-06-30'],
    ['quarter', '2026-12-31', undefined, '2026-10-01', '2026-12-31'],
    ['quarter', '2024-01-01', undefined, '2024-01-01', '2024-03-31'],
    ['year', '2026-03-15', undefined, '2026-01-01', '2026-12-31'],
    ['year', '2026-03-15', 1, '2026-01-01', '2026-12-31'],
    ['year', '2026-03-15', 7, '2025-07-01', '2026-06-30'],
  ] as const)('%s containing %s (fiscal start %s)', (kind, date, start, from, to) => {
    const options = start === undefined ? undefined : { fiscalYearStartMonth: start };
    expect(periodContaining(kind, date, options)).toEqual({ start: from, end: to });
  });
  it.each([
    ['day', 1.5, 'INVALID_DAY_COUNT'],
    ['week', 0.5, 'INVALID_DAY_COUNT'],
    ['month', 1.5, 'INVALID_MONTH_COUNT'],
    ['quarter', Number.NaN, 'INVALID_MONTH_COUNT'],
    ['year', 0.25, 'INVALID_MONTH_COUNT'],
    ['month', 1, 'INVALID_ISO_DATE'],
  ] as const)('shiftPeriodStart(%s) of a bad date by %s throws %s (count first)', (kind, n, code) => {
    expect(codeOf(() => shiftPeriodStart(kind, '2026-02-30', n))).toBe(code);
  });
  it('gives no range for another kind', () => {
    expect(periodContaining('decade', '2026-03-15')).toBeNull();
    expect(shiftPeriodStart('decade', '2026-03-15', 1)).toBeNull();
  });
  it.each([
    [7, '2026-03-15', '2025-07-01', '2026-06-30', '2025/2026'],
    [7, '2026-07-01', '2026-07-01', '2027-06-30', '2026/2027'],
    [7, '2026-06-30', '2025-07-01', '2026-06-30', '2025/2026'],
    [1, '2025-05-05', '2025-01-01', '2025-12-31', '2025'],
    [3, '2024-02-29', '2023-03-01', '2024-02-29', '2023/2024'],
    [12, '2025-12-01', '2025-12-01', '2026-11-30', '2025/2026'],
  ])('fiscal year starting in %i of %s', (m, date, start, end, label) => {
    expect(fiscalYear(m, date)).toEqual({ start, end, label });
  });
  it('refuses a bad fiscal start before a bad date', () => {
    expect(codeOf(() => fiscalYear(0, 'x'))).toBe('INVALID_FISCAL_START');
    expect(codeOf(() => fiscalYear(13, '2025-01-01'))).toBe('INVALID_FISCAL_START');
    expect(codeOf(() => fiscalYear(6.5, '2025-01-01'))).toBe('INVALID_FISCAL_START');
    expect(codeOf(() => periodContaining('year', '2025-01-01', { fiscalYearStartMonth: 13 }))).toBe('INVALID_FISCAL_START');
  });
  it.each([
    ['day', '2026-03-15', -20, undefined, '2026-02-23'],
    ['week', '2026-03-15', 1, undefined, '2026-03-22'],
    ['month', '2026-01-31', 1, undefined, '2026-02-01'],
    ['month', '2026-03-15', -3, undefined, '2025-12-01'],
    ['quarter', '2026-05-20', 1, undefined, '2026-07-01'],
    ['quarter', '2026-02-20', -1, undefined, '2025-10-01'],
    ['year', '2026-03-15', 1, undefined, '2027-01-01'],
    ['year', '2026-03-15', -1, 7, '2024-07-01'],
  ] as const)('shiftPeriodStart(%s, %s, %i, fiscal %s) = %s', (kind, date, n, start, result) => {
    const options = start === undefined ? undefined : { fiscalYearStartMonth: start };
    expect(shiftPeriodStart(kind, date, n, options)).toBe(result);
  });
});

describe('ranges', () => {
  it('makes, measures, shifts and tests ranges', () => {
    expect(codeOf(() => makeRange('2026-02-01', '2026-01-31'))).toBe('INVALID_RANGE');
    const oneDay = makeRange('2026-01-31', '2026-01-31');
    expect(rangeLengthDays(oneDay)).toBe(1);
    expect(shiftRange(makeRange('2026-01-01', '2026-01-31'), -1)).toEqual({ start: '2025-12-01', end: '2025-12-31' });
    expect(shiftRange(makeRange('2026-01-01', '2026-01-07'), 2)).toEqual({ start: '2026-01-15', end: '2026-01-21' });
    expect(isInRange('2026-01-31', makeRange('2026-01-01', '2026-01-31'))).toBe(true);
    expect(isInRange('2026-02-01', makeRange('2026-01-01', '2026-01-31'))).toBe(false);
    expect(codeOf(() => makeRange('2026-01-01', '2026-02-30'))).toBe('INVALID_ISO_DATE');
  });
});

describe('typed dates', () => {
  it.each([
    ['dmy', '05/12/2026', '2026-12-05'],
    ['dmy', '5/3/2026', '2026-03-05'],
    ['dmy', ' 05.12.2026 ', '2026-12-05'],
    ['dmy', '05-12-2026', '2026-12-05'],
    ['dmy', '29/02/2028', '2028-02-29'],
    ['dmy', '29/02/2026', null],
    ['dmy', '12/31/2026', null],
    ['dmy', '05/12/26', null],
    ['dmy', '05/12', null],
    ['dmy', '2026-12-05', '2026-12-05'],
    ['ymd', '2026-12-05', '2026-12-05'],
    ['ymd', '2026/3/5', '2026-03-05'],
    ['ymd', '05/12/2026', null],
    ['ymd', '2026-13-01', null],
    ['dmy', '', ''],
    ['ymd', '   ', ''],
    ['dmy', '05/12/2026x', null],
  ] as const)('%s reads %j as %j', (order, text, expected) => {
    expect(readTypedDate(order, text)).toBe(expected);
  });

  it('writes a date in the order it is read back', () => {
    expect(writeTypedDate('dmy', '2026-03-07')).toBe('07/03/2026');
    expect(writeTypedDate('ymd', '2026-03-07')).toBe('2026-03-07');
    expect(writeTypedDate('dmy', 'nope')).toBe('');
    expect(dateOrderOf('fr')).toBe('dmy');
    expect(dateOrderOf('en')).toBe('ymd');
  });
});
