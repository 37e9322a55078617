// The charges screen: the open charges (the overdue statuses brought up to date first), the rent
// issuance and the late fees, and the inline cancellation of a charge.
import { useCallback, useEffect, useRef, useState } from 'react';
import { chargeCancellationEntry, toEntryWire } from '../../vodedud-core/accounting/builders';
import { useApp } from '../controls/context';
import { EmptyState, StatusBadge, filterByOwner } from '../controls/display';
import { Notices, useNotices } from '../controls/notices';
import { Icon } from '../controls/icons';
import { readFormDraft } from '../controls/drafts';
import { exportRentReceipt, receiptNotice } from '../documents/receiptFlows';
import { api, errorText } from '../lib/api';
import { errorMessage, parseFieldError } from '../lib/errors';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Charge } from '../lib/wire/charges';
import type { Lease } from '../lib/wire/leases';
import type { Property } from '../lib/wire/properties';
import { ManualChargeForm } from './ManualChargeForm';
import { DEFAULT_HORIZON, issueHorizons, issueThrough, type IssueHorizon } from './horizon';
import { applyLateFees, syncRent, type RentSyncResult, type SyncLease } from './rentSync';

export const openChargeStatuses = ['due', 'partially_paid', 'overdue'];

/** The views of the list and the statuses each one asks for (none: every status). */
export const chargeViews: { readonly [view: string]: readonly string[] | null } = {
  open: openChargeStatuses,
  paid: ['paid'],
  cancelled: ['cancelled'],
  all: null,
};

export function ChargesScreen() {
  const { t, locale, today, organization, appVersion, ownerFilter, focus, clearFocus } = useApp();
  const [view, setView] = useState<string>('open');
  const [exporting, setExporting] = useState<string | null>(null);
  const [charges, setCharges] = useState<Charge[]>([]);
  const notices = useNotices();
  const { setError, setMessage } = notices;
  const [cancel, setCancel] = useState<{ chargeId: string; reason: string; error: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [horizon, setHorizon] = useState<IssueHorizon>(DEFAULT_HORIZON);
  const [properties, setProperties] = useState<Property[]>([]);
  const [leases, setLeases] = useState<Lease[] | null>(null);
  const [manualShown, setManualShown] = useState(false);
  const [propertyId, setPropertyId] = useState('');
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const owner = useRef(ownerFilter);

  // Another owner: the chosen property may not be one of theirs.
  useEffect(() => {
    if (owner.current === ownerFilter) return;
    owner.current = ownerFilter;
    setPropertyId('');
  }, [ownerFilter]);

  // A charge opened from another screen: every status, every property, its row marked.
  useEffect(() => {
    if (!focus || typeof focus !== 'object' || typeof focus.chargeId !== 'string') return;
    setView('all');
    setPropertyId('');
    setHighlighted(focus.chargeId);
    clearFocus();
  }, [focus, clearFocus]);

  // Success and failure alike go to the notices area: a success clears after a while, both close.
  const setNotice = useCallback((notice: { tone: 'ok' | 'error'; text: string } | null) => {
    setError(notice?.tone === 'error' ? notice.text : null);
    setMessage(notice?.tone === 'ok' ? notice.text : null);
  }, [setError, setMessage]);
  const fail = useCallback((error: unknown) => setNotice({ tone: 'error', text: errorText(error) }), [setNotice]);
  const load = useCallback(async () => {
    try {
      await api.refreshOverdueStatuses(today);
      const statuses = chargeViews[view] ?? null;
      setCharges(await api.listCharges({
        ...(statuses ? { statuses: [...statuses] } : {}),
        ...(propertyId ? { propertyId } : {}),
        ...(ownerFilter ? { ownerId: ownerFilter } : {}),
        limit: 2000,
      }));
    } catch (error) {
      fail(error);
    }
  }, [today, fail, view, propertyId, ownerFilter]);

  useEffect(() => {
    if (!highlighted) return;
    const row = document.getElementById(`row-${highlighted}`);
    if (row && typeof row.scrollIntoView === 'function') row.scrollIntoView({ block: 'center' });
  }, [highlighted, charges]);

  const saveRentReceipt = async (charge: Charge) => {
    setNotice(null);
    setExporting(charge.id);
    try {
      const saved = await exportRentReceipt(charge, { organization, locale, today, appVersion });
      if (saved) {
        const { key, params } = receiptNotice(saved);
        setNotice({ tone: 'ok', text: t(key, params) });
      }
    } catch (error) {
      fail(error);
    } finally {
      setExporting(null);
    }
  };
  useEffect(() => {
    void load();
  }, [load]);
  useEffect(() => {
    api.listProperties().then(setProperties, fail);
    api.listLeases().then(setLeases, fail);
  }, [fail]);
  // A manual charge left half-typed reopens its panel.
  useEffect(() => {
    readFormDraft('charge:manual').then((draft) => { if (draft) setManualShown(true); }, () => undefined);
  }, []);

  const manualAdded = () => {
    setManualShown(false);
    setNotice({ tone: 'ok', text: t('charges.added') });
    void load();
  };

  // The counts, then the months left out because their period is closed, when there are any.
  const outcome = (result: RentSyncResult, counts = 'charges.issued') => {
    let text = t(counts, { inserted: result.inserted, skipped: result.skipped });
    if (result.closed.length > 0) {
      const months = [...new Set(result.closed.map((month) => month.periodKey))].sort().join(', ');
      text += ' ' + t('charges.closedMonths', { count: result.closed.length, months });
    }
    setNotice({ tone: 'ok', text });
  };

  const issue = async () => {
    setNotice(null);
    setBusy(true);
    try {
      const through = issueThrough(today, horizon, organization.fiscalYearStartMonth);
      outcome(await syncRent({ today, standard: organization.accountingStandard, locale, through, leases: leases as unknown as SyncLease[] | null }));
      await load();
    } catch (error) {
      fail(error);
    } finally {
      setBusy(false);
    }
  };

  const lateFees = async () => {
    setNotice(null);
    setBusy(true);
    try {
      await api.refreshOverdueStatuses(today);
      const leases = (await api.listLeases()) as unknown as SyncLease[];
      outcome(await applyLateFees({ today, standard: organization.accountingStandard, locale, leases }), 'charges.lateFeesApplied');
      await load();
    } catch (error) {
      fail(error);
    } finally {
      setBusy(false);
    }
  };

  const confirmCancel = async (charge: Charge) => {
    if (!cancel) return;
    setNotice(null);
    if ([...cancel.reason.trim()].length < 5) {
      setCancel({ ...cancel, error: errorMessage('INVARIANT:TOO_SHORT:reason|5', locale) });
      return;
    }
    try {
      const entry = toEntryWire(chargeCancellationEntry(charge, today, cancel.reason.trim()), organization.accountingStandard);
      await api.cancelCharge({ chargeId: charge.id, reason: cancel.reason.trim(), cancelledOn: today, entry: entry as never });
      setCancel(null);
      setNotice({ tone: 'ok', text: t('charges.cancelled', { description: charge.description }) });
      await load();
    } catch (error) {
      const text = errorText(error);
      if (parseFieldError(text)?.field === 'reason') setCancel({ ...cancel, error: errorMessage(text, locale) });
      else fail(error);
    }
  };

  const currencies = new Set(charges.map((c) => c.currency));
  // The view total counts what is still owed or was settled: a cancelled charge is owed by no one.
  const counted = charges.filter((c) => c.status !== 'cancelled');
  const totalAmount = counted.reduce((s, c) => s + c.amountMinor, 0);
  const totalPaid = counted.reduce((s, c) => s + c.amountPaidMinor, 0);
  const money = (amountMinor: number, currency: string) => formatMoney({ amountMinor, currency }, { locale });
  const propertyOf = (id: string) => properties.find((p) => p.id === id);
  const unitLabel = (propertyId: string, unitId: string) => propertyOf(propertyId)?.units.find((u) => u.id === unitId)?.label ?? unitId;
  // Under the description: the category, the period when there is one, the cancellation reason.
  const chargeDetail = (c: Charge) => {
    let text = t('category.' + c.category);
    if (c.periodStart) text += ` · ${t('charges.period')} ${formatDate(locale, c.periodStart)}${c.periodEnd ? ` → ${formatDate(locale, c.periodEnd)}` : ''}`;
    if (c.cancellationReason) text += ` — ${c.cancellationReason}`;
    return text;
  };

  return (
    <div className="stack charges-screen">
      <Notices notices={notices} locale={locale} />
      <section className="card">
        <div className="card-header">
          <h2>{t('charges.issueTitle')}</h2>
        </div>
        <p className="muted">{t('charges.issueText')}</p>
        <div className="row charges-issue">
          <div className="field">
            <label htmlFor="charges-horizon">{t('charges.horizon')}</label>
            <select id="charges-horizon" value={horizon} onChange={(e) => setHorizon(e.target.value as IssueHorizon)}>
              {issueHorizons.map((key) => (
                <option key={key} value={key}>{t('charges.horizon.' + key)}</option>
              ))}
            </select>
          </div>
          <button type="button" className="btn primary" disabled={busy} onClick={() => void issue()}>{t('charges.issueRent')}</button>
          <button type="button" className="btn" disabled={busy} onClick={() => void lateFees()}>{t('charges.applyLateFees')}</button>
        </div>
      </section>
      {manualShown && (
        <ManualChargeForm
          properties={properties}
          leases={leases ?? []}
          onAdded={manualAdded}
          onError={(text) => setNotice({ tone: 'error', text })}
          onClose={() => setManualShown(false)}
        />
      )}
      <section className="card">
        <div className="card-header">
          <h2>{t('charges.listTitle')}</h2>
          <div className="field charges-property-filter">
            <select aria-label={t('common.property')} value={propertyId} onChange={(e) => setPropertyId(e.target.value)}>
            <option value="">{t('list.allProperties')}</option>
            {filterByOwner(properties, ownerFilter || null).map((p) => (
              <option key={p.id} value={p.id}>{p.name}</option>
            ))}
          </select>
          </div>
          <div className="segmented" role="group" aria-label={t('charges.views')}>
            {Object.keys(chargeViews).map((key) => (
              <button key={key} type="button" className={view === key ? 'btn small active' : 'btn small'} aria-pressed={view === key} onClick={() => setView(key)}>
                {t('charges.view.' + key)}
              </button>
            ))}
          </div>
          {!manualShown && (
            <button type="button" className="btn small" onClick={() => setManualShown(true)}>{t('charges.manual')}</button>
          )}
        </div>
        {charges.length === 0 ? (
          <EmptyState title={t('charges.emptyTitle')}>{t('charges.emptyText')}</EmptyState>
        ) : (
          <div className="table-wrap">
            <table className="table">
              <thead>
                <tr>
                  <th>{t('charges.dueDate')}</th>
                  <th>{t('common.property')}</th>
                  <th>{t('charges.description')}</th>
                  <th className="num">{t('common.amount')}</th>
                  <th className="num">{t('charges.paid')}</th>
                  <th className="num">{t('charges.remaining')}</th>
                  <th>{t('common.status')}</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {charges.flatMap((c) => {
                  const rows = [
                    <tr key={c.id} id={`row-${c.id}`} className={highlighted === c.id ? 'focused' : undefined}>
                      <td className="nowrap">{formatDate(locale, c.dueDate)}</td>
                      <td>
                        <strong>{propertyOf(c.propertyId)?.name ?? c.propertyId}</strong>
                        {c.unitId && <div className="muted">{`${t('common.unit')} ${unitLabel(c.propertyId, c.unitId)}`}</div>}
                      </td>
                      <td className="charge-label">
                        <span>{c.description}</span>
                        <div className="muted">{chargeDetail(c)}</div>
                      </td>
                      <td className="num">{money(c.amountMinor, c.currency)}</td>
                      <td className="num">{c.amountPaidMinor === 0 ? '—' : money(c.amountPaidMinor, c.currency)}</td>
                      <td className="num">{c.status === 'cancelled' ? '—' : money(c.amountMinor - c.amountPaidMinor, c.currency)}</td>
                      <td><StatusBadge status={c.status} locale={locale} /></td>
                      <td className="actions-cell"><div className="row-actions">
                        {c.category === 'rent' && c.status === 'paid' && (
                          <button
                            type="button"
                            className="btn small"
                            title={t('doc.rentReceipt.hint')}
                            aria-label={t('doc.rentReceipt.label', { description: c.description })}
                            disabled={exporting === c.id}
                            onClick={() => void saveRentReceipt(c)}
                          >
                            <Icon name="file" size={14} aria-hidden="true" />
                            {t('doc.rentReceipt')}
                          </button>
                        )}
                        {c.amountPaidMinor === 0 && c.status !== 'cancelled' && (
                          <button type="button" className="btn small" onClick={() => setCancel(cancel?.chargeId === c.id ? null : { chargeId: c.id, reason: '', error: '' })}>
                            {t('common.cancel')}
                          </button>
                        )}
                      </div></td>
                    </tr>,
                  ];
                  if (cancel?.chargeId === c.id) {
                    rows.push(
                      <tr key={`${c.id}-cancel`}>
                        <td colSpan={8}>
                          <form className="row reversal-form" noValidate onSubmit={(e) => { e.preventDefault(); void confirmCancel(c); }}>
                            <div className="field grow">
                              <label htmlFor="charge-cancel-reason">{t('charges.cancelReason')}</label>
                              <input id="charge-cancel-reason" autoFocus value={cancel.reason} aria-invalid={!!cancel.error} onChange={(e) => setCancel({ ...cancel, reason: e.target.value, error: '' })} />
                              {cancel.error && <span className="field-error" role="alert">{cancel.error}</span>}
                            </div>
                            <button type="submit" className="btn danger">{t('charges.confirmCancel')}</button>
                            <button type="button" className="btn" onClick={() => setCancel(null)}>{t('common.cancel')}</button>
                          </form>
                        </td>
                      </tr>,
                    );
                  }
                  return rows;
                })}
              </tbody>
              {charges.length > 1 && currencies.size === 1 && (
                <tfoot>
                  <tr>
                    <td colSpan={3}>{t('charges.viewTotal')}</td>
                    <td className="num">{money(totalAmount, charges[0]!.currency)}</td>
                    <td className="num">{money(totalPaid, charges[0]!.currency)}</td>
                    <td className="num">{money(totalAmount - totalPaid, charges[0]!.currency)}</td>
                    <td colSpan={2} />
                  </tr>
                </tfoot>
              )}
            </table>
          </div>
        )}
      </section>
    </div>
  );
}
