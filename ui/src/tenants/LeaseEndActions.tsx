// The row actions of the leases list that close a lease: its end at a date (with the preview of
// what the end cancels), the cancellation of a lease created in error, and the settlement of the
// deposit still held once a lease has ended.
import { useState } from 'react';
import { leaseCancelledReason, leaseEndedReason } from '../../vodedud-core/accounting/builders';
import { money } from '../../vodedud-core/money';
import { api, errorText } from '../lib/api';
import { errorMessage, parseFieldError } from '../lib/errors';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Lease } from '../lib/wire/leases';
import type { ConfirmRequest } from '../controls/ConfirmModal';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { FormError, useNotices, type NoticesState } from '../controls/notices';
import { buildChargeCancellations, buildSettleDepositInput, depositFigures, endChecklist, heldDeposit, settlementPlan, withLeaseFlowText } from './leaseEnd';
import { loadOpenLeaseCharges, SettlementCharges, useOpenLeaseCharges } from './SettlementCharges';
import { useFocusInside } from '../controls/focus';
import { Icon } from '../controls/icons';

const REFUND_METHODS = ['cash', 'mobile_money', 'bank_transfer', 'cheque', 'other'] as const;

function useAmount() {
  const { locale } = useApp();
  return (minor: number, currency: string) => formatMoney(money(minor, currency), { locale });
}

/** The date field of a lease's end, in its row; "OK" asks for the preview and opens the confirmation. */
export function EndLeaseRow({
  lease,
  notices,
  confirm,
  onEnded,
  onClose,
}: {
  lease: Lease;
  notices: NoticesState;
  confirm: (request: ConfirmRequest) => void;
  onEnded: (lease: Lease) => void;
  onClose: () => void;
}) {
  const { t, today, locale, organization } = useApp();
  const amount = useAmount();
  const [date, setDate] = useState(today < lease.startsOn ? lease.startsOn : today);
  const validation = useFormValidation('leaseEnd');
  const language = locale === 'en' ? 'en' : 'fr';
  const preview = async () => {
    const found = await notices.run(() => withLeaseFlowText(() => api.leaseEndPreview(lease.id, date), language), undefined, validation);
    if (!found) return;
    const list = endChecklist(found);
    const lines: string[] = [];
    if (list.rentCount > 0) lines.push(t('leaseEnd.rents', { count: list.rentCount, amount: amount(list.rentMinor, lease.currency) }));
    if (list.advanceBackMinor > 0) lines.push(t('leaseEnd.advanceBack', { amount: amount(list.advanceBackMinor, lease.currency) }));
    if (list.depositMinor > 0) lines.push(t('leaseEnd.deposit', { amount: amount(list.depositMinor, lease.currency) }));
    if (list.keptCount > 0) lines.push(t('leaseEnd.kept', { count: list.keptCount, amount: amount(list.keptMinor, lease.currency) }));
    if (list.heldMinor > 0) lines.push(t('leaseEnd.held', { amount: amount(list.heldMinor, lease.currency) }));
    confirm({
      tone: 'warn',
      title: t('leaseEnd.title', { tenantName: lease.tenantName, date: formatDate(locale, date) }),
      body: (
        <>
          <p>{t('leaseEnd.text', { unitLabel: lease.unitLabel })}</p>
          {lines.length > 0 && (
            <ul className="lease-end-checklist">
              {lines.map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
          )}
        </>
      ),
      confirmLabel: t('leaseEnd.confirm'),
      onConfirm: async () => {
        const label = leaseEndedReason(locale === 'en' ? 'en' : 'fr');
        const cancellations = buildChargeCancellations(found.chargesToCancel, date, label, organization.accountingStandard);
        const ended = await notices.run(
          () => withLeaseFlowText(() => api.endLease({ leaseId: lease.id, endedOn: date, cancellations }), language),
          t('leaseEnd.done'),
          validation,
        );
        if (ended) onEnded(ended);
      },
    });
  };
  return (
    <ValidatedForm validation={validation} onSubmit={() => void preview()} className="row lease-end-row" legend={false}>
      <FormField label={t('leaseEnd.date')} name="endedOn">
        {/* Focused as it opens, which brings it into view under the lease it ends. */}
        <DateInput autoFocus value={date} min={lease.startsOn} onValue={setDate} />
      </FormField>
      <button type="submit" className="btn primary" disabled={date === ''}>
        {t('leaseEnd.ok')}
      </button>
      <button type="button" className="btn icon" aria-label={t('leaseEnd.close')} title={t('leaseEnd.close')} onClick={onClose}>
        <Icon name="x" size={15} />
      </button>
    </ValidatedForm>
  );
}

/**
 * The cancellation of a lease created in error: the reason typed in the dialog, every open unpaid
 * charge reversed today. A refusal of the core opens the dialog again with the reason as typed and
 * the refusal under the field.
 */
export function useLeaseCancellation(notices: NoticesState, confirm: (request: ConfirmRequest) => void, onDone: () => void) {
  const { t, today, locale, organization } = useApp();
  const language = locale === 'en' ? 'en' : 'fr';
  const ask = (lease: Lease, typed: string, refusal: string | null) => {
    let reason = typed;
    confirm({
      tone: 'danger',
      title: t('leaseCancel.title', { reference: lease.contractReference ?? '' }),
      body: (
        <>
          <p>{t('leaseCancel.text', { unitLabel: lease.unitLabel })}</p>
          <div className={refusal ? 'field has-error' : 'field'}>
            <label htmlFor="lease-cancel-reason">{t('leaseCancel.reason')}</label>
            <input
              id="lease-cancel-reason"
              autoFocus
              autoComplete="off"
              defaultValue={typed}
              aria-invalid={refusal ? true : undefined}
              aria-describedby={refusal ? 'lease-cancel-refusal' : undefined}
              onChange={(e) => (reason = e.target.value)}
            />
            {refusal && (
              <p id="lease-cancel-refusal" className="field-error" role="alert">
                <Icon name="alert" size={13} />
                <span>{errorMessage(refusal, language)}</span>
              </p>
            )}
          </div>
        </>
      ),
      confirmLabel: t('leaseCancel.confirm'),
      onConfirm: async () => {
        notices.setError(null);
        notices.setMessage(null);
        try {
          const open = await api.listCharges({ leaseId: lease.id, statuses: ['due', 'partially_paid', 'overdue'], limit: 1000 });
          const label = leaseCancelledReason(language, reason);
          const cancellations = buildChargeCancellations(
            open.filter((c) => c.amountPaidMinor === 0),
            today,
            label,
            organization.accountingStandard,
          );
          await withLeaseFlowText(() => api.cancelLease({ leaseId: lease.id, reason, cancellations }), language);
          notices.setMessage(t('leaseCancel.done'));
          onDone();
        } catch (rejection) {
          const text = errorText(rejection);
          // The dialog closes once this action ends: it opens again just after, as it was.
          if (parseFieldError(text)?.field === 'reason') setTimeout(() => ask(lease, reason, text), 0);
          else notices.setError(text);
        }
      },
    });
  };
  return (lease: Lease) => {
    if (lease.hasHistory) {
      confirm({ tone: 'info', title: t('leaseCancel.blockedTitle'), body: <p>{t('leaseCancel.blockedText')}</p> });
      return;
    }
    ask(lease, '', null);
  };
}

/** The settlement of the deposit held on an ended lease: refund, withholding, method and date. */
export function DepositSettlementDialog({ lease, notices, onClose, onDone }: { lease: Lease; notices: NoticesState; onClose: () => void; onDone: () => void }) {
  const { t, today, locale, organization } = useApp();
  const amount = useAmount();
  const local = useNotices();
  const validation = useFormValidation('deposit');
  const focusInside = useFocusInside<HTMLDivElement>();
  const [withheldText, setWithheldText] = useState('');
  const [settledOn, setSettledOn] = useState(today);
  const [method, setMethod] = useState<string>('mobile_money');
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const held = Math.max(0, heldDeposit(lease));
  const figures = depositFigures(withheldText, lease.currency, held, locale);
  const openCharges = useOpenLeaseCharges(lease);
  const plan = settlementPlan(lease, openCharges ?? [], figures.valid ? figures.withheldMinor : 0);
  const refund = figures.valid ? plan.refundMinor : 0;
  const fieldError = figures.error === 'invalid' ? errorMessage(figures.reason ?? 'INVALID_MONEY_AMOUNT', locale) : figures.error === 'tooLarge' ? t('deposit.tooLarge') : undefined;
  const submit = async () => {
    if (!figures.valid) return;
    setBusy(true);
    // The request is built on the charges as they stand now, like the summary shown.
    let open = openCharges;
    if (open === null) {
      try {
        open = await loadOpenLeaseCharges(lease.id);
      } catch {
        open = [];
      }
    }
    const settled = settlementPlan(lease, open, figures.withheldMinor);
    const values = {
      refundedMinor: figures.refundMinor,
      withheldMinor: figures.withheldMinor,
      method: settled.refundMinor > 0 ? method : null,
      settledOn,
      note,
    };
    const done = await local.run(
      () =>
        withLeaseFlowText(
          () => api.settleDeposit(
              buildSettleDepositInput(lease, values, organization.accountingStandard, locale === 'en' ? 'en' : 'fr', open),
            ),
          locale === 'en' ? 'en' : 'fr',
        ),
      undefined,
      validation,
    );
    setBusy(false);
    if (done) {
      notices.setMessage(t('deposit.done'));
      onDone();
    }
  };
  const heading = [lease.tenantName, lease.propertyName, lease.unitLabel, `${t('deposit.endedOn')} ${lease.endsOn ? formatDate(locale, lease.endsOn) : '—'}`].join(' · ');
  return (
    <div
      className="modal-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      onKeyDown={(event) => {
        if (event.key === 'Escape') onClose();
      }}
    >
      <div className="modal deposit-dialog" role="dialog" ref={focusInside} aria-modal="true" aria-labelledby="deposit-dialog-title">
        <div className="modal-head">
          <div>
            <h2 id="deposit-dialog-title">{t('deposit.title')}</h2>
            <div className="muted small">{heading}</div>
          </div>
        </div>
        <ValidatedForm validation={validation} onSubmit={() => void submit()} className="stack modal-body" legend={false}>
          <FormError error={local.error} />
          <dl className="deposit-summary">
            <div>
              <dt>{t('deposit.held')}</dt>
              <dd>{amount(held, lease.currency)}</dd>
            </div>
            <div>
              <dt>{t('deposit.withheld')}</dt>
              <dd className={figures.withheldMinor > 0 ? 'warn-text' : undefined}>− {amount(figures.withheldMinor, lease.currency)}</dd>
            </div>
            <div>
              <dt>{t('deposit.refund')}</dt>
              <dd>
                <strong>{amount(refund, lease.currency)}</strong>
              </dd>
            </div>
          </dl>
          {openCharges && <SettlementCharges lease={lease} charges={openCharges} plan={plan} />}
          <FormField label={`${t('deposit.withheldField')} (${lease.currency})`} name="withheldMinor" hint={t('deposit.withheldHint')} error={fieldError}>
            <input inputMode="decimal" autoFocus placeholder="0" value={withheldText} onChange={(e) => setWithheldText(e.target.value)} />
          </FormField>
          <FormField label={t('deposit.settledOn')} name="settledOn">
            <DateInput value={settledOn} max={today} onValue={setSettledOn} />
          </FormField>
          {refund > 0 && (
            <FormField label={t('deposit.method')} name="method">
              <select value={method} onChange={(e) => setMethod(e.target.value)}>
                {REFUND_METHODS.map((m) => (
                  <option key={m} value={m}>
                    {t(`deposit.method.${m}`)}
                  </option>
                ))}
              </select>
            </FormField>
          )}
          <FormField label={t('deposit.note')} name="note">
            <input placeholder={t('deposit.notePlaceholder')} value={note} onChange={(e) => setNote(e.target.value)} />
          </FormField>
          <p className="muted small">{t('deposit.explain')}</p>
          <div className="modal-footer">
            <button type="button" className="btn" onClick={onClose}>
              {t('deposit.later')}
            </button>
            <button type="submit" className="btn primary" disabled={busy || !figures.valid}>
              {t('deposit.record')}
            </button>
          </div>
        </ValidatedForm>
      </div>
    </div>
  );
}
