// The part of the deposit settlement dialog that shows, before the user confirms, what the
// tenant's advance and the withholding settle of the charges the lease left open, and the advance
// refunded with the deposit.
import { useEffect, useState } from 'react';
import { money } from '../../vodedud-core/money';
import { api } from '../lib/api';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Charge } from '../lib/wire/charges';
import type { Lease } from '../lib/wire/leases';
import { useApp } from '../controls/context';
import { heldAdvance, type SettlementPlan } from './leaseEnd';

/** The lease's charges left open. */
export function loadOpenLeaseCharges(leaseId: string): Promise<Charge[]> {
  return api.listCharges({ leaseId, statuses: ['due', 'partially_paid', 'overdue'], limit: 1000 });
}

/** The lease's charges left open, once loaded (null while loading). */
export function useOpenLeaseCharges(lease: Lease): Charge[] | null {
  const [charges, setCharges] = useState<Charge[] | null>(null);
  useEffect(() => {
    let live = true;
    loadOpenLeaseCharges(lease.id)
      .then((list) => live && setCharges(list))
      .catch(() => live && setCharges([]));
    return () => {
      live = false;
    };
  }, [lease.id]);
  return charges;
}

export function SettlementCharges({ lease, charges, plan }: { lease: Lease; charges: readonly Charge[]; plan: SettlementPlan }) {
  const { t, locale } = useApp();
  const amount = (minor: number) => formatMoney(money(minor, lease.currency), { locale });
  const advance = heldAdvance(lease);
  const byId = new Map(charges.map((c) => [c.id, c]));
  if (advance === 0 && plan.settled.length === 0) return null;
  return (
    <div className="settlement-charges stack" data-testid="settlement-charges">
      {advance > 0 && (
        <div className="settlement-line">
          <span>{t('deposit.advanceHeld')}</span>
          <strong>{amount(advance)}</strong>
        </div>
      )}
      {plan.settled.length > 0 && (
        <>
          <div className="small settlement-title">{t('deposit.settlesCharges')}</div>
          <ul className="plain compact">
            {plan.settled.map((s) => {
              const c = byId.get(s.chargeId);
              const parts = [
                s.fromAdvanceMinor > 0 ? `${t('deposit.fromAdvance')} ${amount(s.fromAdvanceMinor)}` : null,
                s.fromDepositMinor > 0 ? `${t('deposit.fromDeposit')} ${amount(s.fromDepositMinor)}` : null,
              ].filter(Boolean);
              return (
                <li key={s.chargeId}>
                  {c ? `${c.description} · ${formatDate(locale, c.dueDate)}` : s.chargeId} — {parts.join(' + ')}
                </li>
              );
            })}
          </ul>
        </>
      )}
      {plan.revenueMinor > 0 && plan.settled.length > 0 && (
        <div className="muted small">{t('deposit.revenueRest', { amount: amount(plan.revenueMinor) })}</div>
      )}
    </div>
  );
}
