// The filter shared by the payments and expenses lists: a date range (the current month up to
// today by default), a property, the row limit with its warning, the row count, and a single
// operation opened from another screen.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { filterByOwner } from '../controls/display';
import { formatNumber, pluralKey } from '../lib/i18n';
import type { Property } from '../lib/wire/properties';

/** The `limit` the payments and expenses screens send with their list commands. */
export const listRowLimit = 2000;

export interface ListRange {
  from: string;
  to: string;
  propertyId: string;
}

export type ListScreen = 'payments' | 'expenses';

/** The range a list opens on: the first day of today's month to today, every property. */
export function initialRange(today: string): ListRange {
  return { from: `${today.slice(0, 8)}01`, to: today, propertyId: '' };
}

/** The list command's filter: bounds and property only when set, the owner when one is chosen. */
export function rangeFilter(range: ListRange, ownerId: string) {
  return {
    ...(range.from ? { from: range.from } : {}),
    ...(range.to ? { to: range.to } : {}),
    ...(range.propertyId ? { propertyId: range.propertyId } : {}),
    ...(ownerId ? { ownerId } : {}),
    limit: listRowLimit,
  };
}

/** The id of the operation a focus request opens on this screen, with its date. */
function focusedOperation(focus: unknown, screen: ListScreen): { id: string; date: string } | null {
  if (!focus || typeof focus !== 'object') return null;
  const request = focus as { [key: string]: unknown };
  const id = request[screen === 'payments' ? 'paymentId' : 'expenseId'] ?? request.id;
  const date = request.date;
  if (typeof id !== 'string' || !id || typeof date !== 'string' || !date) return null;
  return { id, date };
}

export interface ListRangeState {
  range: ListRange;
  setRange: (range: ListRange) => void;
  highlighted: string | null;
  clearHighlight: () => void;
}

/** The range and the highlighted operation of one list screen. */
export function useListRangeState(screen: ListScreen): ListRangeState {
  const app = useApp();
  const { today, ownerFilter, focus, clearFocus } = app;
  const [range, setRange] = useState<ListRange>(() => initialRange(today));
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const owner = useRef(ownerFilter);

  // Another owner: a chosen property may not be one of theirs; the dates stay.
  useEffect(() => {
    if (owner.current === ownerFilter) return;
    owner.current = ownerFilter;
    setRange((current) => (current.propertyId ? { ...current, propertyId: '' } : current));
  }, [ownerFilter]);

  useEffect(() => {
    const operation = focusedOperation(focus, screen);
    if (!operation) return;
    setRange({ from: operation.date, to: operation.date, propertyId: '' });
    setHighlighted(operation.id);
    clearFocus();
  }, [focus, screen, clearFocus]);

  const clearHighlight = useCallback(() => {
    setHighlighted(null);
    setRange(initialRange(today));
  }, [today]);

  return { range, setRange, highlighted, clearHighlight };
}

/** Scrolls the highlighted row ("row-" and its id) to the middle of the view once it is listed. */
export function useScrollToRow(highlighted: string | null, rowsLoaded: number) {
  useEffect(() => {
    if (!highlighted) return;
    const row = document.getElementById(`row-${highlighted}`);
    if (row && typeof row.scrollIntoView === 'function') row.scrollIntoView({ block: 'center' });
  }, [highlighted, rowsLoaded]);
}

export interface ListFilterBarProps {
  range: ListRange;
  onChange: (range: ListRange) => void;
  properties: readonly Property[];
  hint?: string;
}

export function ListFilterBar({ range, onChange, properties, hint }: ListFilterBarProps) {
  const { t, today, ownerFilter } = useApp();
  const choices = filterByOwner(properties, ownerFilter || null).sort((a, b) => a.name.localeCompare(b.name));
  const set = (patch: Partial<ListRange>) => onChange({ ...range, ...patch });
  return (
    <div className="list-filter-bar" role="group" aria-label={t('list.filter')}>
      <label className="field inline">
        <span>{t('list.from')}</span>
        <DateInput value={range.from} onValue={(from) => set({ from })} max={range.to || today} placeholder={t('list.anyDate')} />
      </label>
      <label className="field inline">
        <span>{t('list.to')}</span>
        <DateInput value={range.to} onValue={(to) => set({ to })} min={range.from || undefined} max={today} placeholder={t('list.anyDate')} />
      </label>
      <label className="field inline">
        <span>{t('common.property')}</span>
        <select value={range.propertyId} onChange={(e) => set({ propertyId: e.target.value })}>
          <option value="">{t('list.allProperties')}</option>
          {choices.map((p) => (
            <option key={p.id} value={p.id}>{p.name}</option>
          ))}
        </select>
      </label>
      {hint && <span className="muted list-filter-hint">{hint}</span>}
    </div>
  );
}

export interface ListCountBarProps {
  rows: number | null;
  limit: number;
  highlighted: string | null;
  onShowAll: () => void;
}

/** The notices above a list: the operation opened from elsewhere, the limit reached, the count. Nothing while loading (rows null). */
export function ListCountBar({ rows, limit, highlighted, onShowAll }: ListCountBarProps) {
  const { t, locale } = useApp();
  if (rows === null) return null;
  const number = (value: number) => formatNumber(locale, value, 0);
  return (
    <div className="list-count-bar">
      {highlighted && (
        <div className="banner info" role="status">
          <span>{t('list.focused')}</span>{' '}
          <button type="button" className="btn small" onClick={onShowAll}>{t('list.showAll')}</button>
        </div>
      )}
      {rows >= limit && (
        <div className="banner warn" role="alert">{t('list.truncated', { count: number(limit) })}</div>
      )}
      <span className="muted list-count">{t(pluralKey('list.count', rows), { count: number(rows) })}</span>
    </div>
  );
}
