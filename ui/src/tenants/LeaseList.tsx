import { useEffect, useState, type ReactNode } from 'react';
import { money } from '../../vodedud-core/money';
import { api } from '../lib/api';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Lease } from '../lib/wire/leases';
import { useApp } from '../controls/context';
import { Card, classes, EmptyState, StatusBadge } from '../controls/display';
import type { NoticesState } from '../controls/notices';
import { ConfirmModal, type ConfirmRequest } from '../controls/ConfirmModal';
import { DepositSettlementDialog, EndLeaseRow, useLeaseCancellation } from './LeaseEndActions';
import { hasSomethingToSettle } from './leaseEnd';
import { depositNotInvoiced, invoiceDeposit, mayLackDepositCharge } from './model';
import { LeaseEditRow } from './LeaseEditRow';

type LeaseView = 'active' | 'ended' | 'all';

function depositState(lease: Lease): string | null {
  if (lease.depositCollectedMinor > 0 && lease.depositCollectedMinor - lease.depositSettledMinor > 0) return 'held';
  if (lease.depositSettledMinor > 0) return 'settled';
  if (lease.depositDueMinor > 0) return 'unpaid';
  return null;
}

export function LeaseList({
  leases,
  notices,
  reloadAll,
  action,
  formOpen,
}: {
  leases: Lease[];
  notices: NoticesState;
  reloadAll: () => void;
  action: ReactNode;
  formOpen?: boolean;
}) {
  const { t, locale, today, organization } = useApp();
  const [view, setView] = useState<LeaseView>('active');
  const [editing, setEditing] = useState<string | null>(null);
  const [ending, setEnding] = useState<string | null>(null);
  // Opening the new-lease form closes the edit rows and the end-date fields.
  useEffect(() => {
    if (!formOpen) return;
    setEditing(null);
    setEnding(null);
  }, [formOpen]);
  const [request, setRequest] = useState<ConfirmRequest | null>(null);
  const [settling, setSettling] = useState<Lease | null>(null);
  const cancelLease = useLeaseCancellation(notices, setRequest, reloadAll);
  const [uninvoiced, setUninvoiced] = useState<ReadonlySet<string>>(new Set());
  useEffect(() => {
    let live = true;
    const candidates = leases.filter(mayLackDepositCharge);
    if (candidates.length === 0) {
      setUninvoiced(new Set());
      return undefined;
    }
    void Promise.all(
      candidates.map((lease) =>
        api.listCharges({ leaseId: lease.id }).then(
          (charges) => (depositNotInvoiced(lease, charges) ? lease.id : null),
          () => null,
        ),
      ),
    ).then((ids) => {
      if (live) setUninvoiced(new Set(ids.filter((id): id is string => id !== null)));
    });
    return () => {
      live = false;
    };
  }, [leases]);
  const invoice = async (lease: Lease) => {
    const done = await notices.run(
      async () => {
        await invoiceDeposit(
          lease,
          { today, standard: organization.accountingStandard, depositDescription: (tenantName) => t('lease.depositDescription', { tenantName }) },
          { insertCharges: api.insertCharges, newId: () => crypto.randomUUID() },
        );
        return true;
      },
      t('lease.depositInvoiced'),
    );
    if (done) reloadAll();
  };
  const activeCount = leases.filter((l) => l.status === 'active').length;
  const shown = leases.filter((l) => view === 'all' || (view === 'active' ? l.status === 'active' : l.status !== 'active'));
  const amount = (minor: number, currency: string) => formatMoney(money(minor, currency), { locale });
  const d = (iso: string) => formatDate(locale, iso);
  const choices: [LeaseView, string][] = [
    ['active', `${t('lease.filter.active')} · ${activeCount}`],
    ['ended', `${t('lease.filter.ended')} · ${leases.length - activeCount}`],
    ['all', t('lease.filter.all')],
  ];
  return (
    <Card
      title={t('lease.list')}
      actions={
        <div className="card-tools">
          <div className="segmented" role="group">
            {choices.map(([key, label]) => (
              <button key={key} type="button" className={classes('btn small', view === key && 'active')} aria-pressed={view === key} onClick={() => setView(key)}>
                {label}
              </button>
            ))}
          </div>
          {action}
        </div>
      }
    >
      {shown.length === 0 ? (
        <EmptyState icon="calendar" title={leases.length === 0 ? t('lease.emptyTitle') : t('lease.emptyView')}>
          {t('lease.emptyText')}
        </EmptyState>
      ) : (
        <div className="table-wrap">
          <table className="table leases-table">
            <thead>
              <tr>
                <th>{t('lease.col.property')}</th>
                <th>{t('lease.col.tenant')}</th>
                <th className="num">{t('lease.col.rent')}</th>
                <th>{t('lease.col.due')}</th>
                <th>{t('lease.col.term')}</th>
                <th>{t('lease.col.status')}</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {shown.map((lease) => {
                const state = depositState(lease);
                return [
                  <tr key={lease.id}>
                    <td>
                      <strong>{lease.propertyName}</strong>
                      <div className="muted small">
                        {t('lease.unit')} {lease.unitLabel} · {lease.contractReference ?? ''}
                      </div>
                    </td>
                    <td>{lease.tenantName}</td>
                    <td className="num">
                      {amount(lease.monthlyRentMinor, lease.currency)}
                      {lease.securityDepositMinor > 0 && (
                        <div className="muted small">
                          {t('lease.deposit')} {amount(lease.securityDepositMinor, lease.currency)}
                          {state && ` · ${t(`lease.deposit.${state}`)}`}
                        </div>
                      )}
                    </td>
                    <td>
                      {t('lease.dueDayOf', { day: lease.dueDay })}
                      {lease.lateFeeEnabled && (
                        <div className="muted small">
                          {t('lease.lateFeeLine', { rate: String(lease.lateFeeBasisPoints / 100).replace('.', ','), days: lease.lateFeeAfterDays })}
                        </div>
                      )}
                    </td>
                    <td>
                      {d(lease.startsOn)}
                      <div className="muted small">→ {lease.endsOn ? d(lease.endsOn) : t('lease.openEnded')}</div>
                    </td>
                    <td>
                      <StatusBadge status={lease.status} label={lease.status === 'cancelled' ? t('lease.status.cancelled') : undefined} />
                      {lease.status === 'ended' && hasSomethingToSettle(lease) && <div className="warn-text small">{t('lease.depositToSettleLine')}</div>}
                      {lease.status === 'active' && lease.depositDueMinor > 0 && <div className="warn-text small">{t('lease.depositUnpaidLine')}</div>}
                      {uninvoiced.has(lease.id) && <div className="warn-text small">{t('lease.depositNotInvoiced')}</div>}
                      {lease.status !== 'cancelled' && !lease.hasHistory && <div className="muted small">{t('lease.noPayment')}</div>}
                    </td>
                    <td className="actions-cell"><div className="row-actions">
                      {lease.status === 'active' && (
                        <button
                          type="button"
                          className="btn small"
                          onClick={() => {
                            notices.setError(null);
                            setEditing(editing === lease.id ? null : lease.id);
                          }}
                        >
                          {t('lease.edit')}
                        </button>
                      )}
                      {lease.status === 'active' && ending !== lease.id && (
                        <button
                          type="button"
                          className="btn small"
                          onClick={() => {
                            notices.setError(null);
                            setEditing(null);
                            setEnding(lease.id);
                          }}
                        >
                          {t('leaseEnd.end')}
                        </button>
                      )}
                      {uninvoiced.has(lease.id) && (
                        <button type="button" className="btn small" onClick={() => void invoice(lease)}>
                          {t('lease.invoiceDeposit')}
                        </button>
                      )}
                      {lease.status !== 'cancelled' && !lease.hasHistory && (
                        <button type="button" className="btn small" onClick={() => cancelLease(lease)}>
                          {t('leaseCancel.action')}
                        </button>
                      )}
                      {lease.status === 'ended' && hasSomethingToSettle(lease) && (
                        <button type="button" className="btn small" onClick={() => setSettling(lease)}>
                          {t('deposit.settle')}
                        </button>
                      )}
                    </div></td>
                  </tr>,
                  ending === lease.id && (
                    <tr key={`${lease.id}-end`} className="edit-row">
                      <td colSpan={7}>
                        <EndLeaseRow
                          lease={lease}
                          notices={notices}
                          confirm={setRequest}
                          onClose={() => setEnding(null)}
                          onEnded={(ended) => {
                            setEnding(null);
                            reloadAll();
                            if (hasSomethingToSettle(ended)) setSettling(ended);
                          }}
                        />
                      </td>
                    </tr>
                  ),
                  editing === lease.id && (
                    <tr key={`${lease.id}-edit`} className="edit-row">
                      <td colSpan={7}>
                        <LeaseEditRow
                          lease={lease}
                          notices={notices}
                          onCancel={() => setEditing(null)}
                          onDone={() => {
                            setEditing(null);
                            reloadAll();
                          }}
                        />
                      </td>
                    </tr>
                  ),
                ];
              })}
            </tbody>
          </table>
        </div>
      )}
      <ConfirmModal request={request} onClose={() => setRequest(null)} />
      {settling && (
        <DepositSettlementDialog
          lease={settling}
          notices={notices}
          onClose={() => setSettling(null)}
          onDone={() => {
            setSettling(null);
            reloadAll();
          }}
        />
      )}
    </Card>
  );
}
