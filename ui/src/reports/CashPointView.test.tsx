// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { AppContext, type AppContextValue } from '../controls/context';
import { fakeCore, Refusal, resetCore } from '../controls/testing';
import { errorMessage } from '../lib/errors';
import { translatorFor } from '../lib/i18n';
import { cashPointCsv } from './cashPoint';
import { CashPointView } from './CashPointView';

afterEach(() => {
  cleanup();
  resetCore();
});

const DAY = {
  date: '2024-05-03',
  receipts: [
    {
      id: 'r1', currency: 'XOF', method: 'cash', amountMinor: 10000, receivedOn: '2024-05-03', receiptNumber: 'REC-1',
      reference: null, reversedOn: '2024-05-04', tenantName: 'Awa Koffi', propertyName: 'Villa', unitLabel: 'A1',
    },
  ],
  reversals: [],
  expenses: [],
  charges: [],
};

async function show(handlers: Parameters<typeof fakeCore>[0], ownerFilter = '') {
  const fake = fakeCore(handlers);
  const value = {
    organization: { reportingCurrency: 'XOF', name: 'Agence Sud', paperSize: 'a4' },
    locale: 'fr',
    today: '2024-05-04',
    appVersion: '2.1.0',
    t: translatorFor('fr'),
    ownerFilter,
    ownerFilterName: ownerFilter ? 'Awa Diallo' : '',
    navigate: vi.fn(),
  } as unknown as AppContextValue;
  render(
    <AppContext.Provider value={value}>
      <CashPointView date="2024-05-03" ownerId={ownerFilter || null} />
    </AppContext.Provider>,
  );
  await act(async () => {});
  return fake;
}

const exportButton = () => screen.getByRole('button', { name: 'Exporter le point de caisse (CSV)…' });

test('the day saved as CSV under the owner name, its bytes those of the report', async () => {
  const fake = await show(
    { day_operations: () => DAY, dialog_save: () => '/tmp/p.csv', write_text_file: () => 10 },
    'o1',
  );
  expect(screen.getByText('contre-passé le 04/05/2024')).toBeTruthy();
  fireEvent.click(exportButton());
  await act(async () => {});
  expect(fake.callsOf('dialog_save')[0]!.defaultPath).toBe('point-de-caisse-awa-diallo-2024-05-03.csv');
  expect(fake.callsOf('write_text_file')[0]).toEqual({ path: '/tmp/p.csv', text: cashPointCsv('fr', DAY) });
  expect(screen.getByText('Point de caisse enregistré : /tmp/p.csv')).toBeTruthy();
});

test('the day saved as PDF through the core, both buttons waiting for the day', async () => {
  const fake = await show(
    { day_operations: () => DAY, dialog_save: () => '/tmp/p.pdf', export_cash_point_pdf: (args) => args.targetPath },
    'o1',
  );
  fireEvent.click(screen.getByRole('button', { name: 'Point de caisse (PDF)…' }));
  await act(async () => {});
  expect(fake.callsOf('dialog_save')[0]!.defaultPath).toBe('point-de-caisse-2024-05-03-awa-diallo.pdf');
  const [sent] = fake.callsOf('export_cash_point_pdf') as { model: { kind: string; paper: string }; targetPath: string }[];
  expect(sent).toMatchObject({ targetPath: '/tmp/p.pdf', model: { kind: 'cash_point', paper: 'a4' } });
  expect(screen.getByText('Point de caisse enregistré : /tmp/p.pdf')).toBeTruthy();
});

test.each([
  ['a cancelled dialog writes nothing', null, null],
  ['a failed write is shown among the notices', '/tmp/p.csv', 'IO:disk full'],
] as const)('%s', async (_name, path, failure) => {
  const fake = await show({
    day_operations: () => DAY,
    dialog_save: () => path,
    write_text_file: () => {
      throw new Refusal(failure ?? 'unexpected');
    },
  });
  fireEvent.click(exportButton());
  await act(async () => {});
  if (failure === null) {
    expect(fake.callsOf('write_text_file')).toHaveLength(0);
    expect(screen.queryByRole('alert')).toBeNull();
  } else {
    expect(screen.getByRole('alert').textContent).toContain(errorMessage(failure, 'fr'));
    // The day stays on screen.
    expect(screen.getByText('REC-1')).toBeTruthy();
  }
});

test('a refused date shows the mapped message, no totals, and the export stays disabled', async () => {
  await show({
    day_operations: () => {
      throw new Refusal('INVALID_DATE:date');
    },
  });
  expect(screen.getByRole('alert').textContent).toContain(errorMessage('INVALID_DATE:date', 'fr'));
  expect((exportButton() as HTMLButtonElement).disabled).toBe(true);
  expect((screen.getByRole('button', { name: 'Point de caisse (PDF)…' }) as HTMLButtonElement).disabled).toBe(true);
  expect(screen.queryByText('Aucune opération ce jour-là.')).toBeNull();
});
