// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { fakeCore, Refusal, resetCore } from '../controls/testing';
import { appContext, organization, WithApp } from '../settings/testContext';
import { PaymentsScreen } from './PaymentsScreen';

const lease = {
  id: 'lease-1', unitId: 'unit-1', tenantId: 'tenant-1', propertyId: 'prop-1', currency: 'XOF', unitLabel: 'A1',
  propertyName: 'Villa Cotonou', tenantName: 'Awa Diallo', status: 'active',
};
const charge = (id: string, category: string, amountMinor: number, dueDate: string) => ({
  id, propertyId: 'prop-1', unitId: 'unit-1', leaseId: 'lease-1', category, description: `${category} ${id}`,
  currency: 'XOF', amountMinor, amountPaidMinor: 0, dueDate, status: 'due',
});

function setup(recordPayment: (args: Record<string, unknown>) => unknown) {
  const synced: unknown[] = [];
  const core = fakeCore({
    list_leases: () => [lease],
    list_payments: () => [],
    list_properties: () => [],
    list_charges: () => [charge('c-rent', 'rent', 100000, '2026-03-05'), charge('c-fee', 'fee', 10000, '2026-03-20')],
    record_payment: recordPayment,
  });
  const org = organization();
  render(
    <WithApp value={appContext(org, { syncRent: async (l) => { synced.push(l); return { inserted: 0, skipped: 0, closed: [] }; } })}>
      <PaymentsScreen />
    </WithApp>,
  );
  return { core, synced };
}

async function fill(amount: string) {
  const select = await screen.findByRole('combobox', { name: /^Bail/ });
  await screen.findByRole('option', { name: /Villa Cotonou · A1 — Awa Diallo \(XOF\)/ });
  fireEvent.change(select, { target: { value: 'lease-1' } });
  fireEvent.change(screen.getByLabelText(/^Montant \(XOF\)/), { target: { value: amount } });
}

afterEach(() => {
  cleanup();
  resetCore();
});

describe('PaymentsScreen', () => {
  it('finds the receipt in progress again, and starting over forgets it', async () => {
    const kept = { leaseId: 'lease-1', amount: '25000', method: 'cash', receivedOn: '2026-03-02', reference: '', strategy: 'rent_first' };
    const core = fakeCore({
      list_leases: () => [lease],
      list_payments: () => [],
      list_properties: () => [],
      list_charges: () => [],
      get_form_draft: (args) =>
        args.key === 'payment:new' ? { key: 'payment:new', payload: JSON.stringify(kept), updatedAt: '2026-03-02T09:00:00Z' } : null,
      delete_form_draft: () => true,
    });
    render(
      <WithApp value={appContext(organization())}>
        <PaymentsScreen />
      </WithApp>,
    );
    await waitFor(() => expect((screen.getByLabelText(/^Montant \(XOF\)/) as HTMLInputElement).value).toBe('25000'));
    expect((screen.getByRole('combobox', { name: /^Moyen/ }) as HTMLSelectElement).value).toBe('cash');
    fireEvent.click(screen.getByRole('button', { name: 'Repartir de zéro' }));
    await waitFor(() => expect((screen.getByLabelText(/^Montant/) as HTMLInputElement).value).toBe(''));
    expect((screen.getByRole('combobox', { name: /^Moyen/ }) as HTMLSelectElement).value).toBe('mobile_money');
    expect(core.callsOf('delete_form_draft')).toContainEqual({ key: 'payment:new' });
  });

  it('previews 150 000 over a rent and a fee with 40 000 prepaid, and records it with its entry', async () => {
    const { core, synced } = setup(() => ({ id: 'pay-1', receiptNumber: 'REC-2026-0001' }));
    await fill('150000');
    const preview = await screen.findByLabelText('Affectation proposée');
    expect(preview.textContent).toContain('rent c-rent');
    expect(preview.textContent).toContain('fee c-fee');
    expect(preview.textContent).toContain('Avance locataire (non affectée)');
    expect(preview.textContent?.replace(/\s/g, '')).toContain('40000');
    expect(synced).toEqual([[expect.objectContaining({ id: 'lease-1' })]]);

    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer et numéroter le reçu' }));
    expect(await screen.findByText('Reçu REC-2026-0001 — enregistré.')).toBeTruthy();
    const [args] = core.callsOf('record_payment');
    const input = args!.input as Record<string, any>;
    expect(input.payment).toMatchObject({
      leaseId: 'lease-1', tenantId: 'tenant-1', method: 'mobile_money', amountMinor: 150000, reference: null, idempotencyKey: null,
    });
    expect('notes' in input.payment).toBe(false);
    expect(input.allocations).toEqual([
      { chargeId: 'c-rent', amountMinor: 100000 },
      { chargeId: 'c-fee', amountMinor: 10000 },
    ]);
    expect(input.prepaymentMinor).toBe(40000);
    const lines = input.entry.lines.map((l: any) => [l.role, l.debitMinor, l.creditMinor]);
    expect(lines).toEqual([
      ['mobile_money', 150000, 0],
      ['tenant_receivable', 0, 110000],
      ['tenant_prepayment', 0, 40000],
    ]);
    expect(input.entry.sourceId).toBe('pending');
    expect(input.entry.description).toBe('Encaissement Mobile money — A1 — Awa Diallo');
    await waitFor(() => expect((screen.getByLabelText(/^Montant \(XOF\)/) as HTMLInputElement).value).toBe(''));
  }, 20000);

  it('shows what the lease still owes as soon as it is chosen, before any amount', async () => {
    setup(() => ({ id: 'pay-1', receiptNumber: 'REC-2026-0001' }));
    const select = await screen.findByRole('combobox', { name: /^Bail/ });
    await screen.findByRole('option', { name: /Villa Cotonou · A1 — Awa Diallo \(XOF\)/ });
    fireEvent.change(select, { target: { value: 'lease-1' } });
    const owed = await waitFor(() => {
      const panel = document.querySelector('[data-testid="open-charges"]');
      expect(panel).toBeTruthy();
      return panel as HTMLElement;
    });
    const rows = [...owed.querySelectorAll('tr')].map((row) => [...row.querySelectorAll('td')].map((cell) => cell.textContent!.replace(/\s/g, ' ')));
    expect(rows).toEqual([
      ['rent c-rent Loyer', '05/03/2026', '100 000 FCFA'],
      ['fee c-fee Pénalité', '20/03/2026', '10 000 FCFA'],
      ['Total dû', '110 000 FCFA'],
    ]);
    fireEvent.change(screen.getByLabelText(/^Montant \(XOF\)/), { target: { value: '5000' } });
    await screen.findByLabelText('Affectation proposée');
    expect(document.querySelector('[data-testid="open-charges"]')).toBeNull();
  });

  it('refuses a blank lease, a bad amount and opens the duplicate banner with a fresh key', async () => {
    let refuse = true;
    const { core } = setup(() => {
      if (refuse) throw new Refusal('INVARIANT:DUPLICATE_PAYMENT:0a1b-2c');
      return { id: 'pay-2', receiptNumber: 'REC-2026-0002' };
    });
    await screen.findByRole('option', { name: /Villa Cotonou/ });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer et numéroter le reçu' }));
    expect(await screen.findByText(/Champ obligatoire\. L’encaissement s’impute/)).toBeTruthy();

    await fill('12,5');
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer et numéroter le reçu' }));
    await waitFor(() => expect(document.querySelector('.field-error')).toBeTruthy());
    expect(core.callsOf('record_payment')).toHaveLength(0);

    fireEvent.change(screen.getByLabelText(/^Montant \(XOF\)/), { target: { value: '50000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer et numéroter le reçu' }));
    expect(await screen.findByText(/Un encaissement identique .* existe déjà : 0a1b-2c\./)).toBeTruthy();
    refuse = false;
    fireEvent.click(screen.getByRole('button', { name: 'C’est un second paiement' }));
    expect(await screen.findByText('Reçu REC-2026-0002 — enregistré.')).toBeTruthy();
    const calls = core.callsOf('record_payment').map((a) => (a.input as any).payment.idempotencyKey);
    expect(calls[0]).toBeNull();
    expect(calls[1]).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  }, 20000);
});

describe('PaymentsScreen receipt button', () => {
  const payment = (id: string, receiptNumber: string | null) => ({
    id, propertyId: 'prop-1', unitId: 'unit-1', leaseId: 'lease-1', tenantId: 'tenant-1', method: 'cash', currency: 'XOF',
    amountMinor: 100000, prepaymentMinor: 0, receivedOn: '2026-03-04', reference: null, receiptNumber, status: 'confirmed',
    allocations: [{ chargeId: 'c-rent', amountMinor: 100000 }], reversal: null,
  });

  it('is disabled without a receipt number, and a failing export shows its message and sends nothing', async () => {
    const core = fakeCore({
      list_leases: () => [lease],
      list_payments: () => [payment('p1', 'REC-2026-000001'), payment('p2', null)],
      list_charges: () => [],
      list_properties: () => [],
      list_tenants: () => [],
    });
    render(
      <WithApp value={appContext(organization())}>
        <PaymentsScreen />
      </WithApp>,
    );
    const ready = await screen.findByRole('button', { name: 'Reçu PDF REC-2026-000001' });
    expect(ready.getAttribute('title')).toBe('Enregistrer le reçu en PDF (réimpression possible)');
    expect((screen.getByRole('button', { name: 'Reçu PDF' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(ready);
    expect(await screen.findByText('Bien introuvable ou archivé.')).toBeTruthy();
    expect(core.callsOf('dialog_save')).toEqual([]);
    expect(core.callsOf('export_document_pdf')).toEqual([]);
    await waitFor(() => expect((ready as HTMLButtonElement).disabled).toBe(false));
  });
});

describe('PaymentsScreen list filter', () => {
  const properties = [
    { id: 'prop-2', name: 'Immeuble Zinder', currency: 'XOF', ownerId: 'o1', units: [] },
    { id: 'prop-1', name: 'Villa Cotonou', currency: 'XOF', ownerId: 'o1', units: [] },
  ];

  it('lists the month up to today, then a property, then every date; a dashboard request shows its day', async () => {
    const core = fakeCore({ list_leases: () => [], list_payments: () => [], list_charges: () => [], list_properties: () => properties });
    const view = render(<WithApp value={appContext(organization())}><PaymentsScreen /></WithApp>);
    await screen.findByText('0 lignes');
    expect(core.callsOf('list_payments')[0]).toEqual({ filter: { from: '2026-03-01', to: '2026-03-31', limit: 2000 } });
    const bar = screen.getByRole('group', { name: 'Filtrer' });
    const [from, to] = Array.from(bar.querySelectorAll('input'));
    expect(to!.getAttribute('max')).toBe('2026-03-31');
    expect(from!.getAttribute('max')).toBe('2026-03-31');
    const select = bar.querySelector('select')!;
    expect(Array.from(select.options).map((o) => o.text)).toEqual(['Tous les biens', 'Immeuble Zinder', 'Villa Cotonou']);
    fireEvent.change(select, { target: { value: 'prop-1' } });
    await waitFor(() => expect(core.callsOf('list_payments').at(-1)).toEqual({ filter: { from: '2026-03-01', to: '2026-03-31', propertyId: 'prop-1', limit: 2000 } }));
    fireEvent.change(from!, { target: { value: '' } });
    fireEvent.change(to!, { target: { value: '' } });
    await waitFor(() => expect(core.callsOf('list_payments').at(-1)).toEqual({ filter: { propertyId: 'prop-1', limit: 2000 } }));
    view.unmount();

    render(
      <WithApp value={appContext(organization(), { focus: { paymentId: 'p9', date: '2026-01-05' } })}>
        <PaymentsScreen />
      </WithApp>,
    );
    await screen.findByText('Opération ouverte depuis le tableau de bord.');
    await waitFor(() => expect(core.callsOf('list_payments').at(-1)).toEqual({ filter: { from: '2026-01-05', to: '2026-01-05', limit: 2000 } }));
  }, 20000);
});

describe('PaymentsScreen and the tenant advance', () => {
  it('shows the advance the lease holds, and a reversal takes back what the advance paid since', async () => {
    const paid = {
      id: 'pay-1', organizationId: 'org-1', propertyId: 'prop-1', unitId: 'unit-1', leaseId: 'lease-1', tenantId: 'tenant-1',
      method: 'cash', currency: 'XOF', amountMinor: 200000, prepaymentMinor: 100000, receivedOn: '2026-02-04', reference: null,
      notes: null, receiptNumber: 'REC-2026-000001', status: 'confirmed', createdAt: '2026-02-04T10:00:00Z', reversal: null,
      // February when it was recorded; March later, from its advance.
      allocations: [{ chargeId: 'c-feb', amountMinor: 100000 }],
      advanceApplied: [{ chargeId: 'c-mar', amountMinor: 100000 }],
    };
    const core = fakeCore({
      list_leases: () => [{ ...lease, advanceHeldMinor: 40000 }],
      list_payments: () => [paid],
      list_properties: () => [],
      list_charges: () => [],
      reverse_payment: () => ({ ...paid, status: 'reversed' }),
    });
    render(
      <WithApp value={appContext(organization())}>
        <PaymentsScreen />
      </WithApp>,
    );
    const select = await screen.findByRole('combobox', { name: /^Bail/ });
    await screen.findByRole('option', { name: /Villa Cotonou/ });
    fireEvent.change(select, { target: { value: 'lease-1' } });
    expect((await screen.findByTestId('lease-advance')).textContent).toMatch(/^Avance détenue : 40\s?000\sFCFA\. Elle réglera/);

    fireEvent.click(await screen.findByRole('button', { name: 'Contre-passer' }));
    fireEvent.change(document.querySelector('#reversal-reason')!, { target: { value: 'Chèque sans provision' } });
    fireEvent.submit(document.querySelector('#reversal-reason')!.closest('form')!);
    await waitFor(() => expect(core.callsOf('reverse_payment')).toHaveLength(1));
    const [args] = core.callsOf('reverse_payment');
    const lines = (args!.input as any).entry.lines.map((l: any) => [l.role, l.debitMinor, l.creditMinor]);
    expect(lines).toEqual([
      ['cash', 0, 200000],
      ['tenant_receivable', 200000, 0],
    ]);
  });
});

