// @vitest-environment jsdom
import { cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeCore, Refusal, resetCore, type Handler } from '../controls/testing';
import { appContext, organization, WithApp } from '../settings/testContext';
import type { Lease } from '../lib/wire/leases';
import type { Tenant } from '../lib/wire/tenants';
import { TenantsScreen } from './TenantsScreen';

vi.setConfig({ testTimeout: 30_000 });
// The machine running the tests may be busy: give the screen time to answer.
configure({ asyncUtilTimeout: 5000 });
afterEach(() => {
  cleanup();
  resetCore();
});

const tenant = (id: string, lastName: string, firstName: string): Tenant =>
  ({ id, lastName, firstName, email: null, phoneE164: null, notes: null, archivedAt: null }) as Tenant;

const lease = (over: Partial<Lease>): Lease =>
  ({
    id: 'l1', unitId: 'u1', tenantId: 't1', propertyId: 'p1', currency: 'XOF', unitLabel: 'A1', propertyName: 'Villa Azur',
    tenantName: 'Koffi Awa', status: 'active', startsOn: '2026-01-01', endsOn: null, endedAt: null, dueDay: 5,
    monthlyRentMinor: 150000, securityDepositMinor: 0, chargeTrackingStartsOn: '2026-01-01', prorateFirstMonth: false,
    prorateLastMonth: false, lateFeeEnabled: false, lateFeeBasisPoints: 500, lateFeeAfterDays: 30,
    contractReference: 'BAIL-2026-0001', notes: null, hasHistory: true, depositCollectedMinor: 0, depositSettledMinor: 0,
    depositDueMinor: 0, ...over,
  }) as Lease;

function setup(tenants: Tenant[], leases: Lease[], handlers: { [name: string]: Handler } = {}, locale: 'fr' | 'en' = 'fr') {
  const core = fakeCore({
    list_tenants: () => tenants,
    list_leases: () => leases,
    list_properties: () => [],
    all_tenant_facts: () => [],
    get_form_draft: () => null,
    save_form_draft: () => ({ updatedAt: '2026-03-31T10:00:00Z' }),
    delete_form_draft: () => null,
    list_charges: () => [],
    ...handlers,
  });
  render(
    <WithApp value={appContext({ ...organization(), locale })}>
      <TenantsScreen />
    </WithApp>,
  );
  return core;
}

describe('deleting a tenant from the directory', () => {
  it('chooses the dialog from the leases, and words the notice after the core’s answer', async () => {
    const cases: { leases: Lease[]; answer: { deleted: boolean; archived: boolean }; title: string; confirm: string; notice: string }[] = [
      { leases: [], answer: { deleted: true, archived: false }, title: 'Supprimer Awa Koffi ?', confirm: 'Supprimer', notice: 'Locataire supprimé.' },
      // Only a cancelled lease: the delete dialog, but the core keeps the history.
      { leases: [lease({ status: 'cancelled' })], answer: { deleted: false, archived: true }, title: 'Supprimer Awa Koffi ?', confirm: 'Supprimer', notice: 'Locataire archivé (historique conservé).' },
      { leases: [lease({ status: 'ended' })], answer: { deleted: false, archived: true }, title: 'Archiver Awa Koffi ?', confirm: 'Archiver', notice: 'Locataire archivé (historique conservé).' },
    ];
    for (const c of cases) {
      const core = setup([tenant('t1', 'Koffi', 'Awa')], c.leases, { delete_tenant: () => c.answer });
      fireEvent.click(await screen.findByRole('button', { name: 'Supprimer' }));
      const dialog = await screen.findByRole('dialog');
      expect(within(dialog).getByRole('heading').textContent).toBe(c.title);
      fireEvent.click(within(dialog).getByRole('button', { name: c.confirm }));
      expect(await screen.findByText(c.notice)).toBeTruthy();
      expect(core.callsOf('delete_tenant')).toEqual([{ tenantId: 't1' }]);
      await waitFor(() => expect(core.callsOf('list_tenants').length).toBeGreaterThan(1));
      cleanup();
      resetCore();
    }
  });

  it('only informs while the tenant has an active lease', async () => {
    const core = setup([tenant('t1', 'Koffi', 'Awa')], [lease({ status: 'ended', propertyName: 'Ancien' }), lease({ id: 'l2' })]);
    fireEvent.click(await screen.findByRole('button', { name: 'Supprimer' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('Ce locataire a un bail actif');
    expect(dialog.textContent).toContain(
      'Awa Koffi occupe « Villa Azur · A1 ». Clôturez ce bail dans l’onglet Baux avant de supprimer ou d’archiver le locataire.',
    );
    fireEvent.click(within(dialog).getByRole('button', { name: 'Fermer' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(core.callsOf('delete_tenant')).toEqual([]);
  });
});

describe('the directory', () => {
  it('asks for the rents assessed by today counted, and shows the badge and what is owed from them', async () => {
    const rent = { leaseId: 'l1', category: 'rent', currency: 'XOF', amountMinor: 150000, status: 'overdue' };
    const core = setup([tenant('t1', 'Koffi', 'Awa'), tenant('t2', 'Mensah', 'Kofi')], [lease({})], {
      all_tenant_facts: () => [
        {
          tenantId: 't1', leases: [], depositSettlements: [], otherOwnerLeaseCount: 0,
          // Six rents paid on time and one 20 days late, counted; one unpaid since 2026-03-05.
          settledRents: [{ daysLate: 0, count: 6 }, { daysLate: 20, count: 1 }],
          charges: [{ ...rent, id: 'c3', dueDate: '2026-03-05', paidMinor: 50000, settledOn: null }],
        },
        {
          tenantId: 't2', leases: [], depositSettlements: [], otherOwnerLeaseCount: 0,
          settledRents: [{ daysLate: 2, count: 6 }], charges: [],
        },
      ],
    });
    // round((600 + 40 + 0) / 8) = 80 with 8 assessed rents: silver; six on time: gold 100.
    expect(await screen.findByRole('img', { name: 'Badge Argent, score 80 sur 100' })).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Badge Or, score 100 sur 100' })).toBeTruthy();
    expect(screen.getByText('depuis 26 j')).toBeTruthy();
    expect(core.callsOf('all_tenant_facts')).toEqual([{ ownerId: null, settledRentsDueBy: '2026-03-27' }]);
  });
});

describe('the new-tenant form', () => {
  it('stops a blank last name and sends nothing; shows an e-mail conflict under the e-mail', async () => {
    const core = setup([tenant('t1', 'Koffi', 'Awa')], [], {
      create_tenant: () => {
        throw new Refusal('CONFLICT:TENANT_EMAIL');
      },
    });
    fireEvent.click(await screen.findByRole('button', { name: /Nouveau locataire/ }));
    fireEvent.change(screen.getByRole('textbox', { name: /Prénom/ }), { target: { value: 'Jean' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    expect(await screen.findByText(/Champ obligatoire\./)).toBeTruthy();
    expect(core.callsOf('create_tenant')).toEqual([]);

    fireEvent.change(screen.getByRole('textbox', { name: /^Nom/ }), { target: { value: 'Dossou' } });
    fireEvent.change(screen.getByLabelText('E-mail'), { target: { value: ' awa@example.org ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    await waitFor(() => expect(core.callsOf('create_tenant')).toHaveLength(1));
    expect(core.callsOf('create_tenant')[0]!.input).toEqual({ lastName: 'Dossou', firstName: 'Jean', email: 'awa@example.org', phoneE164: null, notes: null });
    const email = screen.getByLabelText('E-mail');
    await waitFor(() => {
      const described = (email.getAttribute('aria-describedby') ?? '').split(' ').map((id) => document.getElementById(id)?.textContent ?? '');
      expect(described.join(' ')).toContain('Un locataire utilise déjà cette adresse e-mail.');
    });
  });
});

describe('the new-lease draft', () => {
  it('reopens the form on the Leases tab with the kept values, and forgets the draft on cancel', async () => {
    const kept = { notes: 'Clés remises', rentText: '120000' };
    const core = setup([tenant('t1', 'Koffi', 'Awa')], [], {
      get_form_draft: (args) => (args.key === 'lease:new' ? { key: 'lease:new', payload: JSON.stringify(kept), updatedAt: '2026-03-30T09:00:00Z' } : null),
    });
    expect(await screen.findByText(/Saisie reprise/)).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Baux' }).getAttribute('aria-selected')).toBe('true');
    expect((screen.getByLabelText('Remarques internes') as HTMLInputElement).value).toBe('Clés remises');
    expect((document.querySelector('.lease-form .date-input input') as HTMLInputElement).value).toBe('31/03/2026');
    const card = screen.getByText('Nouveau bail', { selector: 'h2, h3' }).closest('section')!;
    fireEvent.click(within(card).getByRole('button', { name: 'Annuler' }));
    await waitFor(() => expect(core.callsOf('delete_form_draft')).toContainEqual({ key: 'lease:new' }));
    expect(screen.queryByLabelText('Remarques internes')).toBeNull();
  });
});

describe('the leases list', () => {
  it('writes the late fee with a decimal comma in both languages', async () => {
    for (const [locale, text] of [
      ['fr', 'pénalité 7,5 % après 10 j'],
      ['en', 'late fee 7,5 % after 10 j'],
    ] as const) {
      setup([], [lease({ lateFeeEnabled: true, lateFeeBasisPoints: 750, lateFeeAfterDays: 10 })], {}, locale);
      fireEvent.click(await screen.findByRole('tab', { name: locale === 'fr' ? 'Baux' : 'Leases' }));
      expect(await screen.findByText(text)).toBeTruthy();
      cleanup();
      resetCore();
    }
  });

  it('counts every lease not active as ended, and gives each ended lease only the actions it allows', async () => {
    setup([], [
      lease({ id: 'a', unitLabel: 'A1' }),
      lease({ id: 'c', unitLabel: 'C1', status: 'cancelled', hasHistory: false }),
      lease({ id: 'h', unitLabel: 'H1', status: 'ended', securityDepositMinor: 500, depositCollectedMinor: 500 }),
      lease({ id: 's', unitLabel: 'S1', status: 'ended', securityDepositMinor: 500, depositCollectedMinor: 500, depositSettledMinor: 500 }),
    ]);
    fireEvent.click(await screen.findByRole('tab', { name: 'Baux' }));
    expect(await screen.findByRole('button', { name: 'Actifs · 1' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Terminés · 3' }));
    const rowOf = (label: string) => screen.getByText(new RegExp(`Unité ${label} ·`)).closest('tr')!;
    const actions = (label: string) => within(rowOf(label)).queryAllByRole('button').map((b) => b.textContent);
    expect(actions('C1')).toEqual([]);
    expect(actions('H1')).toEqual(['Régler le dépôt']);
    expect(rowOf('H1').textContent).toContain('détenu');
    expect(rowOf('H1').textContent).toContain('dépôt à régler');
    expect(actions('S1')).toEqual([]);
    expect(rowOf('S1').textContent).toContain('réglé');
    expect(rowOf('S1').textContent).not.toContain('dépôt à régler');
  });

  it('offers to invoice a deposit that has no charge, and sends it with its entry', async () => {
    const uninvoiced = lease({ id: 'l9', securityDepositMinor: 300000, hasHistory: false });
    const invoiced = lease({ id: 'l8', unitLabel: 'B2', securityDepositMinor: 200000 });
    const core = setup([], [uninvoiced, invoiced], {
      list_charges: (args) => ((args.filter as { leaseId: string }).leaseId === 'l8' ? [{ id: 'c', category: 'deposit', status: 'due' }] : []),
      insert_charges: () => ({ inserted: 1, skipped: 0 }),
    });
    fireEvent.click(await screen.findByRole('tab', { name: 'Baux' }));
    expect(await screen.findByText('dépôt non facturé')).toBeTruthy();
    const buttons = await screen.findAllByRole('button', { name: 'Facturer le dépôt' });
    expect(buttons).toHaveLength(1);
    fireEvent.click(buttons[0]!);
    expect(await screen.findByText('Dépôt de garantie facturé.')).toBeTruthy();
    const [args] = core.callsOf('insert_charges');
    const [item] = args!.items as { charge: Record<string, unknown>; entry: { lines: { role: string; debitMinor: number; creditMinor: number }[] } }[];
    expect(item!.charge).toMatchObject({ leaseId: 'l9', category: 'deposit', amountMinor: 300000, dueDate: '2026-01-01', source: 'manual' });
    expect(item!.entry.lines.map((l) => [l.role, l.debitMinor, l.creditMinor])).toEqual([
      ['tenant_receivable', 300000, 0],
      ['security_deposit_liability', 0, 300000],
    ]);
  });
});

describe('the tenant file', () => {
  const facts = {
    tenantId: 't1', leases: [], charges: [], allocations: [], depositSettlements: [], documents: [], otherOwnerLeaseCount: 0,
  };

  it('warns of clear storage once the details form opens, and clears every detail with ten nulls', async () => {
    const core = setup([{ ...tenant('t1', 'Koffi', 'Awa'), profession: null } as Tenant], [], {
      tenant_facts: () => facts,
      update_tenant_details: () => tenant('t1', 'Koffi', 'Awa'),
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Ouvrir la fiche de Koffi Awa' }));
    expect(await screen.findByText('Aucune information complémentaire.')).toBeTruthy();
    expect(screen.queryByText(/La base n’est pas chiffrée/)).toBeNull();
    expect(await screen.findByText('Aucun loyer évalué pour l’instant : un loyer compte à partir du 4e jour après son échéance.')).toBeTruthy();
    expect(screen.getByText('Aucune série')).toBeTruthy();
    expect(screen.getByText('Aucun loyer sur ces 12 mois.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Modifier : Informations complémentaires' }));
    expect(screen.getByText(/La base n’est pas chiffrée/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Téléphone du garant'), { target: { value: '+229 97-00.00 00' } });
    expect((screen.getByLabelText('Téléphone du garant') as HTMLInputElement).value).toBe('+22997000000');
    fireEvent.change(screen.getByLabelText('Téléphone du garant'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    expect(await screen.findByText('Informations complémentaires enregistrées.')).toBeTruthy();
    const [args] = core.callsOf('update_tenant_details');
    expect(args!.tenantId).toBe('t1');
    expect(Object.values(args!.input as object)).toEqual(Array(10).fill(null));
  });

  it('shows a refusal of the core under the detail it names, and saves nothing', async () => {
    setup([tenant('t1', 'Koffi', 'Awa')], [], {
      tenant_facts: () => facts,
      update_tenant_details: () => {
        throw new Refusal('INVARIANT:PHONE_FORMAT:guarantorPhone');
      },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Ouvrir la fiche de Koffi Awa' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Modifier : Informations complémentaires' }));
    const phone = screen.getByLabelText('Téléphone du garant');
    fireEvent.change(phone, { target: { value: '97000000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(phone.getAttribute('aria-invalid')).toBe('true'));
    const described = (phone.getAttribute('aria-describedby') ?? '').split(' ').map((id) => document.getElementById(id)?.textContent ?? '');
    expect(described.join(' ')).toContain('Numéro au format international attendu');
    expect(screen.queryByText('Informations complémentaires enregistrées.')).toBeNull();
    expect(screen.getByLabelText('Téléphone du garant')).toBe(phone);
  });

  it('counts the leases of other owners under an owner filter, and opens a payment for the active lease that started last', async () => {
    const navigate = vi.fn();
    fakeCore({
      list_tenants: () => [tenant('t1', 'Koffi', 'Awa')],
      list_leases: () => [],
      list_properties: () => [],
      all_tenant_facts: () => [{ ...facts, leases: [{ id: 'l1' }] }],
      get_form_draft: () => null,
      list_charges: () => [],
      tenant_facts: () => ({
        ...facts,
        otherOwnerLeaseCount: 2,
        leases: [
          { id: 'l0', propertyId: 'p1', propertyName: 'Villa', unitId: 'u0', unitLabel: 'A0', currency: 'XOF', status: 'active', startsOn: '2025-06-01', endsOn: null, endedAt: null, monthlyRentMinor: 1000, securityDepositMinor: 0 },
          { id: 'l1', propertyId: 'p1', propertyName: 'Villa', unitId: 'u1', unitLabel: 'A1', currency: 'XOF', status: 'active', startsOn: '2026-01-01', endsOn: null, endedAt: null, monthlyRentMinor: 1000, securityDepositMinor: 0 },
        ],
      }),
    });
    render(
      <WithApp value={appContext(organization(), { ownerFilter: 'o1', ownerFilterName: 'SCI Azur', navigate })}>
        <TenantsScreen />
      </WithApp>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Ouvrir la fiche de Koffi Awa' }));
    expect(await screen.findByText('Fiche limitée à SCI Azur : ce locataire a aussi 2 baux chez d’autres propriétaires.')).toBeTruthy();
    expect((await screen.findAllByText('aucun')).length).toBe(2);
    fireEvent.click(screen.getByRole('button', { name: /Nouvel encaissement/ }));
    expect(navigate).toHaveBeenCalledWith('payments', { newForLease: 'l1' });
  });
});
