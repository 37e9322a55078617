// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { fakeCore, Refusal, resetCore } from '../controls/testing';
import { appContext, organization, WithApp } from '../settings/testContext';
import { ChargesScreen } from './ChargesScreen';
import { issueThrough } from './horizon';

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
    await waitFor(() => expect(screen.queryByText('Total de la vue') !== null).toBe(shown));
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

describe('ChargesScreen view total', () => {
  it('leaves cancelled charges out of the amounts, the paid amounts and their difference', async () => {
    fakeCore({
      refresh_overdue_statuses: () => 0,
      list_charges: () => [
        { ...charge('a', 'XOF', 1000), amountPaidMinor: 400, status: 'partially_paid' },
        charge('b', 'XOF', 2000),
        { ...charge('c', 'XOF', 5000), status: 'cancelled', cancellationReason: 'Erreur' },
      ],
    });
    render(<WithApp value={appContext(organization())}><ChargesScreen /></WithApp>);
    const label = await screen.findByText('Total de la vue');
    const cells = Array.from(label.closest('tr')!.querySelectorAll('td')).map((td) => td.textContent!.replace(/\s/g, ''));
    expect(cells.slice(1, 4)).toEqual(['3000FCFA', '400FCFA', '2600FCFA']);
    expect(document.getElementById('row-c')!.textContent).toContain('Loyer — Erreur');
    const cancelled = document.getElementById('row-c')!.querySelectorAll('td');
    expect(cancelled[5]!.textContent).toBe('—');
  }, 20000);
});

describe('ChargesScreen manual charge', () => {
  const properties = [
    { id: 'p-eur', name: 'Immeuble Lyon', currency: 'EUR', units: [{ id: 'u-let', label: 'B1' }, { id: 'u-free', label: 'B2' }] },
    { id: 'p-xof', name: 'Villa Cotonou', currency: 'XOF', units: [{ id: 'u-x', label: 'A1' }] },
  ];
  const leases = [
    { id: 'l-old', unitId: 'u-let', status: 'ended' },
    { id: 'l-now', unitId: 'u-let', status: 'active' },
  ];
  const field = (id: string) => document.getElementById(id) as HTMLInputElement;

  function open(insert: (args: Record<string, unknown>) => unknown) {
    const core = fakeCore({
      refresh_overdue_statuses: () => 0,
      list_charges: () => [],
      list_properties: () => properties,
      list_leases: () => leases,
      get_form_draft: () => null,
      save_form_draft: (args) => ({ ...args, updatedAt: '2026-03-31T10:00:00Z' }),
      delete_form_draft: () => true,
      insert_charges: insert,
    });
    render(<WithApp value={appContext(organization())}><ChargesScreen /></WithApp>);
    return core;
  }

  it.each([
    ['a let unit goes to its active lease', 'u-let', '12,50', { propertyId: 'p-eur', leaseId: 'l-now', currency: 'EUR', amountMinor: 1250 }],
    ['a vacant unit has no lease', 'u-free', '3', { propertyId: 'p-eur', leaseId: null, currency: 'EUR', amountMinor: 300 }],
  ])('inserts the charge with its entry: %s', async (_n, unitId, amount, expected) => {
    const core = open(() => ({ inserted: 1, skipped: 0, chargeIds: ['x'] }));
    expect(await screen.findByText('Aucune échéance dans cette vue')).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: 'Échéance manuelle' }));
    expect(screen.getByRole('heading', { name: 'Nouvelle échéance manuelle' })).toBeTruthy();
    await screen.findByRole('option', { name: 'Immeuble Lyon · B1 (EUR)' });
    fireEvent.change(field('manual-charge-unit'), { target: { value: unitId } });
    fireEvent.change(field('manual-charge-category'), { target: { value: 'utilities' } });
    fireEvent.change(field('manual-charge-description'), { target: { value: ' Eau — mars ' } });
    fireEvent.change(field('manual-charge-amount'), { target: { value: amount } });
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter l’échéance' }));
    expect(await screen.findByText('Échéance ajoutée.')).toBeTruthy();
    const args = core.callsOf('insert_charges')[0]!;
    expect(args.asOf).toBe('2026-03-31');
    const [item] = args.items as { charge: Record<string, unknown>; entry: any }[];
    expect(item!.charge).toMatchObject({
      ...expected, unitId, category: 'utilities', description: 'Eau — mars', dueDate: '2026-03-31', source: 'manual',
    });
    expect(item!.charge.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(item!.entry).toMatchObject({ sourceType: 'charge', entryDate: '2026-03-31', currency: 'EUR' });
    expect(item!.entry.lines.map((l: any) => [l.role, l.debitMinor, l.creditMinor])).toEqual([
      ['tenant_receivable', expected.amountMinor, 0],
      ['other_revenue', 0, expected.amountMinor],
    ]);
    expect(screen.queryByRole('heading', { name: 'Nouvelle échéance manuelle' })).toBeNull();
  }, 20000);

  it('refuses a missing unit and twelve and a half in XOF before any call', async () => {
    const core = open(() => ({ inserted: 1, skipped: 0, chargeIds: [] }));
    fireEvent.click(await screen.findByRole('button', { name: 'Échéance manuelle' }));
    fireEvent.change(field('manual-charge-description'), { target: { value: 'Frais' } });
    fireEvent.change(field('manual-charge-amount'), { target: { value: '12,5' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter l’échéance' }));
    await waitFor(() => expect(field('manual-charge-unit').getAttribute('aria-invalid')).toBe('true'));
    await screen.findByRole('option', { name: 'Villa Cotonou · A1 (XOF)' });
    fireEvent.change(field('manual-charge-unit'), { target: { value: 'u-x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter l’échéance' }));
    await waitFor(() => expect(field('manual-charge-amount').getAttribute('aria-invalid')).toBe('true'));
    expect(core.callsOf('insert_charges')).toHaveLength(0);
  }, 20000);
});

describe('ChargesScreen property and owner filters', () => {
  it('offers the owner’s properties, lists one of them, and opens a charge asked for by the dashboard in the all view', async () => {
    let cleared = 0;
    const core = fakeCore({
      refresh_overdue_statuses: () => 0,
      list_charges: () => [charge('a', 'XOF', 1000)],
      list_properties: () => [
        { id: 'p1', name: 'Villa Cotonou', currency: 'XOF', ownerId: 'o1', units: [] },
        { id: 'p2', name: 'Immeuble Lyon', currency: 'EUR', ownerId: 'o2', units: [] },
      ],
      list_leases: () => [],
      get_form_draft: () => null,
    });
    render(
      <WithApp value={appContext(organization(), { ownerFilter: 'o1', focus: { chargeId: 'a', date: '2026-03-01' }, clearFocus: () => { cleared += 1; } })}>
        <ChargesScreen />
      </WithApp>,
    );
    await screen.findByRole('option', { name: 'Villa Cotonou' });
    expect(screen.queryByRole('option', { name: 'Immeuble Lyon' })).toBeNull();
    await waitFor(() => expect(document.getElementById('row-a')?.className).toBe('focused'));
    expect(cleared).toBe(1);
    expect(core.callsOf('list_charges').at(-1)).toEqual({ filter: { ownerId: 'o1', limit: 2000 } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Bien' }), { target: { value: 'p1' } });
    await waitFor(() => expect(core.callsOf('list_charges').at(-1)).toEqual({ filter: { propertyId: 'p1', ownerId: 'o1', limit: 2000 } }));
  }, 20000);
});

describe('rent issuance horizon', () => {
  it.each([
    ['7', 1, '2026-04-07'],
    ['30', 1, '2026-04-30'],
    ['90', 1, '2026-06-29'],
    ['fiscal', 1, '2026-12-31'],
    // A fiscal year from July: today (31 March) lies in the year that ends on 30 June.
    ['fiscal', 7, '2026-06-30'],
    // From April: today is the last day of the fiscal year.
    ['fiscal', 4, '2026-03-31'],
  ] as const)('%s days (fiscal start %i) from 2026-03-31 run through %s', (horizon, start, through) => {
    expect(issueThrough('2026-03-31', horizon, start)).toBe(through);
  });

  it('issues rent through the chosen horizon for the loaded leases and reports the counts and the closed months', async () => {
    const lease = {
      id: 'L1', propertyId: 'p', unitId: 'u', unitLabel: 'A1', tenantName: 'Awa Koffi', currency: 'XOF', status: 'active',
      monthlyRentMinor: 100_000, startsOn: '2026-01-01', endsOn: null, endedAt: null, chargeTrackingStartsOn: '2026-03-01',
      dueDay: 5, prorateFirstMonth: false, prorateLastMonth: false,
    };
    const core = fakeCore({
      refresh_overdue_statuses: () => 0,
      list_charges: () => [],
      list_properties: () => [],
      list_leases: () => [lease],
      // A batch holding April is refused (closed period); sent one by one, March was already there.
      insert_charges: (args) => {
        const starts = (args.items as { charge: { periodStart: string } }[]).map((item) => item.charge.periodStart);
        if (starts.includes('2026-04-01')) throw new Refusal('INVARIANT:PERIOD_CLOSED:2026-04-01|2026-04-30|Moi');
        return starts[0] === '2026-03-01' ? { inserted: 0, skipped: 1 } : { inserted: starts.length, skipped: 0 };
      },
    });
    render(<WithApp value={appContext(organization({ fiscalYearStartMonth: 7 }))}><ChargesScreen /></WithApp>);
    await screen.findByText('Aucune échéance dans cette vue');
    expect(screen.getByText(/^Les loyers du mois en cours sont émis automatiquement/)).toBeTruthy();
    const horizon = screen.getByLabelText('Émettre jusqu’à') as HTMLSelectElement;
    expect(horizon.value).toBe('30');
    expect([...horizon.options].map((option) => option.text)).toEqual(['dans 7 jours', 'dans 30 jours', 'dans 90 jours', 'la fin de l’exercice']);
    await waitFor(() => expect(core.callsOf('list_leases')).toHaveLength(1));
    fireEvent.change(horizon, { target: { value: 'fiscal' } });
    fireEvent.click(screen.getByRole('button', { name: 'Émettre les loyers' }));
    // March to June (the fiscal year ends on 30 June); April lies in a closed period.
    await screen.findByText('2 échéance(s) créée(s), 1 déjà existante(s). 1 mois en période clôturée laissé(s) de côté : 2026-04.');
    const sent = core.callsOf('insert_charges')[0]!.items as { charge: { periodStart: string } }[];
    expect(sent.map((item) => item.charge.periodStart)).toEqual(['2026-03-01', '2026-04-01', '2026-05-01', '2026-06-01']);
  }, 20000);
});

describe('ChargesScreen cancellation refused', () => {
  it.each([
    ['fr', 'INVARIANT:charge already cancelled', 'Cette échéance est déjà annulée.'],
    ['en', 'INVARIANT:charge already cancelled', 'This charge is already cancelled.'],
    ['fr', 'INVARIANT:cannot cancel a charge that already received payments', 'Cette échéance a déjà reçu des paiements : contre-passez-les avant de l’annuler.'],
    ['en', 'INVARIANT:cannot cancel a charge that already received payments', 'This charge already received payments: reverse them before cancelling.'],
  ])('in %s, "%s" shows the error mapper’s text', async (locale, refusal, shown) => {
    const core = fakeCore({
      refresh_overdue_statuses: () => 0,
      list_charges: () => [charge('a', 'XOF', 1000)],
      cancel_charge: () => { throw new Refusal(refusal); },
    });
    render(<WithApp value={appContext(organization({ locale }))}><ChargesScreen /></WithApp>);
    const en = locale === 'en';
    await screen.findByText('Loyer a');
    fireEvent.click(screen.getByRole('button', { name: en ? 'Cancel' : 'Annuler' }));
    fireEvent.change(screen.getByLabelText(en ? 'Cancellation reason (at least 5 characters)' : 'Motif de l’annulation (5 caractères minimum)'),
      { target: { value: 'Erreur de saisie' } });
    fireEvent.click(screen.getByRole('button', { name: en ? 'Cancel the charge' : 'Annuler l’échéance' }));
    await waitFor(() => expect(core.callsOf('cancel_charge')).toHaveLength(1));
    expect(await screen.findByText(shown)).toBeTruthy();
  }, 20000);
});
