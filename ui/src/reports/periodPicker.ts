// The period chosen on every screen that shows figures for a period: a mode
// with an anchor date inside the period, or a free range. The anchor and the
// end of a range never lie after today, although the current month, quarter
// or year still ends on its last day.

import { useState } from 'react';
import {
  addDays,
  fiscalYear,
  isIsoDate,
  minDate,
  parseIsoDate,
  periodContaining,
  rangeLengthDays,
  shiftPeriodStart,
  shiftRange,
  type DateRange,
} from '../../vodedud-core/dates';
import { asLocale } from '../lib/types';
import { formatDate, translate, type Language } from '../lib/i18n';

export type PeriodMode = 'day' | 'month' | 'quarter' | 'year' | 'custom';

export const PERIOD_MODES: readonly PeriodMode[] = ['day', 'month', 'quarter', 'year', 'custom'];

/** What the picker keeps; the period and its label are derived from it. */
export interface PeriodPickerState {
  readonly mode: PeriodMode;
  readonly anchor: string;
  readonly range: DateRange;
}

/** A month 1 to 12; anything else means the calendar year. */
export function normalizeFiscalStart(month: number | null | undefined): number {
  return typeof month === 'number' && Number.isInteger(month) && month >= 1 && month <= 12 ? month : 1;
}

/** The period of a state: the range in the custom mode, else the day, month, quarter or (fiscal) year of the anchor. */
export function periodOf(state: PeriodPickerState, fiscalYearStartMonth: number): DateRange {
  if (state.mode === 'custom') return { start: state.range.start, end: state.range.end };
  return periodContaining(state.mode, state.anchor, {
    fiscalYearStartMonth: normalizeFiscalStart(fiscalYearStartMonth),
  })!;
}

/** A range with its dates in order and its end (and so its start) no later than today. */
export function orderedRange(a: string, b: string, today: string): DateRange {
  const [start, end] = a <= b ? [a, b] : [b, a];
  return { start: minDate(start, today), end: minDate(end, today) };
}

export function initialPickerState(
  today: string,
  defaultMode: PeriodMode = 'month',
  initialAnchor?: string | null,
): PeriodPickerState {
  const anchor = initialAnchor && isIsoDate(initialAnchor) && initialAnchor < today ? initialAnchor : today;
  return { mode: defaultMode, anchor, range: { start: today, end: today } };
}

/**
 * Changes the mode. Entering the custom mode takes the current period as the
 * range (its end cut to today); leaving it puts the anchor on the range's end.
 */
export function withMode(
  state: PeriodPickerState,
  mode: PeriodMode,
  today: string,
  fiscalYearStartMonth: number,
): PeriodPickerState {
  if (mode === state.mode) return state;
  if (mode === 'custom') {
    const period = periodOf(state, fiscalYearStartMonth);
    return { ...state, mode, range: orderedRange(period.start, period.end, today) };
  }
  if (state.mode === 'custom') return { ...state, mode, anchor: state.range.end };
  return { ...state, mode };
}

/**
 * Moves one period back (count -1) or forward (count 1). A range moves by its
 * own length in days; an anchor goes to the first day of the neighbouring
 * period (so 31 January steps to 1 February). Nothing ever moves past today,
 * and a period that reaches today has no next one.
 */
export function shifted(
  state: PeriodPickerState,
  count: number,
  today: string,
  fiscalYearStartMonth: number,
): PeriodPickerState {
  if (count > 0 && periodOf(state, fiscalYearStartMonth).end >= today) return state;
  if (state.mode === 'custom') {
    const moved = shiftRange(state.range, count);
    return { ...state, range: orderedRange(moved.start, moved.end, today) };
  }
  const anchor = shiftPeriodStart(state.mode, state.anchor, count, {
    fiscalYearStartMonth: normalizeFiscalStart(fiscalYearStartMonth),
  })!;
  return { ...state, anchor: minDate(anchor, today) };
}

/** Back to today: the anchor on today, or a range of the same length ending today. */
export function resetToToday(state: PeriodPickerState, today: string): PeriodPickerState {
  if (state.mode === 'custom') {
    const length = rangeLengthDays(state.range);
    return { ...state, range: { start: addDays(today, -(length - 1)), end: today } };
  }
  return { ...state, anchor: today };
}

/**
 * The state after the date changed (at midnight): what sat on the old today
 * moves to the new one, and nothing is left after the new today.
 */
export function rolledToToday(state: PeriodPickerState, previousToday: string, today: string): PeriodPickerState {
  const follow = (date: string) => (date === previousToday || date > today ? today : date);
  const anchor = follow(state.anchor);
  const end = follow(state.range.end);
  const start = minDate(state.range.start, end);
  if (anchor === state.anchor && end === state.range.end && start === state.range.start) return state;
  return { ...state, anchor, range: { start, end } };
}

const dateTimeFormats = new Map<string, Intl.DateTimeFormat>();

function dateTimeFormat(language: Language, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = language + JSON.stringify(options);
  let format = dateTimeFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(language === 'en' ? 'en-GB' : 'fr-FR', { ...options, timeZone: 'UTC' });
    dateTimeFormats.set(key, format);
  }
  return format;
}

function utcDate(isoDate: string): Date {
  const parsed = parseIsoDate(isoDate)!;
  const date = new Date(0);
  date.setUTCFullYear(parsed.year, parsed.month - 1, parsed.day);
  return date;
}

/** The calendar parts of a date, joined by blanks in the given order (no punctuation between them). */
function calendarText(language: Language, isoDate: string, options: Intl.DateTimeFormatOptions): string {
  const parts = dateTimeFormat(language, options).formatToParts(utcDate(isoDate));
  return parts
    .filter((part) => part.type !== 'literal')
    .map((part) => part.value)
    .join(' ');
}

function capitalized(text: string): string {
  return text.charAt(0).toLocaleUpperCase() + text.slice(1);
}

/** The label of a period in the language, first letter in upper case. */
export function periodLabel(
  locale: Language | string,
  mode: PeriodMode,
  period: DateRange,
  fiscalYearStartMonth: number,
): string {
  const language: Language = asLocale(locale);
  let text: string;
  switch (mode) {
    case 'day':
      text = calendarText(language, period.start, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
      break;
    case 'month':
      text = calendarText(language, period.start, { month: 'long', year: 'numeric' });
      break;
    case 'quarter': {
      const { year, month } = parseIsoDate(period.start)!;
      text = translate(language, 'period.quarterLabel', { quarter: Math.floor((month - 1) / 3) + 1, year });
      break;
    }
    case 'year': {
      const start = normalizeFiscalStart(fiscalYearStartMonth);
      const fiscal = fiscalYear(start, period.start);
      text = start === 1 ? fiscal.label : translate(language, 'period.fiscalYearLabel', { label: fiscal.label });
      break;
    }
    case 'custom':
      text = translate(language, 'period.rangeLabel', {
        start: formatDate(language, period.start),
        end: formatDate(language, period.end),
      });
      break;
  }
  return capitalized(text);
}

export interface PeriodPicker {
  readonly mode: PeriodMode;
  readonly setMode: (mode: PeriodMode) => void;
  readonly anchor: string;
  readonly range: DateRange;
  /** Start and end, both included. */
  readonly period: DateRange;
  readonly setRange: (a: string, b: string) => void;
  readonly goTo: (date: string) => void;
  readonly label: string;
  readonly prev: () => void;
  readonly next: () => void;
  readonly reset: () => void;
  /** True while the period ends before today. */
  readonly hasNext: boolean;
  /** The today and the fiscal year start the picker works with (the bar needs them). */
  readonly today: string;
  readonly fiscalYearStartMonth: number;
}

interface HeldState extends PeriodPickerState {
  readonly today: string;
}

/**
 * The picker state of a screen. Defaults: the month mode, the initial anchor
 * when it is before today, else today; a custom range of today alone.
 * Invalid dates given to `setRange` or `goTo` are ignored.
 */
export function usePeriodPicker(
  today: string,
  locale: Language | string,
  defaultMode: PeriodMode = 'month',
  fiscalYearStartMonth: number = 1,
  initialAnchor?: string | null,
): PeriodPicker {
  const fiscalStart = normalizeFiscalStart(fiscalYearStartMonth);
  const [held, setHeld] = useState<HeldState>(() => ({
    ...initialPickerState(today, defaultMode, initialAnchor),
    today,
  }));

  // The date changed while the screen was open: adjust during this render so
  // that no render ever shows a period computed against the old today.
  let current = held;
  if (held.today !== today) {
    current = { ...rolledToToday(held, held.today, today), today };
    setHeld(current);
  }

  const update = (change: (state: PeriodPickerState, today: string) => PeriodPickerState) =>
    setHeld((state) => ({ ...change(state, state.today), today: state.today }));

  const period = periodOf(current, fiscalStart);
  return {
    mode: current.mode,
    anchor: current.anchor,
    range: current.range,
    period,
    label: periodLabel(locale, current.mode, period, fiscalStart),
    hasNext: period.end < today,
    today,
    fiscalYearStartMonth: fiscalStart,
    setMode: (mode) => update((state, t) => withMode(state, mode, t, fiscalStart)),
    setRange: (a, b) => {
      if (!isIsoDate(a) || !isIsoDate(b)) return;
      update((state, t) => ({ ...state, range: orderedRange(a, b, t) }));
    },
    goTo: (date) => {
      if (!isIsoDate(date)) return;
      update((state, t) => ({ ...state, anchor: minDate(date, t) }));
    },
    prev: () => update((state, t) => shifted(state, -1, t, fiscalStart)),
    next: () => update((state, t) => shifted(state, 1, t, fiscalStart)),
    reset: () => update((state, t) => resetToToday(state, t)),
  };
}
