// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { fakeCore, Refusal, resetCore } from '../controls/testing';
import { Notices, useNotices } from '../controls/notices';
import { appContext, organization, WithApp } from '../settings/testContext';
import type { Lease } from '../lib/wire/leases';
import { useState } from 'react';
import { ConfirmModal, type ConfirmRequest } from '../controls/ConfirmModal';
import { DepositSettlementDialog, EndLeaseRow, useLeaseCancellation } from './LeaseEndActions';
import { leaseFlowErrorText } from './leaseEnd';

vi.setConfig({ testTimeout: 30_000 });
afterEach(() => {
  cleanup();
  resetCore();
});

const lease = {
  id: 'l1', unitId: 'u1', tenantId: 't1', propertyId: 'p1', currency: 'XOF', unitLabel: 'A1', propertyName: 'Villa Azur',
  tenantName: 'Awa Koffi', status: 'ended', startsOn: '2026-01-01', endsOn: '2026-03-15', endedAt: '2026-03-15',
  depositCollectedMinor: 500, depositSettledMinor: 0, depositDueMinor: 0, hasHistory: true,
} as Lease;

function Dialog({ onDone }: { onDone: () => void }) {
  const notices = useNotices();
  return <DepositSettlementDialog lease={lease} notices={notices} onClose={() => undefined} onDone={onDone} />;
}

describe('the deposit settlement dialog', () => {
  it('refuses a withholding above the deposit held, and settles the whole deposit otherwise', async () => {
    const core = fakeCore({ settle_deposit: () => ({ id: 's1' }) });
    const done = vi.fn();
    render(
      <WithApp value={appContext(organization())}>
        <Dialog onDone={done} />
      </WithApp>,
    );
    const amount = screen.getByLabelText(/Montant retenu/);
    const record = screen.getByRole('button', { name: 'Enregistrer le règlement' });
    fireEvent.change(amount, { target: { value: '600' } });
    expect(screen.getByText('La retenue ne peut pas dépasser le dépôt détenu.')).toBeTruthy();
    expect((record as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(amount, { target: { value: '100' } });
    expect((record as HTMLButtonElement).disabled).toBe(false);
    await act(async () => {
      fireEvent.click(record);
    });
    const [args] = core.callsOf('settle_deposit') as { input: Record<string, unknown> }[];
    expect(args!.input).toMatchObject({ leaseId: 'l1', refundedMinor: 400, withheldMinor: 100, method: 'mobile_money', settledOn: '2026-03-31', note: null });
    expect(done).toHaveBeenCalled();
  });
});

describe('what the settlement settles, shown before it is confirmed', () => {
  const withAdvance = { ...lease, advanceHeldMinor: 100 } as Lease;
  function AdvanceDialog() {
    const notices = useNotices();
    return <DepositSettlementDialog lease={withAdvance} notices={notices} onClose={() => undefined} onDone={() => undefined} />;
  }
  it.each([
    ['fr', /Avance du locataire détenue/, /Solde d’abord les échéances restées ouvertes/, '05/02/2026', 'Enregistrer le règlement'],
    ['en', /Tenant advance held/, /First settles the charges left open/, '2026-02-05', 'Record settlement'],
  ])('lists the charges the advance and the withholding settle (%s)', async (locale, advance, settles, due, button) => {
    const core = fakeCore({
      list_charges: () => [
        { id: 'feb', category: 'rent', description: 'Loyer février', dueDate: '2026-02-05', amountMinor: 300, amountPaidMinor: 0, status: 'overdue' },
      ],
      settle_deposit: () => ({ id: 's1' }),
    });
    render(
      <WithApp value={appContext(organization({ locale }))}>
        <AdvanceDialog />
      </WithApp>,
    );
    const block = await screen.findByTestId('settlement-charges');
    expect(block.textContent).toMatch(advance);
    // The advance alone first: February takes it.
    expect(block.textContent).toMatch(settles);
    expect(block.textContent).not.toContain(' + ');
    fireEvent.change(screen.getByLabelText(locale === 'en' ? /Amount withheld/ : /Montant retenu/), { target: { value: '400' } });
    const text = screen.getByTestId('settlement-charges').textContent ?? '';
    expect(text).toMatch(settles);
    expect(text).toContain(`Loyer février · ${due}`);
    expect(text).toContain(' + ');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: button }));
    });
    const [args] = core.callsOf('settle_deposit') as { input: { entry: { lines: { role: string; debitMinor?: number; creditMinor?: number }[] } } & Record<string, unknown> }[];
    expect(args!.input).toMatchObject({ refundedMinor: 100, withheldMinor: 400, advanceMinor: 100, method: 'mobile_money' });
    expect(args!.input.entry.lines.map((l) => [l.role, l.debitMinor ?? 0, l.creditMinor ?? 0])).toEqual([
      ['security_deposit_liability', 500, 0],
      ['tenant_prepayment', 100, 0],
      ['mobile_money', 0, 100],
      ['tenant_receivable', 0, 300],
      ['other_revenue', 0, 200],
    ]);
  });
});

function EndRow() {
  const notices = useNotices();
  return (
    <>
      <Notices notices={notices} />
      <EndLeaseRow lease={{ ...lease, status: 'active' }} notices={notices} confirm={() => undefined} onEnded={() => undefined} onClose={() => undefined} />
    </>
  );
}

describe('the refusals of the lease end', () => {
  it('shows an end before the start under the date, and its own words for a lease no longer active', async () => {
    const answers = ['INVARIANT:ENDS_BEFORE_START:endedOn', 'INVARIANT:lease is not active'];
    const core = fakeCore({
      lease_end_preview: () => {
        throw new Refusal(answers.shift()!);
      },
    });
    render(
      <WithApp value={appContext(organization())}>
        <EndRow />
      </WithApp>,
    );
    const field = screen.getByLabelText('Date de clôture');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    });
    expect(field.getAttribute('aria-invalid')).toBe('true');
    const described = (field.getAttribute('aria-describedby') ?? '').split(' ').map((id) => document.getElementById(id)?.textContent ?? '');
    expect(described.join(' ')).toContain('La date de fin précède la date de début.');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    });
    expect(await screen.findByText('Ce bail n’est plus actif.')).toBeTruthy();
    expect(core.callsOf('lease_end_preview')).toHaveLength(2);
  });

  it('words the flows’ own codes and leaves the others to the general mapper', () => {
    const cases: [string, string | null, string | null][] = [
      ['INVARIANT:CHARGE_CANCELLATIONS_MISMATCH', 'Les échéances à annuler ont changé entre l’aperçu et la validation. Réessayez.',
        'The charges to cancel changed between preview and confirmation. Please retry.'],
      ['INVARIANT:LEASE_HAS_HISTORY', 'Ce bail a des échéances ou des paiements : il ne peut pas être annulé, seulement clos.',
        'This lease has charges or payments: it cannot be cancelled, only ended.'],
      ['INVARIANT:DEPOSIT_LEASE_NOT_ENDED', 'Le dépôt se règle une fois le bail clos.', 'The deposit is settled once the lease has ended.'],
      ['INVARIANT:DEPOSIT_NOTHING_TO_SETTLE', 'Aucun dépôt encaissé ne reste à régler sur ce bail.', 'No collected deposit remains to settle on this lease.'],
      ['INVARIANT:PERIOD_CLOSED:2026-01-01|2026-03-31|SCI', null, null],
      ['INVARIANT:PAYMENT_IN_FUTURE:settledOn', null, null],
    ];
    for (const [error, fr, en] of cases) {
      expect(leaseFlowErrorText(error, 'fr')).toBe(fr);
      expect(leaseFlowErrorText(error, 'en')).toBe(en);
    }
  });
});

describe('the rule buttons of the deposit dialog', () => {
  it('mark the date and the method as required, each with its rule; a blank date stops the request', async () => {
    const core = fakeCore({ settle_deposit: () => ({ id: 's1' }) });
    render(
      <WithApp value={appContext(organization())}>
        <Dialog onDone={() => undefined} />
      </WithApp>,
    );
    const rules: [string, string][] = [
      ['settledOn', 'Elle date le règlement du dépôt et son écriture.'],
      ['method', 'Il indique comment le remboursement est versé, et le compte de trésorerie crédité.'],
    ];
    for (const [field, rule] of rules) {
      const block = document.querySelector(`[data-field="${field}"]`)!;
      expect(block.querySelector('.required-mark')).not.toBeNull();
      fireEvent.click(block.querySelector('.why-button')!);
      expect(block.querySelector('.field-why')!.textContent).toBe(rule);
    }
    const date = document.querySelector('[data-field="settledOn"] input') as HTMLInputElement;
    fireEvent.change(date, { target: { value: '' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Enregistrer le règlement' }));
    });
    expect(document.querySelector('[data-field="settledOn"] .field-error')!.textContent).toBe(
      'Champ obligatoire. Elle date le règlement du dépôt et son écriture.',
    );
    expect(document.activeElement).toBe(date);
    expect(core.callsOf('settle_deposit')).toEqual([]);
  });
});

function Cancelling() {
  const notices = useNotices();
  const [request, setRequest] = useState<ConfirmRequest | null>(null);
  const cancel = useLeaseCancellation(notices, setRequest, () => undefined);
  return (
    <>
      <Notices notices={notices} />
      <button type="button" onClick={() => cancel({ ...lease, status: 'active', hasHistory: false })}>go</button>
      <ConfirmModal request={request} onClose={() => setRequest(null)} />
    </>
  );
}

describe('the lease cancellation dialog', () => {
  it('keeps the typed reason when the core refuses it, and shows the refusal under the field', async () => {
    let refuse = true;
    const core = fakeCore({
      list_charges: () => [],
      cancel_lease: () => {
        if (refuse) throw new Refusal('INVARIANT:TOO_SHORT:reason|5');
        return { ...lease, status: 'cancelled' };
      },
    });
    render(
      <WithApp value={appContext(organization())}>
        <Cancelling />
      </WithApp>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'go' }));
    fireEvent.change(screen.getByLabelText('Motif (5 caractères minimum)'), { target: { value: 'Ép' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Annuler le bail' }));
    });
    const reason = (await screen.findByLabelText('Motif (5 caractères minimum)')) as HTMLInputElement;
    await vi.waitFor(() => expect(document.getElementById('lease-cancel-refusal')).not.toBeNull());
    expect(reason.value).toBe('Ép');
    expect(document.getElementById('lease-cancel-refusal')!.textContent).toBe('Trop court : au moins 5 caractères.');
    refuse = false;
    fireEvent.change(screen.getByLabelText('Motif (5 caractères minimum)'), { target: { value: 'Bail saisi deux fois' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Annuler le bail' }));
    });
    expect(await screen.findByText('Bail annulé.')).toBeTruthy();
    expect(core.callsOf('cancel_lease').map((a) => (a as { input: { reason: string } }).input.reason)).toEqual(['Ép', 'Bail saisi deux fois']);
  });
});
