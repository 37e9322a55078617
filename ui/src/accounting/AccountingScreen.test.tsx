// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { AppContext, type AppContextValue } from '../controls/context';
import { fakeCore, journalTableOf, Refusal, resetCore, type Handler } from '../controls/testing';
import { errorMessage } from '../lib/errors';
import { translatorFor } from '../lib/i18n';
import type { JournalRow, JournalSum } from '../lib/wire/journal';
import { AccountingScreen } from './AccountingScreen';
import { accountCodesOf, journalFileName, shownAccount } from './journal';

afterEach(() => {
  cleanup();
  resetCore();
});

test.each([
  ['Société Immobilière Élan', null, 'journal-Soci_t_Immobili_re_lan-2024-05-01_2024-05-31.csv'],
  ['SCI  Les  Palmiers', null, 'journal-SCI_Les_Palmiers-2024-05-01_2024-05-31.csv'],
  ['Agence_Nord-Est', 'Kofi Mensah-Ablé', 'journal-Agence_Nord-Est-kofi-mensah-able-2024-05-01_2024-05-31.csv'],
])('journal file name of %s', (organization, owner, name) => {
  expect(journalFileName(organization, { start: '2024-05-01', end: '2024-05-31' }, owner)).toBe(name);
});

test('the export maps every role to its code in the current chart', () => {
  const codes = accountCodesOf('PCG');
  expect(codes.rent_revenue).toBe('7061');
  expect(codes.cash).toBe('531');
  expect(Object.keys(codes)).toHaveLength(28);
});

test.each([
  // A line posted under SYSCOHADA and read after the move to PCG.
  ['PCG', { role: 'rent_revenue', accountCode: '7073' }, { code: '7061', name: 'Loyers', postedCode: '7073' }],
  ['PCG', { role: 'rent_revenue', accountCode: '7061' }, { code: '7061', name: 'Loyers', postedCode: null }],
  ['PCG', { role: 'old_role', accountCode: '999' }, { code: '999', name: 'old_role', postedCode: null }],
])('account of a line under %s', (standard, line, shown) => {
  expect(shownAccount(standard, 'fr', line)).toEqual(shown);
});

// ---------------------------------------------------------------------------

function line(overrides: Partial<JournalRow>): JournalRow {
  return {
    entryId: 'e1',
    entryDate: '2024-05-03',
    propertyId: 'p1',
    unitId: null,
    leaseId: null,
    currency: 'XOF',
    role: 'tenant_receivable',
    accountCode: '411',
    debitMinor: 0,
    creditMinor: 0,
    sourceType: 'charge',
    sourceId: 's1',
    description: 'Loyer mai 2024',
    memo: null,
    ownerId: 'o1',
    ...overrides,
  };
}

const ROWS: JournalRow[] = [
  line({ role: 'tenant_receivable', accountCode: '411', debitMinor: 150000 }),
  line({ role: 'rent_revenue', accountCode: '7073', creditMinor: 150000, memo: 'A1' }),
];

function frame(locale: 'fr' | 'en', owner: { id: string; name: string } | null = null) {
  const value = {
    organization: { reportingCurrency: 'XOF', fiscalYearStartMonth: 1, accountingStandard: 'PCG', name: 'Société Élan' },
    locale,
    today: '2024-05-15',
    t: translatorFor(locale),
    ownerFilter: owner?.id ?? '',
    ownerFilterName: owner?.name ?? '',
    navigate: vi.fn(),
  } as unknown as AppContextValue;
  return ({ children }: { children: ReactNode }) => <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}

async function show(handlers: { [name: string]: Handler }, locale: 'fr' | 'en' = 'fr', owner: { id: string; name: string } | null = null) {
  // The screen asks for pages of entries: the rows a handler answers are given as one page of
  // them, unless it answers a page itself.
  const listed: Handler = handlers.list_journal ?? (() => ROWS);
  const fake = fakeCore({
    ...handlers,
    list_journal: async (args) => {
      const rows = await listed(args);
      if (!Array.isArray(rows)) return rows;
      const table = journalTableOf(rows as JournalRow[]);
      return args.page === undefined ? table : { ...table, total: table.entries.length };
    },
  });
  const view = render(<AccountingScreen />, { wrapper: frame(locale, owner) });
  await act(async () => {});
  return { fake, view };
}

test('the journal lists the lines in the current chart with the code they were posted under', async () => {
  const { fake } = await show({}, 'fr', { id: 'o1', name: 'Awa Diallo' });
  expect(fake.callsOf('list_journal')[0]).toEqual({
    filter: { from: '2024-05-01', to: '2024-05-31', ownerId: 'o1' },
    page: { offset: 0, limit: 100 },
  });
  expect(screen.getByText('Journal général — PCG')).toBeTruthy();
  expect(screen.getByText('code d’origine : 7073')).toBeTruthy();
  expect(screen.getByText('Échéance émise — A1')).toBeTruthy();
});

test('the export proposes the file name, sends the filter and the codes, and tells the row count', async () => {
  const { fake } = await show(
    {
      dialog_save: () => '/tmp/j.csv',
      export_journal_csv: (args) => ({ path: args.targetPath, rows: 2 }),
    },
    'en',
    { id: 'o1', name: 'Awa Diallo' },
  );
  fireEvent.click(screen.getByRole('button', { name: 'Export journal (CSV, plaintext)…' }));
  await act(async () => {});
  expect(fake.callsOf('dialog_save')[0]).toEqual({
    defaultPath: 'journal-Soci_t_lan-awa-diallo-2024-05-01_2024-05-31.csv',
    filters: [{ name: 'CSV', extensions: ['csv'] }],
  });
  const sent = fake.callsOf('export_journal_csv')[0]!;
  expect(sent.filter).toEqual({ from: '2024-05-01', to: '2024-05-31', ownerId: 'o1' });
  expect((sent.accountCodes as Record<string, string>).rent_revenue).toBe('7061');
  expect(screen.getByText('2 rows exported to /tmp/j.csv')).toBeTruthy();
});

test.each([
  ['a cancelled dialog does nothing', (): string | null => null, null],
  ['a failed export is shown among the notices', (): string | null => '/tmp/j.csv', 'IO:disk full'],
] as const)('%s', async (_name, answer, failure) => {
  const { fake } = await show({
    dialog_save: answer,
    export_journal_csv: () => {
      throw new Refusal(failure ?? 'unexpected');
    },
  });
  fireEvent.click(screen.getByRole('button', { name: 'Exporter le journal (CSV, en clair)…' }));
  await act(async () => {});
  if (failure === null) {
    expect(fake.callsOf('export_journal_csv')).toHaveLength(0);
    expect(screen.queryByRole('alert')).toBeNull();
  } else {
    expect(screen.getByRole('alert').textContent).toContain(errorMessage(failure, 'fr'));
  }
});

function sum(overrides: Partial<JournalSum>): JournalSum {
  return {
    currency: 'XOF',
    propertyId: 'p1',
    ownerId: 'o1',
    role: 'tenant_receivable',
    sourceType: 'charge',
    firstDate: '2024-05-03',
    debitMinor: 0,
    creditMinor: 0,
    lines: 1,
    ...overrides,
  };
}

test('the trial balance sums the whole period of the filtered owner: ✗ when its totals differ, ✓ when equal, each currency apart', async () => {
  const { fake } = await show(
    {
      journal_sums: () => [
        sum({ role: 'tenant_receivable', debitMinor: 150000 }),
        sum({ role: 'rent_revenue', creditMinor: 150000 }),
        sum({ currency: 'ZZZ', role: 'cash', debitMinor: 123456 }),
        sum({ currency: 'ZZZ', role: 'rent_revenue', creditMinor: 100000 }),
        // Before the period, after it and another owner's: left out.
        sum({ role: 'cash', firstDate: '2024-04-30', debitMinor: 7 }),
        sum({ role: 'cash', firstDate: '2024-06-01', debitMinor: 7 }),
        sum({ role: 'cash', ownerId: 'o2', debitMinor: 7 }),
      ],
    },
    'fr',
    { id: 'o1', name: 'Awa Diallo' },
  );
  fireEvent.click(screen.getByRole('tab', { name: 'Balance' }));
  await act(async () => {});
  expect(fake.callsOf('journal_sums')).toEqual([{ period: { start: '2024-05-01', end: '2024-05-31' } }]);
  expect(screen.getByText('Balance des comptes — XOF')).toBeTruthy();
  const checks = [...document.querySelectorAll('.trial-check')].map((cell) => cell.textContent);
  expect(checks).toEqual(['✓', '✗']);
  expect(document.body.textContent).toContain('1\u202f234,56\u00a0ZZZ');
  expect(document.querySelector('.trial-balance')?.textContent).not.toContain('531');
});

test('the journal shows one page of entries at a time; a new period starts again from the first page', async () => {
  // 250 entries of two lines; each page answered from the offset and limit asked.
  const entries = Array.from({ length: 250 }, (_, i) => [
    line({ entryId: `e${i}`, description: `Entrée ${i}`, debitMinor: 100 }),
    line({ entryId: `e${i}`, description: `Entrée ${i}`, role: 'rent_revenue', creditMinor: 100 }),
  ]);
  const { fake } = await show({
    list_journal: (args) => {
      const { offset, limit } = args.page as { offset: number; limit: number };
      return { ...journalTableOf(entries.slice(offset, offset + limit).flat()), total: entries.length };
    },
  });
  const range = () => document.querySelector('.journal-pager [aria-live]')?.textContent;
  expect(range()).toBe('Écritures 1–100 sur 250');
  expect(document.querySelectorAll('.journal-table tbody tr')).toHaveLength(200);
  const previous = () => screen.getAllByRole('button', { name: 'Écritures précédentes' })[0] as HTMLButtonElement;
  const next = () => screen.getAllByRole('button', { name: 'Écritures suivantes' })[0] as HTMLButtonElement;
  expect(previous().disabled).toBe(true);
  fireEvent.click(next());
  await act(async () => {});
  fireEvent.click(next());
  await act(async () => {});
  expect(range()).toBe('Écritures 201–250 sur 250');
  expect(next().disabled).toBe(true);
  expect(screen.getAllByText('Entrée 249')).toHaveLength(2);
  expect(screen.queryByText('Entrée 199')).toBeNull();
  fireEvent.click(previous());
  await act(async () => {});
  expect(range()).toBe('Écritures 101–200 sur 250');
  fireEvent.click(screen.getByRole('button', { name: 'Période précédente' }));
  await act(async () => {});
  expect(fake.callsOf('list_journal').map((a) => (a.page as { offset: number }).offset)).toEqual([0, 100, 200, 100, 0]);
  expect(fake.callsOf('list_journal').at(-1)!.filter).toEqual({ from: '2024-04-01', to: '2024-04-30' });
  expect(range()).toBe('Écritures 1–100 sur 250');
});

test('a failed load shows its message and an empty journal', async () => {
  await show({
    list_journal: () => {
      throw new Refusal('LOCKED');
    },
  });
  expect(screen.getByRole('alert').textContent).toContain(errorMessage('LOCKED', 'fr'));
  expect(screen.getByText('Aucun élément pour le moment.')).toBeTruthy();
});
