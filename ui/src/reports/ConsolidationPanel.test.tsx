// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { AppContext, type AppContextValue } from '../controls/context';
import { fakeCore, resetCore } from '../controls/testing';
import { formatNumber, translatorFor } from '../lib/i18n';
import { ConsolidationPanel } from './ConsolidationPanel';

afterEach(() => {
  cleanup();
  resetCore();
});

function frame(locale: 'fr' | 'en') {
  const value = {
    organization: { reportingCurrency: 'XOF' },
    locale,
    t: translatorFor(locale),
  } as unknown as AppContextValue;
  return ({ children }: { children: ReactNode }) => <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}

const STORED = [
  { id: 'r1', baseCurrency: 'EUR', quoteCurrency: 'XOF', rate: 655.957, asOf: '2024-01-01', source: null },
  { id: 'r2', baseCurrency: 'XOF', quoteCurrency: 'USD', rate: 0.0016, asOf: '2024-03-01', source: 'BCEAO' },
  { id: 'r3', baseCurrency: 'EUR', quoteCurrency: 'XOF', rate: 700, asOf: '2025-01-01', source: null },
];

const METRICS = [
  { key: 'revenue', label: 'Total des produits', tone: 'success' },
  { key: 'net', label: 'Résultat net' },
];

const ROWS = [
  { currency: 'EUR', revenue: 1000, net: -150 },
  { currency: 'GBP', revenue: 5, net: 5 },
  { currency: 'USD', revenue: 160, net: 0 },
  { currency: 'XOF', revenue: 1000, net: 500 },
];

async function show(locale: 'fr' | 'en', rows = ROWS) {
  const view = render(<ConsolidationPanel rows={rows} metrics={METRICS} asOf="2024-12-31" />, { wrapper: frame(locale) });
  await act(async () => {});
  return view;
}

test('draws nothing when every row is in the reporting currency', async () => {
  fakeCore({ list_fx_rates: () => STORED });
  const { container } = await show('fr', [{ currency: 'XOF', revenue: 1, net: 1 }]);
  expect(container.innerHTML).toBe('');
});

test.each([
  [
    'fr',
    'Consolidé en XOF',
    'Somme des devises, chacune convertie au dernier taux connu au 31/12/2024.',
    ['8\u202f560\u00a0FCFA', '-484\u00a0FCFA'],
    ['1 EUR = 655,957 XOF (taux du 01/01/2024)', '1 USD = 625 XOF (taux du 01/03/2024)'],
    'Aucun taux GBP → XOF au 31/12/2024 : ces montants ne sont pas dans le total. Saisissez un taux dans Paramètres › Taux de change.',
  ],
  [
    'en',
    'Consolidated in XOF',
    'Sum of the currencies, each converted at the latest rate known on 2024-12-31.',
    ['8,560\u00a0FCFA', '-484\u00a0FCFA'],
    ['1 EUR = 655.957 XOF (rate of 2024-01-01)', '1 USD = 625 XOF (rate of 2024-03-01)'],
    'No GBP → XOF rate on 2024-12-31: these amounts are not in the total. Enter a rate under Settings › Exchange rates.',
  ],
] as const)('in %s: totals, the rates used and the currencies without a rate', async (locale, title, description, figures, rates, missing) => {
  const core = fakeCore({ list_fx_rates: () => STORED });
  const { container } = await show(locale);
  expect(container.querySelector('.card-header h2')?.textContent).toBe(title);
  expect(container.querySelector('.card-description')?.textContent).toBe(description);
  // 1000 XOF + 10.00 EUR at 655.957 (6,560) + 1.60 USD at the inverse of 0.0016 (1,000).
  const stats = [...container.querySelectorAll('.stat')];
  expect(stats.map((s) => s.querySelector('.label')?.textContent)).toEqual(['Total des produits', 'Résultat net']);
  expect(stats.map((s) => s.querySelector('.value')?.textContent)).toEqual(figures);
  expect(stats[0]!.className).toBe('stat success');
  expect([...container.querySelectorAll('.consolidation-rate')].map((p) => p.textContent)).toEqual(rates);
  const warnings = screen.getAllByRole('note');
  expect(warnings.map((w) => w.textContent)).toEqual([missing]);
  expect(warnings[0]!.className).toContain('warn');
  expect(core.callsOf('list_fx_rates')).toEqual([{}]);
});

test('a failed listing of the rates shows the error, never an empty consolidation', async () => {
  fakeCore({});
  const { container } = await show('en');
  expect(screen.getByRole('alert').textContent).toContain('Command list_fx_rates not found');
  expect(container.querySelector('.stat')).toBeNull();
  expect(screen.queryByRole('note')).toBeNull();
});

test('the rates are listed once; new rows are consolidated with them', async () => {
  const core = fakeCore({ list_fx_rates: () => STORED });
  const view = await show('fr');
  view.rerender(<ConsolidationPanel rows={[{ currency: 'EUR', revenue: 2000, net: 0 }]} metrics={METRICS} asOf="2024-12-31" />);
  await act(async () => {});
  expect(core.callsOf('list_fx_rates')).toHaveLength(1);
  expect(view.container.querySelector('.stat .value')?.textContent).toBe('13\u202f119\u00a0FCFA');
  expect(screen.queryByRole('note')).toBeNull();
});

test('shows the loading text until the rates arrive', async () => {
  let answer!: (rates: unknown) => void;
  fakeCore({ list_fx_rates: () => new Promise((resolve) => { answer = resolve; }) });
  const { container } = render(<ConsolidationPanel rows={ROWS} metrics={METRICS} asOf="2024-12-31" />, { wrapper: frame('fr') });
  expect(container.querySelector('.card p.muted')?.textContent).toBe('Chargement…');
  expect(container.querySelector('.stat')).toBeNull();
  await act(async () => { answer([]); });
  expect(screen.getAllByRole('note')).toHaveLength(3);
});

test.each([
  ['fr', 1 / 655.957, '0,001524'],
  ['en', 1 / 655.957, '0.001524'],
  ['fr', 655.957, '655,957'],
  ['en', 1234.5, '1,234.5'],
  ['fr', 1234.5, '1\u202f234,5'],
])('formatNumber(%s, %f, 6) is %s', (locale, rate, text) => {
  expect(formatNumber(locale, rate, 6)).toBe(text);
});
