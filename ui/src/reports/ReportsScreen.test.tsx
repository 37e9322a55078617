// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { AppContext, type AppContextValue } from '../controls/context';
import { fakeCore, resetCore, type Handler } from '../controls/testing';
import { translatorFor } from '../lib/i18n';
import type { JournalRow, JournalSum } from '../lib/wire/journal';
import { annualised, propertyKpis } from './kpi';
import { ReportsScreen } from './ReportsScreen';

afterEach(() => {
  cleanup();
  resetCore();
});

test.each([
  [1000, 182, 2005],
  [1000, 365, 1000],
  [1000, 366, 997],
  [-1000, 182, -2005],
  // 1 × 365 / 730 = 0.5: a half goes upward.
  [1, 730, 1],
  [0, 31, 0],
])('%d over %d days is %d a year', (amount, days, year) => {
  expect(annualised(amount, days)).toBe(year);
});

function line(overrides: Partial<JournalRow>): JournalRow {
  return {
    entryId: 'e1',
    entryDate: '2024-03-10',
    propertyId: 'p1',
    unitId: 'u1',
    leaseId: null,
    currency: 'XOF',
    role: 'cash',
    accountCode: '571',
    debitMinor: 0,
    creditMinor: 0,
    sourceType: 'payment',
    sourceId: 's1',
    description: 'Loyer',
    memo: null,
    ownerId: 'o1',
    ...overrides,
  };
}

const JOURNAL: JournalRow[] = [
  line({ role: 'cash', debitMinor: 1000 }),
  line({ role: 'rent_revenue', accountCode: '7073', creditMinor: 1000 }),
  line({ propertyId: 'p2', unitId: 'u9', ownerId: 'o2', role: 'cash', debitMinor: 70000 }),
  line({ propertyId: 'p2', unitId: 'u9', ownerId: 'o2', role: 'rent_revenue', accountCode: '7073', creditMinor: 70000 }),
  line({ propertyId: 'p3', unitId: null, ownerId: 'o1', currency: 'ZZZ', role: 'cash', debitMinor: 123456 }),
  line({ propertyId: 'p3', unitId: null, ownerId: 'o1', currency: 'ZZZ', role: 'rent_revenue', accountCode: '7073', creditMinor: 123456 }),
];

// The same lines as the core sums them for a period that holds their date: one sum each.
const SUMS: JournalSum[] = JOURNAL.map((l) => ({
  currency: l.currency,
  propertyId: l.propertyId,
  ownerId: l.ownerId,
  role: l.role,
  sourceType: l.sourceType,
  firstDate: l.entryDate,
  debitMinor: l.debitMinor,
  creditMinor: l.creditMinor,
  lines: 1,
}));

test('the indicators annualise a property operating result over the days of the period', () => {
  const kpis = propertyKpis(
    [{ id: 'p1', name: 'Akwa', currency: 'XOF', acquisitionCostMinor: 100000, acquisitionFeesMinor: 0, currentValueMinor: 200000 }],
    [
      { propertyId: 'p1', status: 'active', monthlyRentMinor: 500 },
      { propertyId: 'p1', status: 'ended', monthlyRentMinor: 900 },
    ],
    JOURNAL,
    { start: '2024-01-01', end: '2024-06-30' },
    'SYSCOHADA',
    null,
  );
  expect(kpis[0]).toMatchObject({ annualRentMinor: 6000, annualIncomeMinor: 2005 });
  expect(kpis[0]!.figures.capRate).toBeCloseTo(2005 / 200000);
});

const PROPERTIES = [
  { id: 'p1', name: 'Akwa', ownerId: 'o1', currency: 'XOF', units: [{ id: 'u1', label: 'A1', occupancyStatus: 'occupied' }] },
  { id: 'p2', name: 'Bonapriso', ownerId: 'o2', currency: 'XOF', units: [{ id: 'u9', label: 'B1', occupancyStatus: 'vacant' }] },
  { id: 'p3', name: 'Zed', ownerId: 'o1', currency: 'ZZZ', units: [] },
];

function context(ownerFilter: string, locale: 'fr' | 'en' = 'fr'): AppContextValue {
  return {
    organization: { reportingCurrency: 'XOF', fiscalYearStartMonth: 1, accountingStandard: 'SYSCOHADA', name: 'Org' },
    locale,
    today: '2024-05-15',
    t: translatorFor(locale),
    ownerFilter,
    ownerFilterName: ownerFilter,
    navigate: vi.fn(),
  } as unknown as AppContextValue;
}

function core(overrides: { [name: string]: Handler } = {}) {
  return fakeCore({
    journal_sums: () => SUMS,
    list_properties: () => PROPERTIES,
    list_leases: () => [],
    list_tenants: () => [],
    list_charges: () => [],
    list_fx_rates: () => [],
    ...overrides,
  });
}

async function settle() {
  await act(async () => {});
  await act(async () => {});
}

test('the property choice restricts the statements, and an owner change brings back the whole portfolio', async () => {
  const fake = core();
  const view = render(
    <AppContext.Provider value={context('o1')}>
      <ReportsScreen />
    </AppContext.Provider>,
  );
  await settle();
  expect(fake.callsOf('journal_sums')).toEqual([{ period: { start: '2024-01-01', end: '2024-12-31' } }]);
  expect(fake.callsOf('list_journal')).toEqual([]);
  expect(fake.callsOf('list_charges')[0]).toEqual({
    filter: { statuses: ['due', 'partially_paid', 'overdue'], limit: 5000, ownerId: 'o1' },
  });
  const select = screen.getByRole('combobox') as HTMLSelectElement;
  // Only the filtered owner's properties are offered.
  expect([...select.options].map((o) => o.textContent)).toEqual(['Tout le portefeuille', 'Akwa', 'Zed']);
  // The ZZZ property's entries are rendered with their code and left out of the consolidation.
  expect(document.body.textContent).toContain('1\u202f234,56\u00a0ZZZ');
  expect(document.body.textContent).toContain('Aucun taux ZZZ → XOF');
  expect(screen.getAllByText('Compte de résultat — XOF — SYSCOHADA')).toHaveLength(1);
  fireEvent.change(select, { target: { value: 'p1' } });
  expect(screen.queryByText(/— ZZZ —/)).toBeNull();
  expect(select.value).toBe('p1');
  view.rerender(
    <AppContext.Provider value={context('o2')}>
      <ReportsScreen />
    </AppContext.Provider>,
  );
  await settle();
  expect((screen.getByRole('combobox') as HTMLSelectElement).value).toBe('');
  expect(document.body.textContent).toContain('Locations70\u202f000\u00a0FCFA');
});

test('the rent roll says when its charges reach the limit of the list', async () => {
  const charges = Array.from({ length: 5000 }, (_, i) => ({
    id: `c${i}`,
    unitId: 'u1',
    category: 'rent',
    currency: 'XOF',
    amountMinor: 100,
    amountPaidMinor: 0,
    dueDate: '2024-05-01',
    status: 'overdue',
  }));
  core({ list_charges: () => charges });
  render(
    <AppContext.Provider value={context('', 'en')}>
      <ReportsScreen />
    </AppContext.Provider>,
  );
  await settle();
  fireEvent.click(screen.getByRole('tab', { name: 'Rent roll' }));
  expect(screen.getByText('Only the 5000 most recent rows are shown: narrow the period.')).toBeTruthy();
  expect(screen.getByText('Akwa · A1')).toBeTruthy();
  // Outstanding and overdue of the unit (the matcher reads the no-break space as a blank).
  expect(screen.getAllByText('500,000 FCFA')).toHaveLength(2);
});

test.each([
  ['fr' as const, 'Période précédente', 'Locations', 'Aucun élément pour le moment.'],
  ['en' as const, 'Previous period', 'Rent', 'Nothing here yet.'],
])('in %s, another period asks for its own sums and shows none of the former ones meanwhile', async (locale, previous, rent, none) => {
  let answer: (sums: JournalSum[]) => void = () => {};
  const fake = core({
    journal_sums: (args) =>
      (args as { period: { start: string } }).period.start === '2024-01-01'
        ? SUMS
        : new Promise<JournalSum[]>((resolve) => (answer = resolve)),
  });
  render(
    <AppContext.Provider value={context('', locale)}>
      <ReportsScreen />
    </AppContext.Provider>,
  );
  await settle();
  expect(document.body.textContent).toContain(rent);
  fireEvent.click(screen.getByRole('button', { name: previous }));
  await settle();
  expect(fake.callsOf('journal_sums').at(-1)).toEqual({ period: { start: '2023-01-01', end: '2023-12-31' } });
  // Still waiting for 2023: the 2024 statements are not shown as 2023's.
  expect(screen.queryByText(/XOF — SYSCOHADA/)).toBeNull();
  await act(async () => answer([]));
  await settle();
  expect(screen.queryByText(/XOF — SYSCOHADA/)).toBeNull();
  expect(document.body.textContent).toContain(none);
});
