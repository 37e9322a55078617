// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from '@testing-library/react';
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
