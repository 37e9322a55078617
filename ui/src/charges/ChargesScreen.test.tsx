// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { fakeCore, resetCore } from '../controls/testing';
import { appContext, organization, WithApp } from '../settings/testContext';
import { ChargesScreen } from './ChargesScreen';

const charge = (id: string, currency: string, amountMinor: number) => ({
  id, propertyId: 'p', unitId: 'u', leaseId: 'l', category: 'rent', description: `Loyer ${id}`, currency,
  amountMinor, amountPaidMinor: 0, dueDate: '2026-03-01', status: 'due',
});

afterEach(() => {
  cleanup();
  resetCore();
});

describe('ChargesScreen', () => {
  it.each([
    ['two rows in one currency show the total', [charge('a', 'XOF', 1000), charge('b', 'XOF', 2000)], true],
    ['one row hides it', [charge('a', 'XOF', 1000)], false],
    ['mixed currencies hide it', [charge('a', 'XOF', 1000), charge('b', 'EUR', 2000)], false],
  ])('brings the overdue statuses up to date before listing the open view; %s', async (_name, rows, shown) => {
    const order: string[] = [];
    const core = fakeCore({
      refresh_overdue_statuses: () => { order.push('refresh'); return 0; },
      list_charges: () => { order.push('list'); return rows; },
    });
    render(<WithApp value={appContext(organization())}><ChargesScreen /></WithApp>);
    await screen.findByText('Loyer a');
    expect(order).toEqual(['refresh', 'list']);
    expect(core.callsOf('refresh_overdue_statuses')[0]).toEqual({ asOf: '2026-03-31' });
    expect(core.callsOf('list_charges')[0]).toEqual({ filter: { statuses: ['due', 'partially_paid', 'overdue'], limit: 2000 } });
    await waitFor(() => expect(screen.queryByText('Total') !== null).toBe(shown));
  }, 20000);
});

describe('ChargesScreen views', () => {
  it('lists paid charges in the paid view, with the rent receipt on paid rent only and no cancel once paid', async () => {
    const paid = { ...charge('a', 'XOF', 1000), amountPaidMinor: 1000, status: 'paid' };
    const paidFee = { ...charge('f', 'XOF', 500), category: 'fee', description: 'Pénalité f', amountPaidMinor: 500, status: 'paid' };
    const core = fakeCore({
      refresh_overdue_statuses: () => 0,
      list_charges: (args) => ((args.filter as { statuses?: string[] }).statuses?.[0] === 'paid' ? [paid, paidFee] : []),
    });
    render(<WithApp value={appContext(organization())}><ChargesScreen /></WithApp>);
    fireEvent.click(await screen.findByRole('button', { name: 'Réglées' }));
    await screen.findByText('Loyer a');
    expect(core.callsOf('list_charges').at(-1)).toEqual({ filter: { statuses: ['paid'], limit: 2000 } });
    const button = screen.getByRole('button', { name: 'Quittance de Loyer a' });
    expect(button.getAttribute('title')).toBe('Établir la quittance de loyer de la période (PDF)');
    expect(screen.queryAllByRole('button', { name: /^Quittance/ })).toHaveLength(1);
    expect(screen.queryAllByRole('button', { name: 'Annuler' })).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Toutes' }));
    await waitFor(() => expect(core.callsOf('list_charges').at(-1)).toEqual({ filter: { limit: 2000 } }));
  }, 20000);
});
