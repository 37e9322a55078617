import { useEffect, useLayoutEffect, useRef, useState, type InputHTMLAttributes, type KeyboardEvent, type RefObject } from 'react';
import {
  addDays,
  addMonths,
  compareDates,
  dateOrderOf,
  daysInMonth,
  formatIsoDate,
  isoWeekday,
  parseIsoDate,
  readTypedDate,
  writeTypedDate,
} from '../../vodedud-core/dates';
import { useLanguage, useOptionalApp } from './context';
import { Icon } from './icons';
import { controlText } from './texts';

export type DateInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type' | 'placeholder' | 'min' | 'max'> & {
  value: string;
  onValue: (value: string) => void;
  placeholder?: string;
  min?: string;
  max?: string;
};

/** The format hint of an empty field, in the order the field reads. */
const FORMAT_HINT = { fr: 'jj/mm/aaaa', en: 'yyyy-mm-dd' } as const;

function systemToday(): string {
  const now = new Date();
  return formatIsoDate(now.getFullYear(), now.getMonth() + 1, now.getDate());
}

function withinBounds(date: string, min?: string, max?: string): boolean {
  if (min && parseIsoDate(min) && compareDates(date, min) < 0) return false;
  if (max && parseIsoDate(max) && compareDates(date, max) > 0) return false;
  return true;
}

function clampToBounds(date: string, min?: string, max?: string): string {
  if (min && parseIsoDate(min) && compareDates(date, min) < 0) return min;
  if (max && parseIsoDate(max) && compareDates(date, max) > 0) return max;
  return date;
}

/**
 * The date field of every screen. It shows and reads dates in the organization's order
 * (dd/mm/yyyy in French, yyyy-mm-dd in English), never in the order of the system or the
 * browser, and offers a calendar in the same language. A change calls `onValue` with the
 * "YYYY-MM-DD" text of the date typed, or an empty text while the field is blank or does not
 * hold a whole, existing date. `min` and `max` bound the calendar's days; a typed date outside
 * them is marked invalid.
 */
export function DateInput({ value, onValue, placeholder, min, max, id, disabled, className, onBlur, onKeyDown, ...rest }: DateInputProps) {
  const language = useLanguage();
  const app = useOptionalApp();
  const order = dateOrderOf(language);
  const current = value ?? '';
  const [text, setText] = useState(() => writeTypedDate(order, current));
  const [seen, setSeen] = useState({ value: current, order });
  const [open, setOpen] = useState(false);
  const wrapRef = useRef<HTMLSpanElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const toggleRef = useRef<HTMLButtonElement>(null);

  // A value set from outside (a reset, today's date, a draft brought back) or a change of
  // language rewrites the text; the value the field itself reported leaves the text as typed.
  if (seen.value !== current || seen.order !== order) {
    setSeen({ value: current, order });
    const typed = readTypedDate(order, text);
    if (seen.order !== order || (typed ?? '') !== current) setText(writeTypedDate(order, current));
  }

  const typed = readTypedDate(order, text);
  const invalid = typed === null || (typed !== '' && !withinBounds(typed, min, max));
  const empty = text.trim() === '';

  const report = (next: string) => {
    if (next !== current) onValue(next);
  };

  const choose = (date: string) => {
    setText(writeTypedDate(order, date));
    report(date);
    setOpen(false);
    inputRef.current?.focus();
  };

  const close = () => {
    setOpen(false);
    toggleRef.current?.focus();
  };

  return (
    <span
      ref={wrapRef}
      className={empty ? 'date-input is-empty' : 'date-input'}
      data-placeholder={placeholder ?? ''}
    >
      <input
        {...rest}
        ref={inputRef}
        id={id}
        className={className}
        disabled={disabled}
        min={min}
        max={max}
        type="text"
        inputMode="numeric"
        autoComplete="off"
        spellCheck={false}
        placeholder={FORMAT_HINT[language === 'en' ? 'en' : 'fr']}
        aria-invalid={rest['aria-invalid'] || invalid || undefined}
        data-iso={typed || undefined}
        value={text}
        onChange={(event) => {
          const next = event.target.value;
          setText(next);
          report(readTypedDate(order, next) ?? '');
        }}
        onBlur={(event) => {
          const read = readTypedDate(order, text);
          if (read) setText(writeTypedDate(order, read));
          onBlur?.(event);
        }}
        onKeyDown={(event) => {
          if (event.key === 'ArrowDown' && event.altKey) {
            event.preventDefault();
            setOpen(true);
          }
          onKeyDown?.(event);
        }}
      />
      <button
        ref={toggleRef}
        type="button"
        className="date-input-toggle"
        tabIndex={-1}
        disabled={disabled}
        aria-label={controlText(language, 'openCalendar')}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <Icon name="calendar" size={16} />
      </button>
      {open && (
        <DateCalendar
          anchor={wrapRef}
          language={language}
          selected={typed || ''}
          start={clampToBounds(typed || app?.today || systemToday(), min, max)}
          today={app?.today || systemToday()}
          min={min}
          max={max}
          onChoose={choose}
          onClose={close}
        />
      )}
    </span>
  );
}

interface DateCalendarProps {
  anchor: RefObject<HTMLSpanElement | null>;
  language: 'fr' | 'en';
  selected: string;
  start: string;
  today: string;
  min?: string;
  max?: string;
  onChoose: (date: string) => void;
  onClose: () => void;
}

function calendarLocale(language: string): string {
  return language === 'en' ? 'en-GB' : 'fr-FR';
}

/** A month of days in the page's own language, Monday first, placed under its field. */
function DateCalendar({ anchor, language, selected, start, today, min, max, onChoose, onClose }: DateCalendarProps) {
  const [focused, setFocused] = useState(start);
  const panelRef = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  const day = parseIsoDate(focused)!;
  const locale = calendarLocale(language);

  // Fixed against the window, so that a scrolling table or a dialog does not clip it; above the
  // field when there is no room below.
  useLayoutEffect(() => {
    const measure = () => {
      const field = anchor.current?.getBoundingClientRect();
      const panel = panelRef.current?.getBoundingClientRect();
      if (!field || !panel) return;
      const below = field.bottom + 4;
      const top = below + panel.height > window.innerHeight && field.top - panel.height - 4 >= 0 ? field.top - panel.height - 4 : below;
      const left = Math.max(4, Math.min(field.left, window.innerWidth - panel.width - 4));
      setPlace((was) => (was && was.top === top && was.left === left ? was : { top, left }));
    };
    measure();
    window.addEventListener('resize', measure);
    window.addEventListener('scroll', measure, true);
    return () => {
      window.removeEventListener('resize', measure);
      window.removeEventListener('scroll', measure, true);
    };
  }, [anchor]);

  useEffect(() => {
    const away = (event: MouseEvent) => {
      if (anchor.current && !anchor.current.contains(event.target as Node)) onClose();
    };
    document.addEventListener('mousedown', away);
    return () => document.removeEventListener('mousedown', away);
  }, [anchor, onClose]);

  useEffect(() => {
    panelRef.current?.querySelector<HTMLButtonElement>(`button[data-date="${focused}"]`)?.focus();
  }, [focused]);

  const move = (date: string) => setFocused(clampToBounds(date, min, max));

  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const steps: { [key: string]: () => string } = {
      ArrowLeft: () => addDays(focused, -1),
      ArrowRight: () => addDays(focused, 1),
      ArrowUp: () => addDays(focused, -7),
      ArrowDown: () => addDays(focused, 7),
      PageUp: () => addMonths(focused, -1),
      PageDown: () => addMonths(focused, 1),
      Home: () => addDays(focused, 1 - isoWeekday(focused)),
      End: () => addDays(focused, 7 - isoWeekday(focused)),
    };
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    } else if (steps[event.key]) {
      event.preventDefault();
      move(steps[event.key]!());
    }
  };

  const first = formatIsoDate(day.year, day.month, 1);
  const lead = isoWeekday(first) - 1;
  const count = daysInMonth(day.year, day.month);
  const cells: (string | null)[] = [...Array<null>(lead).fill(null)];
  for (let d = 1; d <= count; d += 1) cells.push(formatIsoDate(day.year, day.month, d));
  while (cells.length % 7 !== 0) cells.push(null);
  const weeks: (string | null)[][] = [];
  for (let i = 0; i < cells.length; i += 7) weeks.push(cells.slice(i, i + 7));

  const title = new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric', timeZone: 'UTC' }).format(Date.UTC(day.year, day.month - 1, 1));
  const weekdayFormat = new Intl.DateTimeFormat(locale, { weekday: 'short', timeZone: 'UTC' });
  const longFormat = new Intl.DateTimeFormat(locale, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
  const weekdays = Array.from({ length: 7 }, (_, i) => weekdayFormat.format(Date.UTC(2024, 0, 1 + i)));
  const previousMonth = addMonths(first, -1);
  const nextMonth = addMonths(first, 1);
  const lastOfPrevious = addDays(first, -1);

  return (
    <div
      ref={panelRef}
      className="date-calendar"
      role="dialog"
      aria-label={title}
      lang={locale}
      style={place ? { top: place.top, left: place.left } : { visibility: 'hidden', top: 0, left: 0 }}
      onKeyDown={onKey}
    >
      <div className="date-calendar-head">
        <button
          type="button"
          className="btn ghost sm icon-only"
          aria-label={controlText(language, 'previousMonth')}
          disabled={!!min && compareDates(lastOfPrevious, min) < 0}
          onClick={() => move(previousMonth)}
        >
          <Icon name="chevron-left" size={16} />
        </button>
        <span className="date-calendar-title">{title.charAt(0).toUpperCase() + title.slice(1)}</span>
        <button
          type="button"
          className="btn ghost sm icon-only"
          aria-label={controlText(language, 'nextMonth')}
          disabled={!!max && compareDates(nextMonth, max) > 0}
          onClick={() => move(nextMonth)}
        >
          <Icon name="chevron-right" size={16} />
        </button>
      </div>
      <table role="grid" className="date-calendar-grid">
        <thead>
          <tr>
            {weekdays.map((name) => (
              <th key={name} scope="col" abbr={name}>{name.replace(/\.$/, '')}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {weeks.map((week, w) => (
            <tr key={w}>
              {week.map((date, i) =>
                date === null ? (
                  <td key={i} />
                ) : (
                  <td key={date}>
                    <button
                      type="button"
                      data-date={date}
                      tabIndex={date === focused ? 0 : -1}
                      className={[date === selected ? 'is-selected' : '', date === today ? 'is-today' : ''].filter(Boolean).join(' ') || undefined}
                      aria-pressed={date === selected}
                      aria-label={longFormat.format(Date.UTC(Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8, 10))))}
                      disabled={!withinBounds(date, min, max)}
                      onClick={() => onChoose(date)}
                    >
                      {Number(date.slice(8, 10))}
                    </button>
                  </td>
                ),
              )}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
