// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useNotices } from '../controls/notices';
import { fakeCore, resetCore } from '../controls/testing';
import type { Mandate } from '../lib/wire/owners';
import { appContext, organization, WithApp } from '../settings/testContext';
import { februaryData, mandate } from './fixtures.test-data';
import { OwnerStatementPanel } from './OwnerStatementPanel';

const owner = februaryData().owner;
const properties = [
  { id: 'p1', name: 'Villa Ade', ownerId: 'o1', currency: 'EUR', archivedAt: null },
  { id: 'p2', name: 'Maison', ownerId: 'o1', currency: 'XOF', archivedAt: null },
];

function Panel({ mandates }: { mandates: Mandate[] }) {
  const notices = useNotices();
  return <OwnerStatementPanel owner={owner} mandates={mandates} properties={properties} notices={notices} onReload={() => undefined} />;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => { resolve = r; });
  return { promise, resolve };
}

afterEach(() => {
  cleanup();
  resetCore();
});

describe('OwnerStatementPanel', () => {
  it('opens on the previous quarter for a quarterly mandate, with EUR first among two currencies', async () => {
    const core = fakeCore({
      owner_statement_data: (args) => februaryData({ currency: String(args.currency), periodStart: String(args.periodStart), periodEnd: String(args.periodEnd) }),
      list_owner_movements: () => [],
    });
    const mandates = [mandate({ reportingFrequency: 'quarterly' })];
    render(<WithApp value={appContext(organization({ usageProfile: 'manager' }), { today: '2026-05-20' })}><Panel mandates={mandates} /></WithApp>);
    await screen.findByText('Trésorerie d’ouverture');
    expect(core.callsOf('owner_statement_data')[0]).toEqual({ ownerId: 'o1', currency: 'EUR', periodStart: '2026-01-01', periodEnd: '2026-03-31' });
    expect(screen.getByText('T1 2026')).toBeTruthy();
    fireEvent.change(screen.getByLabelText(/Devise/), { target: { value: 'XOF' } });
    await waitFor(() => expect(core.callsOf('owner_statement_data').at(-1)?.currency).toBe('XOF'));
  });

  it('never shows the figures of a period left while its load was running', async () => {
    const slow = deferred<unknown>();
    const core = fakeCore({
      owner_statement_data: (args) =>
        args.periodStart === '2026-02-01'
          ? slow.promise
          : februaryData({ periodStart: String(args.periodStart), periodEnd: String(args.periodEnd), collections: [], lines: [] }),
      list_owner_movements: () => [],
    });
    render(<WithApp value={appContext(organization({ usageProfile: 'manager' }), { today: '2026-03-10' })}><Panel mandates={[mandate()]} /></WithApp>);
    await waitFor(() => expect(core.callsOf('owner_statement_data')).toHaveLength(1));
    expect(screen.getByText('Calcul du compte rendu…')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /précédente|Précédent/i }));
    await waitFor(() => expect(core.callsOf('owner_statement_data').at(-1)?.periodStart).toBe('2026-01-01'));
    await screen.findByText('Trésorerie d’ouverture');
    // February's answer arrives last: January stays on screen.
    slow.resolve(februaryData());
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByText('Janvier 2026')).toBeTruthy();
    expect(screen.queryByText(/123,45/)).toBeNull();
    expect(screen.getAllByText('0,00 €').length).toBeGreaterThan(0);
  });
});
