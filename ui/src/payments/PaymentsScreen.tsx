// The payments screen: a payment recorded against a lease with its allocation to the lease's open
// charges shown before it is sent, and the list of recorded payments with their reversal.
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  allocatePayment,
  openAmount,
  validateAllocation,
  type AllocationPlan,
  type AllocationStrategy,
} from '../../vodedud-core/allocation';
import {
  paymentDescription,
  paymentEntry,
  storedPaymentReversalEntry,
  toEntryWire,
  type PaymentEntryInput,
} from '../../vodedud-core/accounting/builders';
import { parseMoney } from '../../vodedud-core/money';
import { withFieldCode } from '../../vodedud-core/formValues';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { DraftNotice, useFormDraft } from '../controls/drafts';
import { FormField, ValidatedForm, useFormValidation } from '../controls/forms';
import { Icon } from '../controls/icons';
import { NoticeBanner, Notices, useNotices } from '../controls/notices';
import { exportPaymentReceipt, receiptNotice } from '../documents/receiptFlows';
import { api, errorText } from '../lib/api';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Charge } from '../lib/wire/charges';
import type { Lease } from '../lib/wire/leases';
import type { Payment } from '../lib/wire/payments';
import type { Property } from '../lib/wire/properties';
import { ListCountBar, ListFilterBar, listRowLimit, rangeFilter, useListRangeState, useScrollToRow } from '../lists/listRange';

export const paymentMethods = ['cash', 'mobile_money', 'bank_transfer', 'card', 'cheque', 'other'] as const;
export const allocationStrategies: readonly AllocationStrategy[] = ['oldest_due_first', 'rent_first', 'fees_first'];
const OPEN_STATUSES = ['due', 'partially_paid', 'overdue'];
export { listRowLimit };

interface FormState {
  leaseId: string;
  amount: string;
  method: string;
  receivedOn: string;
  reference: string;
  strategy: AllocationStrategy;
}

function leaseLabel(lease: Pick<Lease, 'propertyName' | 'unitLabel' | 'tenantName'>): string {
  return `${lease.propertyName} · ${lease.unitLabel} — ${lease.tenantName}`;
}

/** The proposal for a typed amount, or null when the amount does not parse to more than 0. */
export function previewPlan(
  amountText: string,
  currency: string,
  charges: readonly Charge[],
  strategy: AllocationStrategy,
  language?: string,
): AllocationPlan | null {
  if (!amountText.trim()) return null;
  try {
    const money = parseMoney(amountText, currency, language);
    if (money.amountMinor <= 0) return null;
    return allocatePayment({ amountMinor: money.amountMinor, currency }, charges, strategy);
  } catch {
    return null;
  }
}

const DUPLICATE = /DUPLICATE_PAYMENT:([0-9a-f-]+)/;

export function PaymentsScreen() {
  const app = useApp();
  const { t, locale, today, organization } = app;
  const initial: FormState = {
    leaseId: '', amount: '', method: 'mobile_money', receivedOn: today, reference: '', strategy: 'oldest_due_first',
  };
  const [form, setForm] = useState<FormState>(initial);
  const draft = useFormDraft<FormState>({
    key: 'payment:new',
    label: t('payments.draftLabel'),
    value: form,
    onRestore: (saved) => setForm({ ...initial, ...saved }),
    isBlank: (f) => !f.amount.trim() && !f.reference.trim(),
  });
  const [leases, setLeases] = useState<Lease[]>([]);
  const [allOpen, setAllOpen] = useState<Charge[]>([]);
  const [charges, setCharges] = useState<Charge[]>([]);
  // The lease whose open charges `charges` holds (none while they load).
  const [chargesLease, setChargesLease] = useState<string | null>(null);
  const [payments, setPayments] = useState<Payment[]>([]);
  const [listed, setListed] = useState(false);
  const [properties, setProperties] = useState<Property[]>([]);
  const { range, setRange, highlighted, clearHighlight } = useListRangeState('payments');
  const validation = useFormValidation('payment', { locale });
  const reversalValidation = useFormValidation('reversal', { locale });
  const notices = useNotices();
  const { setError, setMessage } = notices;
  const [duplicateOf, setDuplicateOf] = useState<string | null>(null);
  const [reversal, setReversal] = useState<{ paymentId: string; reason: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [exporting, setExporting] = useState<string | null>(null);

  const fail = useCallback((error: unknown) => setError(errorText(error)), [setError]);
  const clearNotices = () => {
    setError(null);
    setMessage(null);
  };

  const loadPayments = useCallback(async () => {
    setListed(false);
    try {
      setPayments(await api.listPayments(rangeFilter(range, app.ownerFilter)));
    } catch (error) {
      fail(error);
    } finally {
      setListed(true);
    }
  }, [range, app.ownerFilter, fail]);

  const loadAllOpen = useCallback(async () => {
    try {
      setAllOpen(await api.listCharges({ statuses: OPEN_STATUSES, limit: 5000 }));
    } catch (error) {
      fail(error);
    }
  }, [fail]);

  const lease = leases.find((l) => l.id === form.leaseId) ?? null;

  const loadLeaseCharges = useCallback(async (chosen: Lease | null) => {
    setChargesLease(null);
    if (!chosen) {
      setCharges([]);
      return;
    }
    try {
      await app.syncRent([chosen]);
    } catch (error) {
      console.warn('rent sync', error);
    }
    try {
      const listed = await api.listCharges({ unitId: chosen.unitId, statuses: OPEN_STATUSES, limit: 500 });
      setCharges(listed.filter((c) => c.leaseId === chosen.id || c.leaseId === null));
      setChargesLease(chosen.id);
    } catch (error) {
      fail(error);
    }
    // syncRent changes identity with the frame's state; the lease and today's date drive the reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [today, fail]);

  useEffect(() => {
    api.listLeases().then(setLeases, fail);
    api.listProperties().then(setProperties, fail);
    void loadAllOpen();
  }, [fail, loadAllOpen]);
  useEffect(() => {
    void loadPayments();
  }, [loadPayments]);
  useScrollToRow(highlighted, listed ? payments.length : 0);
  useEffect(() => {
    void loadLeaseCharges(lease);
  }, [lease, loadLeaseCharges]);

  // A request from another screen to record a payment for a lease.
  useEffect(() => {
    const focus = app.focus;
    if (focus && typeof focus === 'object' && typeof focus.newForLease === 'string') {
      const leaseId = focus.newForLease;
      setForm((f) => ({ ...f, leaseId }));
      app.clearFocus();
      setTimeout(() => {
        document.getElementById('payment-form')?.scrollIntoView({ block: 'start' });
        document.getElementById('payment-amount')?.focus();
      }, 50);
    }
  }, [app]);

  const choices = useMemo(
    () =>
      leases.filter(
        (l) => l.status === 'active' || (l.status === 'ended' && allOpen.some((c) => c.leaseId === l.id)),
      ),
    [leases, allOpen],
  );

  const plan = lease ? previewPlan(form.amount, lease.currency, charges, form.strategy, locale) : null;
  const money = (amountMinor: number, currency: string) => formatMoney({ amountMinor, currency }, { locale });
  const set = (patch: Partial<FormState>) => setForm((f) => ({ ...f, ...patch }));

  // The earlier payment a refused duplicate points at: from the list, else from that day's payments.
  const earlierPayment = async (id: string, chosen: Lease, receivedOn: string): Promise<Payment | null> => {
    const listedOne = payments.find((p) => p.id === id);
    if (listedOne) return listedOne;
    try {
      const sameDay = await api.listPayments({ propertyId: chosen.propertyId, from: receivedOn, to: receivedOn, limit: listRowLimit });
      return sameDay.find((p) => p.id === id) ?? null;
    } catch {
      return null;
    }
  };

  const record = async (idempotencyKey: string | null) => {
    clearNotices();
    setDuplicateOf(null);
    if (!lease) {
      validation.capture('INVARIANT:REQUIRED:leaseId');
      return;
    }
    try {
      let current = plan;
      if (!current) {
        const parsed = withFieldCode('amountMinor', () => parseMoney(form.amount, lease.currency, locale));
        throw new Error(parsed.amountMinor <= 0 ? 'INVARIANT:MUST_BE_POSITIVE:amountMinor' : 'INVARIANT:REQUIRED:amountMinor');
      }
      const amountMinor = current.allocatedMinor + current.prepaymentMinor;
      const check = validateAllocation({ amountMinor, currency: lease.currency }, current.lines, current.prepaymentMinor, charges);
      if (!check.ok) throw new Error(`Allocation: ${check.code}`);
      const reference = form.reference.trim() ? form.reference : null;
      const description = paymentDescription(locale === 'en' ? 'en' : 'fr', t('method.' + form.method), lease.unitLabel, lease.tenantName, reference);
      const entryInput: PaymentEntryInput = {
        id: 'pending', propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, method: form.method,
        currency: lease.currency, amountMinor, receivedOn: form.receivedOn, description,
      };
      const entry = toEntryWire(paymentEntry(entryInput, current.lines, current.prepaymentMinor), organization.accountingStandard);
      setBusy(true);
      const saved = await api.recordPayment({
        payment: {
          propertyId: lease.propertyId, unitId: lease.unitId, leaseId: lease.id, tenantId: lease.tenantId,
          method: form.method, currency: lease.currency, amountMinor, receivedOn: form.receivedOn, reference, idempotencyKey,
        },
        allocations: current.lines,
        prepaymentMinor: current.prepaymentMinor,
        entry: entry as never,
        asOf: today,
      });
      setMessage(t('payments.recorded', { number: saved.receiptNumber ?? saved.id }));
      set({ amount: '', reference: '' });
      draft.forget();
      await Promise.all([loadPayments(), loadLeaseCharges(lease), loadAllOpen(), api.listLeases().then(setLeases)]);
    } catch (error) {
      const text = errorText(error);
      const duplicate = DUPLICATE.exec(text);
      if (duplicate) {
        // A reversed payment is no duplicate: the same receipt is recorded again under a new key.
        const earlier = idempotencyKey === null ? await earlierPayment(duplicate[1]!, lease, form.receivedOn) : null;
        if (earlier?.status === 'reversed') {
          setBusy(false);
          await record(crypto.randomUUID());
          return;
        }
        setDuplicateOf(duplicate[1]!);
      } else if (!validation.capture(text)) {
        setError(text);
      }
    } finally {
      setBusy(false);
    }
  };

  const submit = () => {
    void record(null);
  };

  const reverse = async (payment: Payment) => {
    if (!reversal) return;
    setError(null);
    if ([...reversal.reason.trim()].length < 10) {
      reversalValidation.capture('INVARIANT:TOO_SHORT:reason|10');
      return;
    }
    try {
      const input: PaymentEntryInput = {
        id: payment.id, propertyId: payment.propertyId, unitId: payment.unitId, leaseId: payment.leaseId,
        method: payment.method, currency: payment.currency, amountMinor: payment.amountMinor,
        receivedOn: payment.receivedOn, description: payment.receiptNumber ?? payment.id,
      };
      const built = storedPaymentReversalEntry(input, payment, today, reversal.reason);
      await api.reversePayment({
        paymentId: payment.id, reason: reversal.reason, occurredOn: today,
        entry: toEntryWire(built, organization.accountingStandard) as never, asOf: today,
      });
      setReversal(null);
      setMessage(t('payments.reversedNotice', { receipt: payment.receiptNumber ?? payment.id }));
      await Promise.all([loadPayments(), loadLeaseCharges(lease), loadAllOpen(), api.listLeases().then(setLeases)]);
    } catch (error) {
      if (!reversalValidation.capture(error)) fail(error);
    }
  };

  const saveReceipt = async (payment: Payment) => {
    clearNotices();
    setExporting(payment.id);
    try {
      const saved = await exportPaymentReceipt(payment, { organization, locale, today, appVersion: app.appVersion });
      if (saved) {
        const { key, params } = receiptNotice(saved);
        setMessage(t(key, params));
      }
    } catch (error) {
      fail(error);
    } finally {
      setExporting(null);
    }
  };

  const leaseOf = (payment: Payment) => leases.find((l) => l.id === payment.leaseId);
  const chargeOf = (id: string) => charges.find((c) => c.id === id);
  const duplicateReceipt = duplicateOf ? payments.find((p) => p.id === duplicateOf)?.receiptNumber ?? duplicateOf : '';

  return (
    <div className="stack payments-screen">
      <Notices notices={notices} locale={locale}>
        {duplicateOf && (
          <NoticeBanner tone="warn" locale={locale} className="duplicate-warning" onClose={() => setDuplicateOf(null)}>
            <p>{t('payments.duplicate', { receipt: duplicateReceipt })}</p>
            <button type="button" className="btn small banner-action" onClick={() => void record(crypto.randomUUID())}>
              {t('payments.secondPayment')}
            </button>
          </NoticeBanner>
        )}
      </Notices>
      <section className="card" id="payment-form">
        <div className="card-header">
          <h2>{t('payments.formTitle')}</h2>
        </div>
        <ValidatedForm validation={validation} onSubmit={submit} className="form payment-form">
          <DraftNotice
            draft={draft}
            onDiscard={() => {
              draft.forget();
              validation.reset();
              setForm(initial);
            }}
            locale={locale}
          />
          <div className="payment-grid">
            <FormField label={t('payments.lease')} name="leaseId" className="wide">
              <select id="payment-lease" value={form.leaseId} onChange={(e) => set({ leaseId: e.target.value })}>
                <option value="">—</option>
                {choices.map((l) => (
                  <option key={l.id} value={l.id}>
                    {`${leaseLabel(l)} (${l.currency})${l.status === 'ended' ? t('payments.endedArrears') : ''}`}
                  </option>
                ))}
              </select>
              {lease && (lease.advanceHeldMinor ?? 0) > 0 && (
                <span className="hint muted" data-testid="lease-advance">
                  {t('payments.advanceHeld', { amount: money(lease.advanceHeldMinor ?? 0, lease.currency) })}
                </span>
              )}
            </FormField>
            <FormField label={`${t('common.amount')}${lease ? ` (${lease.currency})` : ''}`} name="amountMinor">
              <input id="payment-amount" inputMode="decimal" value={form.amount} onChange={(e) => set({ amount: e.target.value })} />
            </FormField>
            <FormField label={t('payments.method')} name="method">
              <select id="payment-method" value={form.method} onChange={(e) => set({ method: e.target.value })}>
                {paymentMethods.map((m) => (
                  <option key={m} value={m}>{t('method.' + m)}</option>
                ))}
              </select>
            </FormField>
            <FormField label={t('payments.receivedOn')} name="receivedOn">
              <DateInput id="payment-date" max={today} value={form.receivedOn} onValue={(receivedOn) => set({ receivedOn })} />
            </FormField>
            <FormField label={t('payments.reference')} name="reference" hint={`${t('payments.hint.' + form.method)} ${t('payments.referenceAuto')}`}>
              <input id="payment-reference" value={form.reference} disabled={form.method === 'cash'} onChange={(e) => set({ reference: e.target.value })} />
            </FormField>
            <FormField label={t('payments.strategy')} name="strategy">
              <select id="payment-strategy" value={form.strategy} onChange={(e) => set({ strategy: e.target.value as AllocationStrategy })}>
                {allocationStrategies.map((s) => (
                  <option key={s} value={s}>{t('payments.strategy.' + s)}</option>
                ))}
              </select>
            </FormField>
          </div>
          {!plan && lease && chargesLease === lease.id && (
            <div className="banner open-charges" aria-label={t('payments.openCharges')} data-testid="open-charges">
              {charges.length === 0 ? (
                <span>{t('payments.openChargesNone')}</span>
              ) : (
                <>
                  <strong>{t('payments.openCharges')}</strong>
                  <table className="table">
                    <tbody>
                      {[...charges].sort((a, b) => a.dueDate.localeCompare(b.dueDate)).map((charge) => (
                        <tr key={charge.id}>
                          <td>
                            {charge.description} <span className="badge">{t('category.' + charge.category)}</span>
                          </td>
                          <td>{formatDate(locale, charge.dueDate)}</td>
                          <td className="num">{money(openAmount(charge), charge.currency)}</td>
                        </tr>
                      ))}
                      <tr className="total">
                        <td colSpan={2}>{t('payments.openChargesTotal')}</td>
                        <td className="num">{money(charges.reduce((sum, charge) => sum + openAmount(charge), 0), lease.currency)}</td>
                      </tr>
                    </tbody>
                  </table>
                </>
              )}
            </div>
          )}
          {plan && lease && (
            <div className="banner info allocation-preview" aria-label={t('payments.preview')}>
              <strong>{t('payments.preview')}</strong>
              <table className="table">
                <tbody>
                  {plan.lines.map((line) => {
                    const charge = chargeOf(line.chargeId);
                    return (
                      <tr key={line.chargeId}>
                        <td>
                          {charge?.description ?? line.chargeId}{' '}
                          {charge && <span className="badge">{t('category.' + charge.category)}</span>}
                        </td>
                        <td>{charge ? formatDate(locale, charge.dueDate) : ''}</td>
                        <td className="num">{money(line.amountMinor, plan.currency)}</td>
                      </tr>
                    );
                  })}
                  {plan.prepaymentMinor > 0 && (
                    <tr>
                      <td colSpan={2}><span className="badge info">{t('payments.prepayment')}</span></td>
                      <td className="num">{money(plan.prepaymentMinor, plan.currency)}</td>
                    </tr>
                  )}
                </tbody>
              </table>
            </div>
          )}
          <div className="row">
            <button type="submit" className="btn primary" disabled={busy}>
              <Icon name="receipt" size={16} aria-hidden="true" />
              {t('payments.submit')}
            </button>
          </div>
        </ValidatedForm>
      </section>
      <section className="card">
        <div className="card-header">
          <h2>{t('payments.title')}</h2>
        </div>
        <ListFilterBar range={range} onChange={setRange} properties={properties} />
        <ListCountBar rows={listed ? payments.length : null} limit={listRowLimit} highlighted={highlighted} onShowAll={clearHighlight} />
        {payments.length === 0 ? (
          <div className="empty-state">
            <strong>{t('payments.emptyTitle')}</strong>
            <p className="muted">{t('payments.emptyText')}</p>
          </div>
        ) : (
          <div className="table-wrap">
            <table className="table">
              <thead>
                <tr>
                  <th>{t('payments.receipt')}</th>
                  <th>{t('common.date')}</th>
                  <th>{t('payments.lease')}</th>
                  <th>{t('payments.method')}</th>
                  <th className="num">{t('common.amount')}</th>
                  <th>{t('common.status')}</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {payments.flatMap((p) => {
                  const pl = leaseOf(p);
                  const rows = [
                    <tr key={p.id} id={`row-${p.id}`} className={highlighted === p.id ? 'focused' : undefined}>
                      <td className="mono nowrap">{p.receiptNumber}</td>
                      <td className="nowrap">{formatDate(locale, p.receivedOn)}</td>
                      <td>
                        {pl ? leaseLabel(pl) : p.propertyId}
                        {p.reference && <div className="muted">{p.reference}</div>}
                      </td>
                      <td>{t('method.' + p.method)}</td>
                      <td className="num">
                        {money(p.amountMinor, p.currency)}
                        {p.prepaymentMinor > 0 && (
                          <div className="muted">{`${t('payments.inclPrepayment')} ${money(p.prepaymentMinor, p.currency)}`}</div>
                        )}
                      </td>
                      <td>
                        <span className={p.status === 'reversed' ? 'badge danger' : 'badge ok'}>
                          {t(p.status === 'reversed' ? 'payments.reversed' : 'payments.confirmed')}
                        </span>
                        {p.reversal && (
                          <div className="muted">
                            {`${t('payments.laterReversed', { date: formatDate(locale, p.reversal.occurredOn) })} — ${p.reversal.reason}`}
                          </div>
                        )}
                      </td>
                      <td className="actions-cell"><div className="row-actions">
                        <button
                          type="button"
                          className="btn small"
                          title={t('doc.receiptPdf.hint')}
                          aria-label={t('doc.receiptPdf.label', { number: p.receiptNumber ?? '' })}
                          disabled={exporting === p.id || !p.receiptNumber}
                          onClick={() => void saveReceipt(p)}
                        >
                          <Icon name="file" size={14} aria-hidden="true" />
                          {t('doc.receiptPdf')}
                        </button>
                        {p.status === 'confirmed' && (
                          <button
                            type="button"
                            className="btn small"
                            onClick={() => {
                              reversalValidation.reset();
                              setReversal(reversal?.paymentId === p.id ? null : { paymentId: p.id, reason: '' });
                            }}
                          >
                            {t('payments.reverse')}
                          </button>
                        )}
                      </div></td>
                    </tr>,
                  ];
                  if (reversal?.paymentId === p.id) {
                    rows.push(
                      <tr key={`${p.id}-reversal`} className="reversal-row">
                        <td colSpan={7}>
                          <ValidatedForm validation={reversalValidation} onSubmit={() => void reverse(p)} className="row reversal-form" legend={false}>
                            <FormField label={t('reversal.reasonLabel')} name="reason" className="grow">
                              <input
                                id="reversal-reason"
                                autoFocus
                                value={reversal.reason}
                                onChange={(e) => setReversal({ ...reversal, reason: e.target.value })}
                              />
                            </FormField>
                            <button type="submit" className="btn danger">{t('reversal.confirm', { receipt: p.receiptNumber ?? p.id })}</button>
                            <button type="button" className="btn" onClick={() => setReversal(null)}>{t('common.cancel')}</button>
                          </ValidatedForm>
                        </td>
                      </tr>,
                    );
                  }
                  return rows;
                })}
              </tbody>
            </table>
          </div>
        )}
      </section>
    </div>
  );
}
