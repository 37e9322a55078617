// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { AppContext, type AppContextValue } from '../controls/context';
import { fakeCore, Refusal, resetCore, type Handler } from '../controls/testing';
import { errorMessage } from '../lib/errors';
import { translatorFor } from '../lib/i18n';
import type { DashboardSummary } from '../lib/wire/journal';
import { DashboardScreen } from './DashboardScreen';
import { agingBarWidth, agingTone, collectionRateText, isShortCard } from './figures';

afterEach(() => {
  cleanup();
  resetCore();
});

const ZERO: DashboardSummary = {
  currency: 'EUR',
  rentExpectedMinor: 0,
  rentSettledMinor: 0,
  rentOutstandingMinor: 0,
  rentCollectionRate: 0,
  collectedTotalMinor: 0,
  collectedRentMinor: 0,
  expensesMinor: 0,
  netOperatingMinor: 0,
  receivablesMinor: 0,
  overdueMinor: 0,
  depositsHeldMinor: 0,
  depositsDueMinor: 0,
  prepaymentsMinor: 0,
  cashBalanceMinor: 0,
};

describe('short currency card', () => {
  const figures = [
    'rentExpectedMinor',
    'collectedTotalMinor',
    'expensesMinor',
    'receivablesMinor',
    'depositsHeldMinor',
    'depositsDueMinor',
    'cashBalanceMinor',
    'prepaymentsMinor',
  ] as const;
  test('eight figures at 0 in another currency than the reporting one', () => {
    expect(isShortCard(ZERO, 'XOF')).toBe(true);
    expect(isShortCard(ZERO, 'EUR')).toBe(false);
    // Figures outside the eight (a rate, a settled part, an overdue part) never keep the card whole.
    expect(isShortCard({ ...ZERO, netOperatingMinor: -5, overdueMinor: 3 }, 'XOF')).toBe(true);
  });
  test.each(figures)('%s alone above or below 0 gives the full card', (key) => {
    expect(isShortCard({ ...ZERO, [key]: 1 }, 'XOF')).toBe(false);
    expect(isShortCard({ ...ZERO, [key]: -1 }, 'XOF')).toBe(false);
  });
});

test.each([
  // amount, total, width
  [0, 1000, 0],
  [1, 1000, 2],
  [19, 1000, 2],
  [500, 1000, 50],
  [1000, 1000, 100],
])('aging bar of %d over %d is %d %% wide', (amount, total, width) => {
  expect(agingBarWidth(amount, total)).toBe(width);
});

test.each([
  ['current', 'ok'],
  ['1-30', 'warn'],
  ['31-60', 'danger'],
  ['61-90', 'danger'],
  ['90+', 'danger'],
])('aging bucket %s is toned %s', (label, tone) => {
  expect(agingTone(label)).toBe(tone);
});

test.each([
  ['fr', { ...ZERO, rentExpectedMinor: 1000, rentCollectionRate: 22.2 }, '22,2\u00a0%'],
  ['en', { ...ZERO, rentExpectedMinor: 1000, rentCollectionRate: 22.2 }, '22.2%'],
  ['fr', { ...ZERO, rentExpectedMinor: 1000, rentCollectionRate: 100 }, '100,0\u00a0%'],
  ['en', ZERO, null],
] as const)('collection rate in %s', (language, summary, text) => {
  expect(collectionRateText(language, summary)).toBe(text);
});

// ---------------------------------------------------------------------------
// The screen over a fake core.

function frame(locale: 'fr' | 'en', navigate = vi.fn(), owner: { id: string; name: string; set?: (id: string) => void } | null = null) {
  const value = {
    organization: { reportingCurrency: 'XOF', fiscalYearStartMonth: 1, accountingStandard: 'SYSCOHADA', name: 'Org' },
    locale,
    today: '2024-05-15',
    t: translatorFor(locale),
    ownerFilter: owner?.id ?? '',
    ownerFilterName: owner?.name ?? '',
    setOwnerFilter: owner?.set ?? vi.fn(),
    navigate,
  } as unknown as AppContextValue;
  return ({ children }: { children: ReactNode }) => <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}

const PROPERTY = {
  id: 'p1',
  name: 'Résidence Akwa',
  ownerId: 'o1',
  currency: 'XOF',
  units: [
    { id: 'u1', label: 'A1', occupancyStatus: 'occupied' },
    { id: 'u2', label: 'A2', occupancyStatus: 'vacant' },
    { id: 'u3', label: 'A3', occupancyStatus: 'unavailable' },
  ],
};

function core(overrides: { [name: string]: Handler } = {}) {
  return fakeCore({
    dashboard_summary: () => [],
    list_charges: () => [],
    list_properties: () => [],
    list_fx_rates: () => [],
    day_operations: (args) => ({ date: args.date, receipts: [], reversals: [], expenses: [], charges: [] }),
    ...overrides,
  });
}

async function show(locale: 'fr' | 'en' = 'fr') {
  const view = render(<DashboardScreen />, { wrapper: frame(locale) });
  await act(async () => {});
  await act(async () => {});
  return view;
}

test('a new organization without properties is welcomed, with no occupancy and no receivable', async () => {
  const fake = core();
  const { container } = await show('fr');
  expect(screen.getByText('Bienvenue')).toBeTruthy();
  expect(screen.getByText('Commencez par ajouter un bien, puis un locataire et son bail.')).toBeTruthy();
  expect(screen.getByText('Aucun impayé')).toBeTruthy();
  expect(screen.getByText('Toutes les échéances émises sont réglées.')).toBeTruthy();
  const occupancy = [...container.querySelectorAll('.stat .value')].map((v) => v.textContent);
  expect(occupancy).toEqual(['0', '0', '\u2014']);
  expect(fake.callsOf('dashboard_summary')[0]).toEqual({ period: { start: '2024-05-01', end: '2024-05-31' }, asOf: '2024-05-15', ownerId: null });
  expect(fake.callsOf('list_charges')).toEqual([
    { filter: { statuses: ['due', 'partially_paid', 'overdue'], limit: 5000, ownerId: null } },
  ]);
});

test('the aging list is asked for once per summary: at the display, then at each new period', async () => {
  const fake = core();
  await show('en');
  expect(fake.callsOf('dashboard_summary')).toHaveLength(1);
  expect(fake.callsOf('list_charges')).toHaveLength(1);
  fireEvent.click(screen.getByRole('button', { name: 'Year' }));
  await act(async () => {});
  await act(async () => {});
  expect(fake.callsOf('dashboard_summary')).toHaveLength(2);
  expect(fake.callsOf('list_charges')).toHaveLength(2);
});

test('the day mode puts the cash point view in place of the currency cards; occupancy and aging stay', async () => {
  const fake = core({
    list_properties: () => [PROPERTY],
    dashboard_summary: () => [{ ...ZERO, currency: 'XOF', rentExpectedMinor: 100000 }],
  });
  await show('en');
  expect(screen.getByText('Rent · May 2024')).toBeTruthy();
  expect(screen.queryByText('Welcome')).toBeNull();
  expect(screen.getByText('50.0%')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Day' }));
  await act(async () => {});
  await act(async () => {});
  expect(screen.queryByText('Rent · May 2024')).toBeNull();
  expect(screen.getByText('No operation on that day.')).toBeTruthy();
  expect(fake.callsOf('day_operations').at(-1)).toEqual({ date: '2024-05-15', ownerId: null });
  expect(screen.getByText('Occupancy rate', { selector: 'h2' })).toBeTruthy();
  expect(screen.getByText('Aged receivables')).toBeTruthy();
});

test('open charges at the limit of the list say that older ones are left out', async () => {
  const charges = Array.from({ length: 5000 }, (_, i) => ({
    id: `c${i}`,
    category: 'rent',
    currency: 'XOF',
    amountMinor: 1000,
    amountPaidMinor: 0,
    dueDate: '2024-05-01',
    status: 'overdue',
  }));
  core({ list_charges: () => charges, list_properties: () => [PROPERTY] });
  await show('fr');
  expect(
    screen.getByText('Seules les 5000 lignes les plus récentes sont affichées : resserrez la période.'),
  ).toBeTruthy();
  expect(screen.getByText('1-30 jours · 5000')).toBeTruthy();
});

test('a currency outside the ISO list is shown with its code and listed as missing a rate', async () => {
  core({
    list_properties: () => [PROPERTY],
    dashboard_summary: () => [
      { ...ZERO, currency: 'XOF' },
      { ...ZERO, currency: 'ZZZ', collectedTotalMinor: 123456, collectedRentMinor: 123456 },
    ],
    list_charges: () => [
      { id: 'z', category: 'rent', currency: 'ZZZ', amountMinor: 500, amountPaidMinor: 0, dueDate: '2024-06-01', status: 'due' },
    ],
  });
  const { container } = await show('fr');
  expect(container.textContent).toContain('1\u202f234,56\u00a0ZZZ');
  expect(container.textContent).toContain('Aucun taux ZZZ → XOF');
  expect(container.textContent).toContain('5,00\u00a0ZZZ');
});

test('a failed summary shows its message in the error banner', async () => {
  core({
    dashboard_summary: () => {
      throw new Refusal('LOCKED');
    },
  });
  await show('fr');
  expect(screen.getByRole('alert').textContent).toContain(errorMessage('LOCKED', 'fr'));
});

test('the patrimony reminder opens the first incomplete property and, dismissed, waits for one more', async () => {
  window.localStorage.clear();
  const complete = {
    ...PROPERTY,
    id: 'p0',
    acquisitionDate: '2020-01-01',
    acquisitionCostMinor: 1,
    acquisitionFeesMinor: 0,
    currentValueMinor: 2,
    valuationDate: '2024-01-01',
  };
  let listed: object[] = [complete, PROPERTY];
  core({ list_properties: () => listed });
  const navigate = vi.fn();
  const value = {
    organization: { id: 'org1', reportingCurrency: 'XOF', fiscalYearStartMonth: 1 },
    locale: 'fr',
    today: '2024-05-15',
    t: translatorFor('fr'),
    ownerFilter: '',
    ownerFilterName: '',
    navigate,
  } as unknown as AppContextValue;
  const view = render(
    <AppContext.Provider value={value}>
      <DashboardScreen />
    </AppContext.Provider>,
  );
  await act(async () => {});
  const text = '1 bien n’a pas toutes ses informations patrimoniales (coût, frais, valeur…) : son rendement et sa plus-value en dépendent.';
  expect(screen.getByRole('status').textContent).toContain(text);
  fireEvent.click(screen.getByRole('button', { name: 'Compléter' }));
  expect(navigate).toHaveBeenCalledWith('properties', { propertyId: 'p1', section: 'patrimony' });
  fireEvent.click(screen.getByRole('button', { name: 'Masquer ce message' }));
  expect(screen.queryByText(text)).toBeNull();
  expect(window.localStorage.getItem('quillmere.patrimonyReminder.org1')).toBe('1');

  view.unmount();
  listed = [complete, PROPERTY, { ...PROPERTY, id: 'p2' }];
  render(
    <AppContext.Provider value={value}>
      <DashboardScreen />
    </AppContext.Provider>,
  );
  await act(async () => {});
  expect(screen.getByText(/^2 biens n’ont pas toutes leurs informations patrimoniales/)).toBeTruthy();
});

test.each([
  // properties listed, the owner filter, what the screen says
  ['no property at all', [], null, 'Bienvenue'],
  ['properties, none of the filtered owner', [PROPERTY], { id: 'o2', name: 'Awa Sossou' }, 'Ce propriétaire ne détient aucun bien.'],
  ['no property at all, under an owner filter', [], { id: 'o2', name: 'Awa Sossou' }, 'Bienvenue'],
] as const)('empty dashboard: %s', async (_case, properties, owner, text) => {
  core({ list_properties: () => properties as unknown as never });
  const setOwnerFilter = vi.fn();
  render(<DashboardScreen />, { wrapper: frame('fr', vi.fn(), owner ? { ...owner, set: setOwnerFilter } : null) });
  await act(async () => {});
  await act(async () => {});
  expect(screen.getByText(text)).toBeTruthy();
  if (text === 'Bienvenue') return;
  expect(screen.queryByText('Bienvenue')).toBeNull();
  expect(screen.getByText('Awa Sossou')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Afficher tous les propriétaires' }));
  expect(setOwnerFilter).toHaveBeenCalledWith('');
});
