// One owner's statement for a period and a currency: cash, proposed fees, figures per lease,
// movements, the closings with their cancellation, the exports and the payouts form.
import { useEffect, useMemo, useRef, useState } from 'react';
import { ConfirmModal, type ConfirmRequest } from '../controls/ConfirmModal';
import { useApp } from '../controls/context';
import { Badge } from '../controls/display';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import type { NoticesState } from '../controls/notices';
import { api, errorText } from '../lib/api';
import { errorMessage } from '../lib/errors';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Mandate, Owner, OwnerClosing, OwnerStatementData } from '../lib/wire/owners';
import { PeriodBar } from '../reports/PeriodBar';
import { usePeriodPicker, type PeriodMode } from '../reports/periodPicker';
import { assemble, exportStatementCsv, exportStatementPdf, leaseLabelMap } from './exports';
import { ownerTransferMethods, statementMovementKinds } from './model';
import { OwnerMovementForm } from './OwnerMovementForm';
import {
  cancellationReason, closingState, closingTotals, dataMatches, feePostings, feeReversals, feeShown, latestGate, mandateOverPeriod,
  ownerCurrencies, ownerPeriodMode, previousPeriodAnchor, type OwnedProperty,
} from './panelRules';

const PANEL_MODES: readonly PeriodMode[] = ['month', 'quarter', 'year', 'custom'];

export interface OwnerStatementPanelProps {
  owner: Owner;
  mandates: readonly Mandate[];
  properties: readonly OwnedProperty[];
  notices: NoticesState;
  onReload: () => void;
}

export function OwnerStatementPanel({ owner, mandates, properties, notices, onReload }: OwnerStatementPanelProps) {
  const { t, locale, today, organization, appVersion } = useApp();
  const fiscalStart = organization.fiscalYearStartMonth ?? 1;
  const [initialMode] = useState(() => ownerPeriodMode(mandates, owner.id));
  const picker = usePeriodPicker(today, locale, initialMode, fiscalStart, previousPeriodAnchor(initialMode, today, fiscalStart));
  const currencies = useMemo(
    () => ownerCurrencies(properties, owner.id, organization.reportingCurrency),
    [properties, owner.id, organization.reportingCurrency],
  );
  const [chosenCurrency, setCurrency] = useState(currencies[0]!);
  const currency = currencies.includes(chosenCurrency) ? chosenCurrency : currencies[0]!;
  const [data, setData] = useState<OwnerStatementData | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [reloads, setReloads] = useState(0);
  const [method, setMethod] = useState('bank_transfer');
  const [confirm, setConfirm] = useState<ConfirmRequest | null>(null);
  const [cancelling, setCancelling] = useState<OwnerClosing | null>(null);
  const [reason, setReason] = useState('');
  const [exported, setExported] = useState<string | null>(null);
  const cancelValidation = useFormValidation('closingCancel');
  const gate = useRef(latestGate()).current;
  const { start, end } = picker.period;

  useEffect(() => {
    setLoadError(null);
    const ticket = gate.begin();
    api.ownerStatementData(owner.id, currency, start, end).then(
      (answer) => {
        if (gate.isCurrent(ticket)) setData(answer);
      },
      (reason: unknown) => {
        if (gate.isCurrent(ticket)) setLoadError(errorText(reason));
      },
    );
  }, [owner.id, currency, start, end, reloads, properties, mandates, gate]);

  const money = (amountMinor: number) => formatMoney({ amountMinor, currency }, { locale });
  const ready = dataMatches(data, owner.id, currency, picker.period) ? data : null;
  const computed = useMemo(() => (ready ? assemble(ready) : null), [ready]);
  const closings = closingState(ready?.closings ?? [], currency, picker.period);
  const periodClosed = closings.periodClosing !== null;
  const fee = computed ? feeShown(computed.fees, periodClosed) : 0;
  const availableAfterFees = computed ? computed.statement.availableMinor - fee : 0;
  const names = useMemo(() => Object.fromEntries(ready?.properties ?? []) as { [id: string]: string }, [ready]);
  const heldUntil = useMemo(() => Object.fromEntries(ready?.propertiesHeldUntil ?? []) as { [id: string]: string }, [ready]);
  const leaseLabels = useMemo(() => (ready ? leaseLabelMap(ready) : {}), [ready]);
  const after = () => {
    setReloads((n) => n + 1);
    onReload();
  };

  const askClose = () => {
    if (!computed || !ready) return;
    const { fees, statement } = computed;
    const shown = feeShown(fees, false);
    setConfirm({
      tone: 'warn',
      title: t('closing.confirmTitle', { period: picker.label, owner: owner.displayName }),
      body: shown > 0 ? t('closing.confirmBody', { amount: money(shown), date: formatDate(locale, end) }) : t('closing.confirmNoFee'),
      confirmLabel: t('closing.close'),
      onConfirm: async () => {
        const postings = feePostings(fees, {
          locale, currency, periodEnd: end, periodLabel: picker.label, vendor: organization.name, method,
          accountingStandard: organization.accountingStandard, propertyNames: names, heldUntil, newId: () => crypto.randomUUID(),
        });
        const done = await notices.run(
          () => api.closeOwnerPeriod({ ownerId: owner.id, currency, periodStart: start, periodEnd: end, totals: closingTotals(statement, fees), fees: postings }),
          t('closing.done'),
        );
        if (done !== undefined) after();
      },
    });
  };

  const submitCancel = async (closing: OwnerClosing) => {
    const done = await notices.run(
      async () => {
        const trimmed = cancellationReason(reason);
        const expenses = await api.closingExpenses(closing.id);
        const reversals = feeReversals(expenses, trimmed, organization.accountingStandard);
        return api.cancelOwnerClosing({ closingId: closing.id, reason: trimmed, reversals });
      },
      t('closing.cancelled'),
      cancelValidation,
    );
    if (done !== undefined) {
      setCancelling(null);
      setReason('');
      after();
    }
  };

  const exportWith = async (action: () => Promise<string | null>) => {
    setExported(null);
    const path = await notices.run(action);
    if (path) setExported(path);
  };

  const overPeriod = mandateOverPeriod(mandates, owner.id, picker.period);
  const periodNotOver = end > today;

  return (
    <section className="statement-panel" aria-labelledby={`statement-${owner.id}`}>
      <h4 id={`statement-${owner.id}`}>{t('statement.title')}</h4>
      <PeriodBar picker={picker} modes={PANEL_MODES}>
        {currencies.length > 1 && (
          <label className="inline-field">
            {t('statement.currency')}{' '}
            <select className="input" value={currency} onChange={(e) => setCurrency(e.target.value)}>
              {currencies.map((code) => (
                <option key={code} value={code}>{code}</option>
              ))}
            </select>
          </label>
        )}
      </PeriodBar>
      {loadError && <div className="banner error" role="alert">{errorMessage(loadError, locale)}</div>}
      {!computed || !ready ? (
        <p className="muted" aria-live="polite">{t('statement.loading')}</p>
      ) : (
        <>
          <div className="row">
            <button type="button" className="btn" onClick={() => void exportWith(() => exportStatementPdf(ready, { organization, locale, today, appVersion, periodLabel: picker.label }))}>
              <Icon name="file" size={14} /> {t('statement.exportPdf')}
            </button>
            <button type="button" className="btn" onClick={() => void exportWith(() => exportStatementCsv(locale, ready, picker.label))}>
              <Icon name="download" size={14} /> {t('statement.exportCsv')}
            </button>
          </div>
          {exported && <p className="muted" role="status">{t('statement.exported', { path: exported })}</p>}
          {closings.periodClosing && (
            <div className="notice info locked">
              <Icon name="lock" size={16} /> {t('closing.closedOn', { date: formatDate(locale, closings.periodClosing.closedAt.slice(0, 10)) })}
            </div>
          )}
          <table className="table statement-table">
            <tbody>
              <tr>
                <th scope="row">{t('statement.opening')}</th>
                <td className="num">{money(computed.statement.openingCashMinor)}</td>
              </tr>
              {statementMovementKinds
                .filter((kind) => kind !== 'other' || computed.statement.movements.other !== 0)
                .map((kind) => (
                  <tr key={kind}>
                    <td>{t('statement.' + kind)}</td>
                    <td className="num">{money(computed.statement.movements[kind])}</td>
                  </tr>
                ))}
              <tr className="total">
                <th scope="row">{t('statement.closing')}</th>
                <td className="num">{money(computed.statement.closingCashMinor)}</td>
              </tr>
              <tr>
                <td className="muted">{t('statement.depositsHeld')}</td>
                <td className="num">{money(computed.statement.depositsHeldEndMinor)}</td>
              </tr>
              {computed.statement.advancesHeldEndMinor !== 0 && (
                <tr>
                  <td className="muted">{t('statement.advancesHeld')}</td>
                  <td className="num">{money(computed.statement.advancesHeldEndMinor)}</td>
                </tr>
              )}
              <tr className="total">
                <th scope="row">{t(computed.statement.availableMinor >= 0 ? 'statement.available' : 'statement.toCall')}</th>
                <td className="num">{money(Math.abs(computed.statement.availableMinor))}</td>
              </tr>
            </tbody>
          </table>
          <p className="muted">{t(computed.statement.invariantHolds ? 'statement.proof' : 'statement.proofFailed')}</p>

          {!periodClosed && (
            <div className="proposed-fees">
              <h5>{t('statement.proposedFees')}</h5>
              {overPeriod ? (
                <table className="table">
                  <thead>
                    <tr>
                      <th>{t('common.property')}</th>
                      <th className="num">{t('statement.base')}</th>
                      <th className="num">{t('statement.feeHt')}</th>
                      <th className="num">{t('statement.vat')}</th>
                      <th className="num">{t('statement.feeTtc')}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {computed.fees.properties.map((p) => (
                      <tr key={p.propertyId}>
                        <td>
                          {names[p.propertyId] ?? p.propertyId}
                          {p.negativeBase && <div className="muted small">{t('statement.negativeBase')}</div>}
                        </td>
                        <td className="num">{money(p.baseMinor)}</td>
                        <td className="num">{money(p.feeHtMinor)}</td>
                        <td className="num">{money(p.vatMinor)}</td>
                        <td className="num">{money(p.feeTtcMinor)}</td>
                      </tr>
                    ))}
                    <tr className="total">
                      <th scope="row">{t('common.total')}</th>
                      <td className="num">{money(computed.fees.totals.baseMinor)}</td>
                      <td className="num">{money(computed.fees.totals.feeHtMinor)}</td>
                      <td className="num">{money(computed.fees.totals.vatMinor)}</td>
                      <td className="num">{money(computed.fees.totals.feeTtcMinor)}</td>
                    </tr>
                  </tbody>
                </table>
              ) : (
                <p className="muted">{t('statement.noMandate')}</p>
              )}
              {computed.fees.outsideMandateMinor !== 0 && (
                <p className="muted">{t('statement.outsideMandate', { amount: money(computed.fees.outsideMandateMinor) })}</p>
              )}
              <p>
                <strong>{t('statement.availableAfterFees')} : {money(availableAfterFees)}</strong>
              </p>
              <div className="row">
                <label className="inline-field">
                  {t('closing.method')}{' '}
                  <select className="input" value={method} onChange={(e) => setMethod(e.target.value)}>
                    {ownerTransferMethods.map((m) => (
                      <option key={m} value={m}>{t('method.' + m)}</option>
                    ))}
                  </select>
                </label>
                <button type="button" className="btn primary" disabled={periodNotOver} onClick={askClose}>
                  <Icon name="lock" size={14} /> {t('closing.close')}
                </button>
              </div>
              {periodNotOver && <p className="muted">{t('closing.notEnded', { date: formatDate(locale, end) })}</p>}
            </div>
          )}

          {computed.statement.leases.length > 0 && (
            <div className="statement-leases">
              <h5>{t('statement.leases')}</h5>
              <table className="table">
                <thead>
                  <tr>
                    <th>{t('statement.lease')}</th>
                    <th className="num">{t('statement.called')}</th>
                    <th className="num">{t('statement.collected')}</th>
                    <th className="num">{t('statement.depositsCollected')}</th>
                    <th className="num">{t('statement.outstanding')}</th>
                  </tr>
                </thead>
                <tbody>
                  {computed.statement.leases.map((l) => {
                    const label = ready.leases.find((x) => x.leaseId === l.leaseId);
                    return (
                      <tr key={l.leaseId}>
                        <td>
                          {label ? (
                            <>
                              {label.unitLabel !== label.propertyName ? `${label.propertyName} · ${label.unitLabel}` : label.propertyName}
                              <div className="muted small">{label.tenantName}</div>
                            </>
                          ) : (
                            leaseLabels[l.leaseId] ?? l.leaseId
                          )}
                        </td>
                        <td className="num">{money(l.calledMinor)}</td>
                        <td className="num">{money(l.collectedMinor)}</td>
                        <td className="num">{money(l.depositsCollectedMinor)}</td>
                        <td className="num">{money(l.outstandingEndMinor)}</td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
          )}

          <details className="statement-details">
            <summary>{t('statement.movements')} ({computed.statement.details.length})</summary>
            {computed.statement.details.length === 0 ? (
              <p className="muted">{t('statement.none')}</p>
            ) : (
              <table className="table">
                <tbody>
                  {computed.statement.details.map((d) => (
                    <tr key={`${d.entryId}-${d.kind}`}>
                      <td>{formatDate(locale, d.date)}</td>
                      <td>
                        {d.description}
                        <div className="muted small">
                          {t('statement.' + d.kind)}
                          {d.propertyId && names[d.propertyId] ? ` · ${names[d.propertyId]}` : ''}
                        </div>
                      </td>
                      <td className="num">{money(d.amountMinor)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </details>

          <div className="closing-history">
            <h5>{t('closing.history')}</h5>
            {closings.history.length === 0 ? (
              <p className="muted">{t('closing.none')}</p>
            ) : (
              <ul className="plain-list">
                {closings.history.map((c) => {
                  const totals = c.totals as { feesTtcMinor?: unknown } | null;
                  const feesTtc = totals && typeof totals.feesTtcMinor === 'number' ? totals.feesTtcMinor : null;
                  const isLatest = closings.latest?.id === c.id;
                  return (
                    <li key={c.id}>
                      {formatDate(locale, c.periodStart)} → {formatDate(locale, c.periodEnd)} · {c.currency}
                      {c.cancelledAt !== null ? (
                        <> — {t('closing.cancelledOn', { date: formatDate(locale, c.cancelledAt.slice(0, 10)), reason: c.cancellationReason ?? '' })}</>
                      ) : (
                        <> <Badge tone="ok">{t('closing.active')}</Badge></>
                      )}
                      {feesTtc !== null && <> · {t('closing.feesTtc')} {money(feesTtc)}</>}
                      {isLatest && cancelling?.id !== c.id && (
                        <>
                          {' '}
                          <button type="button" className="btn small" onClick={() => { setCancelling(c); setReason(''); cancelValidation.reset(); }}>
                            {t('closing.cancel')}
                          </button>
                        </>
                      )}
                      {cancelling?.id === c.id && (
                        <ValidatedForm validation={cancelValidation} onSubmit={() => void submitCancel(c)} className="form cancel-closing" legend={false}>
                          <FormField label={t('closing.cancelReason')} name="reason">
                            {/* eslint-disable-next-line jsx-a11y/no-autofocus */}
                            <input autoFocus value={reason} onChange={(e) => setReason(e.target.value)} />
                          </FormField>
                          <div className="row">
                            <button type="submit" className="btn danger">{t('closing.cancelConfirm')}</button>
                            <button type="button" className="btn" onClick={() => { setCancelling(null); setReason(''); }}>{t('common.cancel')}</button>
                          </div>
                        </ValidatedForm>
                      )}
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        </>
      )}
      <OwnerMovementForm owner={owner} currency={currency} suggestedMinor={computed ? availableAfterFees : 0} onRecorded={() => setReloads((n) => n + 1)} />
      <ConfirmModal request={confirm} onClose={() => setConfirm(null)} locale={locale} />
    </section>
  );
}
