// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { fakeCore, Refusal, resetCore } from '../controls/testing';
import type { AppContextValue } from '../controls/context';
import { appContext, organization, WithApp } from '../settings/testContext';
import { ListCountBar, listRowLimit } from '../lists/listRange';
import { ExpensesScreen } from './ExpensesScreen';

const unit = (id: string, label: string) => ({ id, propertyId: 'prop-1', label });
const properties = [
  { id: 'prop-1', name: 'Villa Cotonou', currency: 'XOF', ownerId: 'o1', units: [unit('u-b', 'B2'), unit('u-a', 'A1')] },
  { id: 'prop-2', name: 'Immeuble Lyon', currency: 'EUR', ownerId: 'o2', units: [] },
];
const expense = (id: string, patch: Record<string, unknown> = {}) => ({
  id, propertyId: 'prop-1', unitId: null, category: 'maintenance', vendor: null, description: `Dépense ${id}`,
  currency: 'XOF', amountMinor: 25000, incurredOn: '2026-03-10', paidOn: '2026-03-10', paidWith: 'cash', ...patch,
});

function setup(handlers: Parameters<typeof fakeCore>[0] = {}, context: Partial<AppContextValue> = {}) {
  const core = fakeCore({
    list_properties: () => properties,
    list_expenses: () => [],
    get_form_draft: () => null,
    save_form_draft: (args) => ({ key: args.key, payload: args.payload, label: args.label, updatedAt: '2026-03-31T10:00:00Z' }),
    delete_form_draft: () => true,
    ...handlers,
  });
  const org = organization();
  const view = render(<WithApp value={appContext(org, context)}><ExpensesScreen /></WithApp>);
  return { core, view, org };
}

async function fill(fields: { amount: string; description: string; paid?: boolean; property?: string }) {
  await screen.findByRole('option', { name: 'Villa Cotonou (XOF)' });
  fireEvent.change(field('expense-property'), { target: { value: fields.property ?? 'prop-1' } });
  fireEvent.change(field('expense-description'), { target: { value: fields.description } });
  fireEvent.change(field('expense-amount'), { target: { value: fields.amount } });
  if (fields.paid === false) fireEvent.click(screen.getByLabelText('Réglée immédiatement'));
}

const field = (id: string) => document.getElementById(id) as HTMLInputElement;
const save = () => fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));

afterEach(() => {
  cleanup();
  resetCore();
});

describe('ExpensesScreen', () => {
  it.each([
    ['paid at once in cash', true, 'cash', '2026-03-31', 'cash', 'Écriture : charge au débit, trésorerie au crédit.'],
    ['owed to the supplier', false, null, null, 'supplier_payable', 'Écriture : charge au débit, dette fournisseur au crédit.'],
  ])('records an expense %s with its entry, trimmed, and keeps the property for the next one', async (_n, paid, paidWith, paidOn, against, note) => {
    const { core } = setup({ record_expense: () => ({ id: 'e-1' }) });
    await fill({ amount: '25 000', description: '  Plomberie  ', paid });
    expect(screen.getByText(note)).toBeTruthy();
    expect(screen.queryByLabelText(/^Moyen/) !== null).toBe(paid);
    save();
    await waitFor(() => expect(core.callsOf('record_expense')).toHaveLength(1));
    const input = core.callsOf('record_expense')[0]!.input as Record<string, any>;
    expect(input.expense).toEqual({
      propertyId: 'prop-1', unitId: null, category: 'maintenance', vendor: null, description: 'Plomberie',
      currency: 'XOF', amountMinor: 25000, incurredOn: '2026-03-31', paidOn, paidWith,
    });
    expect('reference' in input.expense).toBe(false);
    expect(input.entry.lines.map((l: any) => [l.role, l.debitMinor, l.creditMinor])).toEqual([
      ['expense_maintenance', 25000, 0],
      [against, 0, 25000],
    ]);
    expect(input.entry).toMatchObject({ sourceType: 'expense', sourceId: 'pending', entryDate: '2026-03-31', description: 'Plomberie' });
    await waitFor(() => expect((field('expense-amount') as HTMLInputElement).value).toBe(''));
    expect(field('expense-property').value).toBe('prop-1');
    expect((field('expense-description') as HTMLInputElement).value).toBe('');
    expect(core.callsOf('list_expenses')).toHaveLength(2);
  }, 20000);

  it('stops on blank fields with the rule, and shows the parse and core refusals under the amount', async () => {
    const { core } = setup({ record_expense: () => { throw new Refusal('INVARIANT:MUST_BE_POSITIVE:amountMinor'); } });
    await screen.findByRole('option', { name: 'Villa Cotonou (XOF)' });
    save();
    expect(await screen.findByText('Champ obligatoire. La dépense est imputée à ce bien dans les rapports.')).toBeTruthy();
    expect(core.callsOf('record_expense')).toHaveLength(0);

    await fill({ amount: '12,5', description: 'Peinture' });
    save();
    await waitFor(() => expect(field('expense-amount').getAttribute('aria-invalid')).toBe('true'));
    expect(core.callsOf('record_expense')).toHaveLength(0);

    fireEvent.change(field('expense-amount'), { target: { value: '0' } });
    save();
    await waitFor(() => expect(core.callsOf('record_expense')).toHaveLength(1));
    expect((core.callsOf('record_expense')[0]!.input as any).expense.amountMinor).toBe(0);
    await waitFor(() => expect(field('expense-amount').getAttribute('aria-invalid')).toBe('true'));
  }, 20000);

  it('lists the current month with the owner and the limit, marks owed rows, and names unknown properties by id', async () => {
    const rows = [expense('e-1', { vendor: 'SONEB' }), expense('e-2', { paidOn: null, paidWith: null, propertyId: 'prop-old' })];
    const { core } = setup({ list_expenses: () => rows }, { ownerFilter: 'o1' });
    expect(await screen.findByText('SONEB')).toBeTruthy();
    expect(core.callsOf('list_expenses')[0]).toEqual({ filter: { from: '2026-03-01', to: '2026-03-31', ownerId: 'o1', limit: 2000 } });
    expect(screen.getByText('À payer')).toBeTruthy();
    expect(screen.getByText('prop-old')).toBeTruthy();
    expect(screen.getByText('2 lignes')).toBeTruthy();
    // The property filter offers the selected owner's properties only.
    const filter = screen.getByRole('group', { name: 'Filtrer' });
    expect(Array.from(filter.querySelectorAll('option')).map((o) => o.textContent)).toEqual(['Tous les biens', 'Villa Cotonou']);
  }, 20000);

  it.each([
    [0, /^0 lignes$/, false],
    [1, /^1 ligne$/, false],
    [2000, /^2\s000 lignes$/, true],
  ])('counts %i rows and warns at the limit', (count, text, warned) => {
    fakeCore({});
    render(
      <WithApp value={appContext(organization())}>
        <ListCountBar rows={count} limit={listRowLimit} highlighted={null} onShowAll={() => undefined} />
      </WithApp>,
    );
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByText(/^Seules les 2\s000 lignes les plus récentes sont affichées : resserrez la période\.$/) !== null).toBe(warned);
  });

  it('clears a chosen property when another owner is selected, and keeps the dates', async () => {
    const { core, view, org } = setup({}, { ownerFilter: '' });
    const filter = await screen.findByRole('group', { name: 'Filtrer' });
    await screen.findAllByRole('option', { name: 'Villa Cotonou' });
    fireEvent.change(filter.querySelector('select')!, { target: { value: 'prop-1' } });
    fireEvent.change(filter.querySelector('input')!, { target: { value: '2026-02-01' } });
    await waitFor(() => expect(core.callsOf('list_expenses').at(-1)).toEqual({ filter: { from: '2026-02-01', to: '2026-03-31', propertyId: 'prop-1', limit: 2000 } }));
    view.rerender(<WithApp value={appContext(org, { ownerFilter: 'o2' })}><ExpensesScreen /></WithApp>);
    await waitFor(() => expect(core.callsOf('list_expenses').at(-1)).toEqual({ filter: { from: '2026-02-01', to: '2026-03-31', ownerId: 'o2', limit: 2000 } }));
  }, 20000);

  it('opens on the expense the dashboard asks for, then back to the whole period', async () => {
    let cleared = 0;
    const { core } = setup(
      { list_expenses: () => [expense('e-9', { incurredOn: '2026-01-05' })] },
      { focus: { expenseId: 'e-9', date: '2026-01-05' }, clearFocus: () => { cleared += 1; } },
    );
    await screen.findByText('Opération ouverte depuis le tableau de bord.');
    expect(cleared).toBe(1);
    await waitFor(() => expect(core.callsOf('list_expenses').at(-1)).toEqual({ filter: { from: '2026-01-05', to: '2026-01-05', limit: 2000 } }));
    expect(document.getElementById('row-e-9')?.className).toBe('focused');
    fireEvent.click(screen.getByRole('button', { name: 'Voir toute la période' }));
    await waitFor(() => expect(core.callsOf('list_expenses').at(-1)).toEqual({ filter: { from: '2026-03-01', to: '2026-03-31', limit: 2000 } }));
    expect(screen.queryByText('Opération ouverte depuis le tableau de bord.')).toBeNull();
  }, 20000);
});
