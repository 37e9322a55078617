// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { AppContext, type AppContextValue } from './context';
import { DateInput } from './DateInput';

afterEach(cleanup);

function Field({ locale, initial = '', min, max, onValue }: { locale: 'fr' | 'en'; initial?: string; min?: string; max?: string; onValue?: (v: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <AppContext.Provider value={{ locale, today: '2026-12-17' } as AppContextValue}>
      <DateInput
        aria-label="date"
        value={value}
        min={min}
        max={max}
        placeholder="Toutes les dates"
        onValue={(v) => {
          setValue(v);
          onValue?.(v);
        }}
      />
      <output>{value}</output>
    </AppContext.Provider>
  );
}

const input = () => screen.getByLabelText('date') as HTMLInputElement;
const calendar = () => document.querySelector('.date-calendar') as HTMLElement;
const stored = () => document.querySelector('output')!.textContent;

test.each([
  ['fr', '05/12/2026', '2026-12-05', '05/12/2026'],
  ['fr', '5/3/2026', '2026-03-05', '05/03/2026'],
  ['fr', '12/31/2026', '', '12/31/2026'],
  ['en', '2026-12-05', '2026-12-05', '2026-12-05'],
  ['en', '05/12/2026', '', '05/12/2026'],
] as const)('in %s, %j typed is stored as %j and shown %j', (locale, typed, iso, shown) => {
  const onValue = vi.fn();
  render(<Field locale={locale} initial="2026-01-01" onValue={onValue} />);
  fireEvent.change(input(), { target: { value: typed } });
  expect(stored()).toBe(iso);
  fireEvent.blur(input());
  expect(input().value).toBe(shown);
  expect(input().getAttribute('aria-invalid')).toBe(iso === '' ? 'true' : null);
  expect(onValue).toHaveBeenCalledTimes(1);
});

test('a text field, not the browser’s date field: shown in the organization’s order, with its own hint', () => {
  const { unmount } = render(<Field locale="fr" initial="2026-03-07" />);
  expect(input().type).toBe('text');
  expect(input().value).toBe('07/03/2026');
  expect(input().placeholder).toBe('jj/mm/aaaa');
  unmount();
  render(<Field locale="en" initial="2026-03-07" />);
  expect(input().value).toBe('2026-03-07');
  expect(input().placeholder).toBe('yyyy-mm-dd');
});

test('marks itself empty with its placeholder, and follows a value set from outside', () => {
  const { rerender, container } = render(<DateInput value="" onValue={() => {}} placeholder="jj/mm/aaaa" />);
  const wrap = container.querySelector('.date-input')!;
  expect(wrap.className).toBe('date-input is-empty');
  expect(wrap.getAttribute('data-placeholder')).toBe('jj/mm/aaaa');
  rerender(<DateInput value="2026-03-07" onValue={() => {}} />);
  expect(container.querySelector('.date-input')!.className).toBe('date-input');
  expect(container.querySelector('input')!.value).toBe('07/03/2026');
  rerender(<DateInput value="" onValue={() => {}} />);
  expect(container.querySelector('input')!.value).toBe('');
});

test('a date outside the bounds is marked invalid, and the calendar does not offer it', () => {
  render(<Field locale="fr" initial="2026-12-10" min="2026-12-03" max="2026-12-17" />);
  fireEvent.change(input(), { target: { value: '18/12/2026' } });
  expect(input().getAttribute('aria-invalid')).toBe('true');
  fireEvent.change(input(), { target: { value: '10/12/2026' } });
  fireEvent.click(screen.getByLabelText('Choisir dans le calendrier'));
  const calendar = document.querySelector('.date-calendar') as HTMLElement;
  const day = (n: number) => within(calendar).getByText(String(n)).closest('button') as HTMLButtonElement;
  expect(day(2).disabled).toBe(true);
  expect(day(3).disabled).toBe(false);
  expect(day(17).disabled).toBe(false);
  expect(day(18).disabled).toBe(true);
  expect((within(calendar).getByLabelText('Mois suivant') as HTMLButtonElement).disabled).toBe(true);
});

test.each([
  ['fr', 'Décembre 2026', 'lun', '15/12/2026', 'Mois précédent', 'Novembre 2026'],
  ['en', 'December 2026', 'Mon', '2026-12-15', 'Previous month', 'November 2026'],
] as const)('the calendar speaks %s, starts on Monday and writes the day chosen', (locale, title, monday, shown, previous, before) => {
  render(<Field locale={locale} initial="2026-12-05" />);
  fireEvent.click(screen.getByLabelText(locale === 'fr' ? 'Choisir dans le calendrier' : 'Pick from the calendar'));
  const panel = calendar();
  expect(panel.querySelector('.date-calendar-title')!.textContent).toBe(title);
  expect(panel.querySelector('th')!.textContent!.toLowerCase()).toBe(monday.toLowerCase());
  // 1 December 2026 is a Tuesday: one empty cell before it.
  expect(panel.querySelector('tbody tr')!.querySelectorAll('td')[1]!.textContent).toBe('1');
  fireEvent.click(within(panel).getByText('15'));
  expect(stored()).toBe('2026-12-15');
  expect(input().value).toBe(shown);
  expect(document.querySelector('.date-calendar')).toBeNull();
  fireEvent.click(document.querySelector('.date-input-toggle')!);
  fireEvent.click(within(calendar()).getByLabelText(previous));
  expect(calendar().querySelector('.date-calendar-title')!.textContent).toBe(before);
  fireEvent.keyDown(calendar(), { key: 'Escape' });
  expect(document.querySelector('.date-calendar')).toBeNull();
});
