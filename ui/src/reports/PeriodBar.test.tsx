// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { AppContext, type AppContextValue } from '../controls/context';
import { translatorFor } from '../lib/i18n';
import { PeriodBar } from './PeriodBar';
import { PERIOD_MODES, usePeriodPicker, type PeriodMode } from './periodPicker';

afterEach(cleanup);

function Bar({ today, fiscal, mode, anchor }: { today: string; fiscal: number; mode: PeriodMode; anchor?: string }) {
  const picker = usePeriodPicker(today, 'fr', mode, fiscal, anchor);
  return (
    <PeriodBar picker={picker} modes={PERIOD_MODES}>
      <span>extra</span>
    </PeriodBar>
  );
}

function show(props: { today: string; fiscal: number; mode: PeriodMode; anchor?: string }) {
  const value = { locale: 'fr', t: translatorFor('fr') } as unknown as AppContextValue;
  return render(
    <AppContext.Provider value={value}>
      <Bar {...props} />
    </AppContext.Provider>,
  );
}

const label = () => document.querySelector('.period-label')!.textContent;
const next = () => screen.getByRole('button', { name: 'Période suivante' }) as HTMLButtonElement;

test('in the current month the next button is disabled and the today button hidden', () => {
  show({ today: '2024-05-15', fiscal: 1, mode: 'month' });
  expect(label()).toBe('Mai 2024');
  expect(next().disabled).toBe(true);
  expect(screen.queryByRole('button', { name: 'Aujourd’hui' })).toBeNull();
  expect(screen.getByText('extra')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Période précédente' }));
  expect(label()).toBe('Avril 2024');
  expect(next().disabled).toBe(false);
  fireEvent.click(screen.getByRole('button', { name: 'Aujourd’hui' }));
  expect(label()).toBe('Mai 2024');
});

test('a fiscal year from July reads "Exercice" and steps to the next July', () => {
  show({ today: '2026-01-10', fiscal: 7, mode: 'year', anchor: '2025-03-15' });
  expect(screen.getByRole('button', { name: 'Exercice', pressed: true })).toBeTruthy();
  expect(label()).toBe('Exercice 2024/2025');
  fireEvent.click(next());
  expect(label()).toBe('Exercice 2025/2026');
  expect(next().disabled).toBe(true);
});

test('the day input goes to a date, an empty one is ignored; the custom inputs order their dates', async () => {
  const { container } = show({ today: '2024-05-15', fiscal: 1, mode: 'day' });
  const input = container.querySelector('.date-input input') as HTMLInputElement;
  fireEvent.click(container.querySelector('.date-input-toggle')!);
  expect((container.querySelector('button[data-date="2024-05-15"]') as HTMLButtonElement).disabled).toBe(false);
  expect((container.querySelector('button[data-date="2024-05-16"]') as HTMLButtonElement).disabled).toBe(true);
  fireEvent.change(input, { target: { value: '06/05/2024' } });
  expect(label()).toBe('Lundi 6 mai 2024');
  fireEvent.change(input, { target: { value: '' } });
  expect(label()).toBe('Lundi 6 mai 2024');

  fireEvent.click(screen.getByRole('button', { name: 'Période' }));
  await act(async () => {});
  const [from, to] = [...container.querySelectorAll('.date-input input')] as HTMLInputElement[];
  expect(label()).toBe('Du 06/05/2024 au 06/05/2024');
  fireEvent.change(from!, { target: { value: '19/05/2024' } });
  // The later date ends the range, cut to today.
  expect(label()).toBe('Du 06/05/2024 au 15/05/2024');
  fireEvent.change(to!, { target: { value: '2024-05-10' } });
  expect(label()).toBe('Du 06/05/2024 au 10/05/2024');
});
