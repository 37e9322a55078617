// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { fakeCore, resetCore } from '../controls/testing';
import { useNotices } from '../controls/notices';
import { appContext, organization, WithApp } from '../settings/testContext';
import type { Lease } from '../lib/wireTypes';
import { DepositSettlementDialog } from './LeaseEndActions';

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
