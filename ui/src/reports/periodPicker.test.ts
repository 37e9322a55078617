// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import {
  orderedRange,
  periodLabel,
  periodOf,
  rolledToToday,
  shifted,
  usePeriodPicker,
  withMode,
  type PeriodMode,
  type PeriodPickerState,
} from './periodPicker';

const state = (mode: PeriodMode, anchor: string, start = anchor, end = anchor): PeriodPickerState => ({
  mode,
  anchor,
  range: { start, end },
});

describe('periods', () => {
  it.each([
    ['day', '2024-05-06', 1, '2024-05-06', '2024-05-06'],
    ['month', '2024-02-10', 1, '2024-02-01', '2024-02-29'],
    ['quarter', '2024-11-30', 1, '2024-10-01', '2024-12-31'],
    ['quarter', '2025-01-01', 1, '2025-01-01', '2025-03-31'],
    ['year', '2024-05-06', 1, '2024-01-01', '2024-12-31'],
    ['year', '2025-03-15', 7, '2024-07-01', '2025-06-30'],
    ['year', '2025-07-01', 7, '2025-07-01', '2026-06-30'],
    ['year', '2024-02-29', 3, '2023-03-01', '2024-02-29'],
    // A start month out of range reads as the calendar year.
    ['year', '2024-05-06', 13, '2024-01-01', '2024-12-31'],
  ] as const)('%s of %s (fiscal start %i) is %s to %s', (mode, anchor, fiscal, start, end) => {
    expect(periodOf(state(mode, anchor), fiscal)).toEqual({ start, end });
  });

  it('is the range itself in the custom mode', () => {
    expect(periodOf(state('custom', '2024-05-30', '2024-05-10', '2024-05-19'), 1)).toEqual({
      start: '2024-05-10',
      end: '2024-05-19',
    });
  });
});

describe('labels', () => {
  it.each([
    ['fr', 'day', '2024-05-06', '2024-05-06', 1, 'Lundi 6 mai 2024'],
    ['en', 'day', '2024-05-06', '2024-05-06', 1, 'Monday 6 May 2024'],
    ['fr', 'month', '2024-05-01', '2024-05-31', 1, 'Mai 2024'],
    ['en', 'month', '2024-05-01', '2024-05-31', 1, 'May 2024'],
    ['fr', 'quarter', '2024-04-01', '2024-06-30', 1, 'T2 2024'],
    ['en', 'quarter', '2024-10-01', '2024-12-31', 1, 'Q4 2024'],
    ['fr', 'year', '2024-01-01', '2024-12-31', 1, '2024'],
    ['fr', 'year', '2024-07-01', '2025-06-30', 7, 'Exercice 2024/2025'],
    ['en', 'year', '2024-07-01', '2025-06-30', 7, 'Fiscal year 2024/2025'],
    ['fr', 'custom', '2024-05-10', '2024-05-19', 1, 'Du 10/05/2024 au 19/05/2024'],
    ['en', 'custom', '2024-05-10', '2024-05-19', 1, '2024-05-10 to 2024-05-19'],
  ] as const)('%s %s %s–%s (fiscal start %i): %s', (locale, mode, start, end, fiscal, label) => {
    expect(periodLabel(locale, mode, { start, end }, fiscal)).toBe(label);
  });
});

describe('shifting', () => {
  const today = '2025-12-31';
  it.each([
    ['day', '2024-03-01', -1, 1, '2024-02-29'],
    ['month', '2024-01-31', 1, 1, '2024-02-01'],
    ['month', '2024-03-31', -1, 1, '2024-02-01'],
    ['quarter', '2024-11-15', 1, 1, '2025-01-01'],
    ['quarter', '2025-02-20', -1, 1, '2024-10-01'],
    ['year', '2024-06-30', 1, 1, '2025-01-01'],
    ['year', '2025-03-15', 1, 7, '2025-07-01'],
    ['year', '2025-03-15', -1, 7, '2023-07-01'],
  ] as const)('%s from %s by %i (fiscal start %i) anchors on %s', (mode, anchor, count, fiscal, expected) => {
    expect(shifted(state(mode, anchor), count, today, fiscal).anchor).toBe(expected);
  });

  it.each([
    [-1, '2024-04-30', '2024-05-09'],
    [1, '2024-05-20', '2024-05-29'],
  ])('a 10-day range moves by its length (%i)', (count, start, end) => {
    const moved = shifted(state('custom', '2024-05-19', '2024-05-10', '2024-05-19'), count, today, 1);
    expect(moved.range).toEqual({ start, end });
  });

  it('never moves past today', () => {
    expect(shifted(state('day', '2024-05-14'), 1, '2024-05-15', 1).anchor).toBe('2024-05-15');
    expect(shifted(state('month', '2024-04-20'), 1, '2024-05-15', 1).anchor).toBe('2024-05-01');
    // A range whose next step would cross today stops at today.
    expect(shifted(state('custom', '', '2024-05-01', '2024-05-10'), 1, '2024-05-15', 1).range).toEqual({
      start: '2024-05-11',
      end: '2024-05-15',
    });
    // A period that reaches today has no next one.
    const current = state('custom', '', '2024-05-06', '2024-05-15');
    expect(shifted(current, 1, '2024-05-15', 1)).toBe(current);
  });
});

describe('ranges and modes', () => {
  it.each([
    ['2024-05-19', '2024-05-10', '2024-05-30', '2024-05-10', '2024-05-19'],
    ['2024-05-10', '2024-06-20', '2024-05-30', '2024-05-10', '2024-05-30'],
    // Both dates after today: the range cannot start after its end.
    ['2024-06-10', '2024-06-01', '2024-05-30', '2024-05-30', '2024-05-30'],
  ])('%s and %s with today %s give %s to %s', (a, b, today, start, end) => {
    expect(orderedRange(a, b, today)).toEqual({ start, end });
  });

  it('takes the current period, cut at today, when entering the custom mode', () => {
    const next = withMode(state('month', '2024-05-15'), 'custom', '2024-05-15', 1);
    expect(next.range).toEqual({ start: '2024-05-01', end: '2024-05-15' });
    expect(withMode(state('quarter', '2024-02-10'), 'custom', '2024-05-15', 1).range).toEqual({
      start: '2024-01-01',
      end: '2024-03-31',
    });
  });

  it('puts the anchor on the range end when leaving the custom mode', () => {
    const next = withMode(state('custom', '2024-01-01', '2024-03-05', '2024-04-02'), 'quarter', '2024-05-15', 1);
    expect(next).toMatchObject({ mode: 'quarter', anchor: '2024-04-02' });
  });
});

describe('the date changing at midnight', () => {
  it.each([
    ['an anchor and a range end on the old today follow', state('day', '2024-05-15', '2024-05-01', '2024-05-15'), '2024-05-16', '2024-05-16'],
    ['an earlier anchor stays', state('day', '2024-05-10', '2024-05-01', '2024-05-15'), '2024-05-10', '2024-05-16'],
    ['a range that ended earlier stays', state('custom', '2024-05-09', '2024-05-01', '2024-05-09'), '2024-05-09', '2024-05-09'],
  ])('%s', (_name, before, anchor, end) => {
    const after = rolledToToday(before, '2024-05-15', '2024-05-16');
    expect(after).toEqual({ mode: before.mode, anchor, range: { start: '2024-05-01', end } });
  });

  it('pulls back what would lie after a today that moved backwards', () => {
    const after = rolledToToday(state('custom', '2024-05-15', '2024-05-15', '2024-05-15'), '2024-05-15', '2024-05-14');
    expect(after).toEqual(state('custom', '2024-05-14', '2024-05-14', '2024-05-14'));
  });
});

describe('usePeriodPicker', () => {
  const render = (today: string, mode?: PeriodMode, fiscal?: number, initial?: string, locale = 'fr') =>
    renderHook((props: { today: string }) => usePeriodPicker(props.today, locale, mode, fiscal, initial), {
      initialProps: { today },
    });

  it.each([
    ['no initial anchor', undefined, '2024-05-15'],
    ['an earlier anchor', '2024-02-10', '2024-02-10'],
    ['a later anchor', '2024-06-10', '2024-05-15'],
    ['a date that does not read', '2024-02-30', '2024-05-15'],
  ])('starts in the month mode with %s', (_name, initial, anchor) => {
    const { result } = render('2024-05-15', undefined, undefined, initial);
    expect(result.current).toMatchObject({
      mode: 'month',
      anchor,
      range: { start: '2024-05-15', end: '2024-05-15' },
    });
  });

  it('in the current month has no next period and steps back a month at a time', () => {
    const { result } = render('2024-05-15');
    expect(result.current.period).toEqual({ start: '2024-05-01', end: '2024-05-31' });
    expect(result.current.label).toBe('Mai 2024');
    expect(result.current.hasNext).toBe(false);
    act(() => result.current.prev());
    expect(result.current).toMatchObject({ anchor: '2024-04-01', label: 'Avril 2024', hasNext: true });
    act(() => result.current.reset());
    expect(result.current.anchor).toBe('2024-05-15');
  });

  it('walks fiscal years that start in July', () => {
    const { result } = render('2025-12-01', 'year', 7, '2025-03-15');
    expect(result.current.period).toEqual({ start: '2024-07-01', end: '2025-06-30' });
    expect(result.current.label).toBe('Exercice 2024/2025');
    expect(result.current.fiscalYearStartMonth).toBe(7);
    act(() => result.current.next());
    expect(result.current).toMatchObject({ anchor: '2025-07-01', label: 'Exercice 2025/2026', hasNext: false });
  });

  it('switches from May to a custom range ending today, and keeps its length when reset', () => {
    const { result } = render('2024-05-15');
    act(() => result.current.setMode('custom'));
    expect(result.current.range).toEqual({ start: '2024-05-01', end: '2024-05-15' });
    expect(result.current.label).toBe('Du 01/05/2024 au 15/05/2024');
    act(() => result.current.setRange('2024-05-19', '2024-05-10'));
    expect(result.current.range).toEqual({ start: '2024-05-10', end: '2024-05-15' });
    act(() => result.current.setRange('2024-04-10', '2024-04-19'));
    act(() => result.current.prev());
    expect(result.current.range).toEqual({ start: '2024-03-31', end: '2024-04-09' });
    act(() => result.current.reset());
    expect(result.current.range).toEqual({ start: '2024-05-06', end: '2024-05-15' });
    expect(result.current.hasNext).toBe(false);
    act(() => result.current.setMode('day'));
    expect(result.current).toMatchObject({ mode: 'day', anchor: '2024-05-15' });
  });

  it('goes to a date no later than today and ignores what does not read', () => {
    const { result } = render('2024-05-15', 'day', 1, undefined, 'en');
    act(() => result.current.goTo('2024-05-06'));
    expect(result.current.label).toBe('Monday 6 May 2024');
    act(() => result.current.goTo(''));
    act(() => result.current.setRange('', '2024-05-01'));
    expect(result.current.anchor).toBe('2024-05-06');
    expect(result.current.range).toEqual({ start: '2024-05-15', end: '2024-05-15' });
    act(() => result.current.goTo('2024-06-01'));
    expect(result.current).toMatchObject({ anchor: '2024-05-15', hasNext: false });
  });

  it('follows the date when it changes at midnight', () => {
    const { result, rerender } = render('2024-05-31', 'day');
    expect(result.current.hasNext).toBe(false);
    rerender({ today: '2024-06-01' });
    expect(result.current).toMatchObject({ anchor: '2024-06-01', hasNext: false, label: 'Samedi 1 juin 2024' });
    act(() => result.current.setMode('month'));
    act(() => result.current.prev());
    expect(result.current.anchor).toBe('2024-05-01');
    rerender({ today: '2024-06-02' });
    expect(result.current).toMatchObject({ anchor: '2024-05-01', hasNext: true });
  });
});
