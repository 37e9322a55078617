import { useEffect, useMemo, useRef, useState } from 'react';
import { money } from '../../vodedud-core/money';
import type { TenantLeaseFact } from '../../vodedud-core/tenants/facts';
import type { ReliabilitySummary, TenantFile } from '../../vodedud-core/tenants/tenantFile';
import { api, errorText } from '../lib/api';
import { formatDate, formatMoney, formatPercent } from '../lib/i18n';
import type { Tenant } from '../lib/wire/tenants';
import { useApp } from '../controls/context';
import { Card, classes, EmptyState, StatusBadge } from '../controls/display';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import { useLoader } from '../controls/loader';
import { FormError, Notices, useNotices, type NoticesState } from '../controls/notices';
import {
  chargeDelay,
  depositParts,
  detailGroups,
  detailsFormFromTenant,
  detailsFromForm,
  explainReliability,
  formatMonth,
  oneDecimal,
  hasAnyDetail,
  historyBars,
  idDocumentTypes,
  reliabilityRuleText,
  type DetailKey,
  type DetailsForm,
} from './fileModel';
import { cleanPhoneText, tenantFormFromTenant, tenantInputFromForm } from './model';
import { fileOf, ReliabilityBadge, TenantFormBox } from './parts';

const phoneKeys: readonly DetailKey[] = ['emergencyContactPhone', 'guarantorPhone'];

function DetailsPanel({ tenant, notices, onSaved }: { tenant: Tenant; notices: NoticesState; onSaved: () => void }) {
  const { t, security } = useApp();
  const [editing, setEditing] = useState(false);
  const [form, setForm] = useState<DetailsForm>(() => detailsFormFromTenant(tenant));
  const validation = useFormValidation('tenantDetails');
  const [busy, setBusy] = useState(false);
  const title = t('tenantFile.details');
  const filled = hasAnyDetail(tenant);
  const valueOf = (key: DetailKey) => {
    const value = tenant[key];
    if (value === null || value === undefined || value === '') return '—';
    return key === 'idDocumentType' ? t(`idDocument.${value}`) : value;
  };
  const set = (key: DetailKey, value: string) => setForm({ ...form, [key]: phoneKeys.includes(key) ? cleanPhoneText(value) : value });

  return (
    <Card
      title={title}
      description={t('tenantFile.detailsHint')}
      actions={
        !editing && (
          <button
            type="button"
            className="btn small"
            aria-label={t('tenantFile.editLabel', { section: title })}
            onClick={() => {
              validation.reset();
              setForm(detailsFormFromTenant(tenant));
              setEditing(true);
            }}
          >
            {t('tenantFile.detailsEdit')}
          </button>
        )
      }
    >
      {!security.encrypted && (editing || filled) && (
        <div className="banner warn" role="note">
          <Icon name="lock" size={16} />
          <div className="banner-body">{t('tenantFile.detailsPlain')}</div>
        </div>
      )}
      {editing ? (
        <ValidatedForm
          validation={validation}
          className="details-form"
          legend={false}
          onSubmit={async () => {
            setBusy(true);
            const saved = await notices.run(
              () => api.updateTenantDetails(tenant.id, detailsFromForm(form)),
              t('tenantFile.detailsSaved'),
              validation,
            );
            setBusy(false);
            if (!saved) return;
            setEditing(false);
            onSaved();
          }}
        >
          <FormError error={notices.error} />
          {detailGroups.map((group) => (
            <fieldset key={group.title}>
              <legend>{t(group.title)}</legend>
              <div className="form-grid">
                {group.fields.map((key) => (
                  <FormField
                    key={key}
                    label={t(`field.${key}`)}
                    name={key}
                    className={key === 'guarantorAddress' ? 'span-2' : undefined}
                    hint={phoneKeys.includes(key) ? t('tenantFile.phoneHint') : undefined}
                  >
                    {key === 'idDocumentType' ? (
                      <select value={form[key]} onChange={(e) => set(key, e.target.value)}>
                        <option value="">—</option>
                        {idDocumentTypes.map((type) => (
                          <option key={type} value={type}>
                            {t(`idDocument.${type}`)}
                          </option>
                        ))}
                      </select>
                    ) : phoneKeys.includes(key) ? (
                      <input type="tel" inputMode="tel" placeholder="+22997000000" value={form[key]} onChange={(e) => set(key, e.target.value)} />
                    ) : (
                      <input value={form[key]} onChange={(e) => set(key, e.target.value)} />
                    )}
                  </FormField>
                ))}
              </div>
            </fieldset>
          ))}
          <div className="form-actions">
            <button type="submit" className="btn primary" disabled={busy}>
              {t('common.save')}
            </button>
            <button type="button" className="btn" onClick={() => setEditing(false)}>
              {t('common.cancel')}
            </button>
          </div>
        </ValidatedForm>
      ) : !filled ? (
        <p className="muted">{t('tenantFile.detailsEmpty')}</p>
      ) : (
        detailGroups
          .filter((group) => group.fields.some((key) => (tenant[key] ?? '') !== ''))
          .map((group) => (
            <div key={group.title} className="detail-group">
              <h4>{t(group.title)}</h4>
              <dl className="facts">
                {group.fields.map((key) => [<dt key={`${key}-l`}>{t(`field.${key}`)}</dt>, <dd key={`${key}-v`}>{valueOf(key)}</dd>])}
              </dl>
            </div>
          ))
      )}
    </Card>
  );
}

function HistoryChart({ file }: { file: TenantFile }) {
  const { t, locale } = useApp();
  const empty = file.history.every((m) => m.onTime + m.late + m.unpaid + m.pending === 0);
  return (
    <div className="tenant-history">
      <h4>{t('tenantFile.history')}</h4>
      {empty ? (
        <p className="muted">{t('tenantFile.history.empty')}</p>
      ) : (
        <>
          <div className="history-bars">
            {historyBars(file.history).map((bar, index) => {
              const month = file.history[index]!;
              const label = t('tenantFile.history.month', {
                month: formatMonth(bar.month, locale, 'long'),
                onTime: month.onTime,
                late: month.late,
                unpaid: month.unpaid,
                pending: month.pending,
              });
              return (
                <div key={bar.month} className="history-month" role="img" aria-label={label} title={label}>
                  <div className="history-stack">
                    {bar.segments.map((segment) => (
                      <span key={segment.kind} className={classes('history-segment', segment.kind)} style={{ height: `${segment.percent}%` }} />
                    ))}
                  </div>
                  <span className="history-label">{formatMonth(bar.month, locale, 'short')}</span>
                </div>
              );
            })}
          </div>
          <div className="history-legend">
            {(['onTime', 'late', 'unpaid', 'pending'] as const).map((kind) => (
              <span key={kind}>
                <span className={classes('history-swatch', kind)} aria-hidden="true" /> {t(`tenantFile.history.${kind}`)}
              </span>
            ))}
          </div>
        </>
      )}
    </div>
  );
}

function Indicator({ label, value, hint, tone }: { label: string; value: string; hint?: string; tone?: 'danger' }) {
  return (
    <div className="stat">
      <div className="muted small">{label}</div>
      <div className={classes('stat-value', tone === 'danger' && 'danger-text')}>{value}</div>
      {hint && <div className="muted small">{hint}</div>}
    </div>
  );
}

function streakText(summary: ReliabilitySummary, t: (key: string, params?: Record<string, unknown>) => string): string {
  const count = summary.consecutiveOnTimeCount;
  if (count === 0) return t('tenantFile.streakValue.zero');
  if (count === 1) return t('tenantFile.streakValue.one');
  return t('tenantFile.streakValue.other', { count });
}

function PerformancePanel({ file }: { file: TenantFile }) {
  const { t, locale } = useApp();
  const amount = (minor: number, currency: string) => formatMoney(money(minor, currency), { locale });
  const several = file.totals.length > 1;
  const withCurrency = (label: string, currency: string) => (several ? `${label} (${currency})` : label);
  return (
    <Card title={t('reliability.title')}>
      <div className="reliability-head">
        <ReliabilityBadge summary={file.reliability} size="large" />
        <p>{explainReliability(file.reliability, t)}</p>
      </div>
      <details className="reliability-rule">
        <summary>{t('reliability.how')}</summary>
        <p>{reliabilityRuleText(t)}</p>
      </details>
      <p className="muted fairness">
        <Icon name="shield" size={14} /> {t('reliability.fairness')}
      </p>
      <div className="stat-row indicators">
        <Indicator
          label={t('tenantFile.punctuality')}
          value={file.punctualityRate === null ? '—' : formatPercent(locale, file.punctualityRate, 0)}
          hint={t('tenantFile.punctualityHint')}
        />
        <Indicator
          label={t('tenantFile.averageDelay')}
          value={
            file.averageDelayDays === null
              ? '—'
              : t('tenantFile.averageDelayValue', { days: oneDecimal(file.averageDelayDays, locale) })
          }
          hint={t('tenantFile.averageDelayHint')}
        />
        <Indicator label={t('tenantFile.streak')} value={streakText(file.reliability, t)} hint={t('tenantFile.streakHint')} />
        {file.totals.map((total) => [
          <Indicator
            key={`${total.currency}-out`}
            label={withCurrency(t('tenantFile.outstanding'), total.currency)}
            value={amount(total.outstandingMinor, total.currency)}
            tone={total.outstandingMinor > 0 ? 'danger' : undefined}
            hint={
              total.oldestUnpaidDueDate !== null
                ? t('tenantFile.outstandingAge', { date: formatDate(locale, total.oldestUnpaidDueDate), days: total.outstandingAgeDays ?? 0 })
                : t('tenantFile.outstandingHint')
            }
          />,
          <Indicator
            key={`${total.currency}-rent`}
            label={withCurrency(t('tenantFile.rent'), total.currency)}
            value={t('tenantFile.rentValue', {
              collected: amount(total.rentCollectedMinor, total.currency),
              called: amount(total.rentCalledMinor, total.currency),
            })}
          />,
          <Indicator
            key={`${total.currency}-fees`}
            label={withCurrency(t('tenantFile.fees'), total.currency)}
            value={amount(total.feesCalledMinor, total.currency)}
            hint={total.feesCalledMinor !== 0 ? t('tenantFile.feesSub', { amount: amount(total.feesCollectedMinor, total.currency) }) : undefined}
          />,
        ])}
      </div>
      {file.totals
        .filter((total) => total.depositDueMinor > 0)
        .map((total) => (
          <div key={total.currency} className="banner warn" role="note">
            <Icon name="wallet" size={16} />
            <div className="banner-body">{t('tenantFile.depositDue', { amount: amount(total.depositDueMinor, total.currency) })}</div>
          </div>
        ))}
      <HistoryChart file={file} />
    </Card>
  );
}

/** The tenant file: identity and details, reliability, leases, charges and documents issued. */
export function TenantFileView({
  tenant,
  onBack,
  onSaved,
  onNewLease,
}: {
  tenant: Tenant;
  onBack: () => void;
  onSaved: () => void;
  onNewLease: () => void;
}) {
  const { t, today, locale, ownerFilter, ownerFilterName, navigate } = useApp();
  const notices = useNotices();
  const facts = useLoader(() => api.tenantFacts(tenant.id, ownerFilter || null), [tenant.id, ownerFilter]);
  const file = useMemo(() => (facts.data ? fileOf(facts.data, today) : null), [facts.data, today]);
  const [editing, setEditing] = useState(false);
  const heading = useRef<HTMLHeadingElement | null>(null);
  useEffect(() => heading.current?.focus(), [tenant.id]);
  const date = (iso: string) => formatDate(locale, iso);
  const amount = (minor: number, currency: string) => formatMoney(money(minor, currency), { locale });
  const leaseById = new Map((facts.data?.leases ?? []).map((l) => [l.id, l]));
  const depositOf = new Map((file?.deposits ?? []).map((d) => [d.leaseId, d]));
  // The payment button serves the active lease that started last (the first of the facts on a tie).
  const activeLease = (facts.data?.leases ?? [])
    .filter((l) => l.status === 'active')
    .reduce<TenantLeaseFact | undefined>((best, l) => (best === undefined || l.startsOn > best.startsOn ? l : best), undefined);
  const rentOutcome = new Map((file?.reliability.rents ?? []).map((r) => [r.chargeId, r]));
  const others = facts.data?.otherOwnerLeaseCount ?? 0;

  return (
    <div className="stack tenant-file">
      <div className="file-head">
        <button type="button" className="btn" onClick={onBack}>
          <Icon name="chevron-left" size={15} /> {t('tenantFile.back')}
        </button>
        <h2 ref={heading} tabIndex={-1}>
          {tenant.firstName} {tenant.lastName}
        </h2>
        {file && <ReliabilityBadge summary={file.reliability} size="large" />}
        {activeLease && (
          <button type="button" className="btn" onClick={() => navigate('payments', { newForLease: activeLease.id })}>
            <Icon name="plus" size={15} /> {t('tenantFile.newPayment')}
          </button>
        )}
        <button type="button" className="btn primary" onClick={onNewLease}>
          {t('tenantFile.newLease')}
        </button>
      </div>
      <Notices notices={notices} />
      {facts.error && <FormError error={facts.error} />}
      {ownerFilter && others > 0 && (
        <div className="banner info" role="note">
          <Icon name="users" size={16} />
          <div className="banner-body">
            {others === 1
              ? t('tenantFile.otherOwners.one', { owner: ownerFilterName })
              : t('tenantFile.otherOwners.other', { owner: ownerFilterName, count: others })}
          </div>
        </div>
      )}
      <div className="file-panels">
        <Card
          title={t('tenantFile.identity')}
          actions={
            !editing && (
              <button
                type="button"
                className="btn small"
                aria-label={t('tenantFile.editLabel', { section: t('tenantFile.identity') })}
                onClick={() => setEditing(true)}
              >
                {t('tenantFile.editIdentity')}
              </button>
            )
          }
        >
          {editing ? (
            <TenantFormBox
              initial={tenantFormFromTenant(tenant)}
              submitLabel={t('common.save')}
              notices={notices}
              onCancel={() => setEditing(false)}
              onSubmit={async (form, validation) => {
                const saved = await notices.run(
                  () => api.updateTenant(tenant.id, tenantInputFromForm(form)),
                  t('tenantFile.identitySaved'),
                  validation,
                );
                if (!saved) return false;
                setEditing(false);
                onSaved();
                return true;
              }}
            />
          ) : (
            <dl className="facts">
              <dt>{t('tenantFile.email')}</dt>
              <dd>{tenant.email ?? '—'}</dd>
              <dt>{t('tenantFile.phone')}</dt>
              <dd>{tenant.phoneE164 ?? '—'}</dd>
              <dt>{t('tenantFile.notes')}</dt>
              <dd>{tenant.notes ?? '—'}</dd>
            </dl>
          )}
        </Card>
        <DetailsPanel tenant={tenant} notices={notices} onSaved={onSaved} />
      </div>
      {!file ? (
        <Card>
          <p className="muted">{t('tenantFile.loading')}</p>
        </Card>
      ) : (
        <>
          <PerformancePanel file={file} />
          <Card title={t('tenantFile.leases')}>
            {(facts.data?.leases.length ?? 0) === 0 ? (
              <EmptyState icon="calendar" title={t('tenantFile.leases.none')} />
            ) : (
              <div className="table-wrap">
                <table className="table">
                  <thead>
                    <tr>
                      <th>{t('tenantFile.col.place')}</th>
                      <th className="num">{t('tenantFile.col.rent')}</th>
                      <th>{t('tenantFile.col.period')}</th>
                      <th>{t('tenantFile.col.status')}</th>
                      <th>{t('tenantFile.col.deposit')}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {facts.data!.leases.map((lease) => {
                      const end = lease.endsOn ?? (lease.endedAt ? lease.endedAt.slice(0, 10) : null);
                      return (
                        <tr key={lease.id}>
                          <td>
                            {lease.propertyName}
                            <div className="muted small">{lease.unitLabel}</div>
                          </td>
                          <td className="num">{amount(lease.monthlyRentMinor, lease.currency)}</td>
                          <td>
                            {end
                              ? t('tenantFile.periodRange', { from: date(lease.startsOn), to: date(end) })
                              : t('tenantFile.periodOpen', { from: date(lease.startsOn) })}
                          </td>
                          <td>
                            <StatusBadge status={lease.status} />
                          </td>
                          <td>
                            <ul className="compact-list">
                              {depositParts(depositOf.get(lease.id), t, (minor) => amount(minor, lease.currency)).map((part) => (
                                <li key={part}>{part}</li>
                              ))}
                            </ul>
                          </td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              </div>
            )}
          </Card>
          <Card title={t('tenantFile.charges')}>
            {file.lines.length === 0 ? (
              <p className="muted">{t('tenantFile.charges.none')}</p>
            ) : (
              <div className="table-wrap">
                <table className="table">
                  <thead>
                    <tr>
                      <th>{t('tenantFile.col.due')}</th>
                      <th>{t('tenantFile.col.label')}</th>
                      <th className="num">{t('tenantFile.col.amount')}</th>
                      <th className="num">{t('tenantFile.col.paid')}</th>
                      <th>{t('tenantFile.col.settled')}</th>
                      <th>{t('tenantFile.col.delay')}</th>
                      <th>{t('tenantFile.col.outcome')}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {file.lines.map((line) => {
                      const lease = line.leaseId ? leaseById.get(line.leaseId) : undefined;
                      const delay = chargeDelay(line, today, t);
                      const rent = line.category === 'rent' ? rentOutcome.get(line.id) : undefined;
                      return (
                        <tr key={line.id}>
                          <td>{date(line.dueDate)}</td>
                          <td>
                            {line.description}
                            {lease && (
                              <div className="muted small">
                                {lease.propertyName} · {lease.unitLabel}
                              </div>
                            )}
                          </td>
                          <td className="num">{amount(line.amountMinor, line.currency)}</td>
                          <td className="num">{amount(line.paidMinor, line.currency)}</td>
                          <td>{line.settledOn ? date(line.settledOn) : '—'}</td>
                          <td className={delay.overdue ? 'danger-text' : undefined}>{delay.text}</td>
                          <td>
                            {rent ? (
                              <>
                                {t(`reliability.outcome.${rent.outcome}`)}
                                {rent.points !== null && <div className="muted small">{t('tenantFile.points', { points: rent.points })}</div>}
                              </>
                            ) : (
                              <StatusBadge status={line.status} />
                            )}
                          </td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              </div>
            )}
          </Card>
          <Card title={t('tenantFile.documents')}>
            {(facts.data?.documents ?? []).length === 0 ? (
              <p className="muted">{t('tenantFile.documents.none')}</p>
            ) : (
              <ul className="document-list">
                {(facts.data?.documents ?? []).map((d) => (
                  <li key={d.id}>
                    <Icon name="file" size={15} aria-hidden="true" />
                    <span>{t('tenantFile.document.' + d.kind)}</span>
                    <span className="mono">{d.number ?? ''}</span>
                    <span className="muted">{`— ${date(d.issuedOn ?? d.createdAt.slice(0, 10))}`}</span>
                    <button
                      type="button"
                      className="btn small"
                      onClick={() => {
                        notices.setError(null);
                        api.revealPath(d.filePath).catch((error) => notices.setError(errorText(error)));
                      }}
                    >
                      {t('tenantFile.document.show')}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </Card>
        </>
      )}
    </div>
  );
}
