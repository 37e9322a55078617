import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { maxDate, monthKeyOf, monthPeriod, addMonthsToKey } from '../../vodedud-core/dates';
import { money, parseMoney } from '../../vodedud-core/money';
import { rentSchedule } from '../../vodedud-core/rent';
import { computeTenantFile, type ReliabilitySummary, type TenantFile } from '../../vodedud-core/tenants/tenantFile';
import { api, errorText } from '../lib/api';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Lease, Property, Tenant, TenantFacts } from '../lib/wireTypes';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { Card, classes, EmptyState, StatusBadge } from '../controls/display';
import { FormField, useFormValidation, ValidatedForm, type FormValidation } from '../controls/forms';
import { Icon } from '../controls/icons';
import { useLoader } from '../controls/loader';
import { FormError, Notices, useNotices, type NoticesState } from '../controls/notices';
import { ConfirmModal, type ConfirmRequest } from '../controls/ConfirmModal';
import { DepositSettlementDialog, EndLeaseRow, useLeaseCancellation } from './LeaseEndActions';
import { heldDeposit } from './leaseEnd';
import {
  badgeKey,
  badgeOrder,
  cleanPhoneText,
  createLeaseSequence,
  emptyTenantForm,
  initialLeaseForm,
  leaseEditFormFromLease,
  leaseInputFromForm,
  leaseUpdateFromForm,
  matchesTenantSearch,
  tenantFormFromTenant,
  tenantInputFromForm,
  vacantUnits,
  withStartDate,
  withUnitChosen,
  type BadgeKey,
  type LeaseEditForm,
  type LeaseForm,
  type TenantForm,
  type UnitChoice,
} from './model';

type Tab = 'tenants' | 'leases';
type BadgeFilter = 'all' | BadgeKey;
type SortKey = 'name' | 'score' | 'outstanding';
type LeaseView = 'active' | 'ended' | 'all';

/** The reliability badge: its key as style class, a shield, the badge name and the score. */
export function ReliabilityBadge({ summary, size = 'small' }: { summary: ReliabilitySummary; size?: 'small' | 'large' }) {
  const { t } = useApp();
  const key = badgeKey(summary);
  const name = t(`reliability.badge.${key}`);
  const label = summary.score === null ? t('reliability.newLabel') : t('reliability.badgeLabel', { badge: name, score: summary.score });
  return (
    <span className={classes('reliability-badge', key, size)} aria-label={label} title={label} role="img">
      <Icon name="shield" size={size === 'small' ? 13 : 18} />
      <span>{name}</span>
      {summary.score !== null && <span className="num">{summary.score}</span>}
    </span>
  );
}

function TenantFormFields({ form, onChange }: { form: TenantForm; onChange: (form: TenantForm) => void }) {
  const { t } = useApp();
  return (
    <div className="form-grid">
      <FormField label={t('field.lastName')} name="lastName">
        <input value={form.lastName} onChange={(e) => onChange({ ...form, lastName: e.target.value })} />
      </FormField>
      <FormField label={t('field.firstName')} name="firstName">
        <input value={form.firstName} onChange={(e) => onChange({ ...form, firstName: e.target.value })} />
      </FormField>
      <FormField label={t('tenants.email')} name="email">
        <input type="email" value={form.email} onChange={(e) => onChange({ ...form, email: e.target.value })} />
      </FormField>
      <FormField label={t('tenants.phone')} name="phoneE164">
        <input
          type="tel"
          placeholder="+22997000000"
          value={form.phoneE164}
          onChange={(e) => onChange({ ...form, phoneE164: cleanPhoneText(e.target.value) })}
        />
      </FormField>
      <FormField label={t('tenants.notes')} name="notes" className="span-2">
        <input value={form.notes} onChange={(e) => onChange({ ...form, notes: e.target.value })} />
      </FormField>
    </div>
  );
}

/** A tenant form with its validation, submit and cancel buttons. */
function TenantFormBox({
  initial,
  submitLabel,
  onSubmit,
  onCancel,
  notices,
  showError = true,
}: {
  initial: TenantForm;
  submitLabel: string;
  onSubmit: (form: TenantForm, validation: FormValidation) => Promise<boolean>;
  onCancel: () => void;
  notices: NoticesState;
  showError?: boolean;
}) {
  const { t } = useApp();
  const [form, setForm] = useState<TenantForm>(initial);
  const validation = useFormValidation('tenant');
  const [busy, setBusy] = useState(false);
  return (
    <ValidatedForm
      validation={validation}
      className="tenant-form"
      onSubmit={async () => {
        setBusy(true);
        const done = await onSubmit(form, validation);
        setBusy(false);
        if (done) setForm(emptyTenantForm);
      }}
    >
      {showError && <FormError error={notices.error} />}
      <TenantFormFields form={form} onChange={setForm} />
      <div className="form-actions">
        <button type="submit" className="btn primary" disabled={busy}>
          {submitLabel}
        </button>
        <button type="button" className="btn" onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </div>
    </ValidatedForm>
  );
}

interface DirectoryRow {
  tenant: Tenant;
  file: TenantFile | null;
  outstanding: number;
}

function fileOf(facts: TenantFacts | undefined, today: string): TenantFile | null {
  if (!facts) return null;
  try {
    return computeTenantFile({ ...facts, asOf: today });
  } catch {
    return null;
  }
}

function Directory({
  tenants,
  leases,
  facts,
  notices,
  reloadAll,
  onOpen,
}: {
  tenants: Tenant[];
  leases: Lease[];
  facts: TenantFacts[] | undefined;
  notices: NoticesState;
  reloadAll: () => void;
  onOpen: (tenantId: string) => void;
}) {
  const { t, today, locale, ownerFilter } = useApp();
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [badge, setBadge] = useState<BadgeFilter>('all');
  const [sort, setSort] = useState<SortKey>('name');

  const factsById = useMemo(() => new Map((facts ?? []).map((f) => [f.tenantId, f])), [facts]);
  const base = useMemo<DirectoryRow[]>(() => {
    const kept = ownerFilter
      ? tenants.filter((tenant) => (factsById.get(tenant.id)?.leases.length ?? 0) > 0)
      : tenants;
    return kept.map((tenant) => {
      const file = fileOf(factsById.get(tenant.id), today);
      const outstanding = (file?.totals ?? []).reduce((sum, total) => sum + total.outstandingMinor, 0);
      return { tenant, file, outstanding };
    });
  }, [tenants, factsById, ownerFilter, today]);

  const rows = useMemo(() => {
    const nameOf = (row: DirectoryRow) => `${row.tenant.lastName} ${row.tenant.firstName}`;
    const byName = (a: DirectoryRow, b: DirectoryRow) => nameOf(a).localeCompare(nameOf(b), locale);
    const shown = base
      .filter((row) => matchesTenantSearch(row.tenant, search))
      .filter((row) => badge === 'all' || (row.file !== null && badgeKey(row.file.reliability) === badge));
    const rank = (row: DirectoryRow) => (row.file ? badgeOrder[badgeKey(row.file.reliability)] : 4);
    const score = (row: DirectoryRow) => row.file?.reliability.score ?? -1;
    if (sort === 'name') shown.sort(byName);
    else if (sort === 'outstanding') shown.sort((a, b) => b.outstanding - a.outstanding || byName(a, b));
    else shown.sort((a, b) => rank(a) - rank(b) || score(b) - score(a) || byName(a, b));
    return shown;
  }, [base, search, badge, sort, locale]);

  const create = async (form: TenantForm, validation: FormValidation) => {
    const created = await notices.run(() => api.createTenant(tenantInputFromForm(form)), t('tenants.added'), validation);
    if (!created) return false;
    setCreating(false);
    reloadAll();
    return true;
  };

  const update = async (tenant: Tenant, form: TenantForm, validation: FormValidation) => {
    const saved = await notices.run(() => api.updateTenant(tenant.id, tenantInputFromForm(form)), t('tenants.updated'), validation);
    if (!saved) return false;
    setEditing(null);
    reloadAll();
    return true;
  };

  const activeLeases = (tenantId: string) => {
    const allowed = ownerFilter ? new Set((factsById.get(tenantId)?.leases ?? []).map((l) => l.id)) : null;
    return leases.filter((l) => l.tenantId === tenantId && l.status === 'active' && (!allowed || allowed.has(l.id)));
  };

  const open = (tenantId: string) => {
    setEditing(null);
    notices.setError(null);
    notices.setMessage(null);
    onOpen(tenantId);
  };

  return (
    <div className="stack">
      {creating && (
        <Card title={t('tenants.new')}>
          <TenantFormBox
            initial={emptyTenantForm}
            submitLabel={t('common.add')}
            onSubmit={create}
            onCancel={() => setCreating(false)}
            notices={notices}
            showError={editing === null}
          />
        </Card>
      )}
      <Card
        title={t('tenants.directory')}
        description={t('reliability.fairness')}
        actions={
          !creating && (
            <button
              type="button"
              className="btn primary"
              onClick={() => {
                notices.setError(null);
                notices.setMessage(null);
                setCreating(true);
              }}
            >
              <Icon name="plus" size={15} /> {t('tenants.new')}
            </button>
          )
        }
      >
        {tenants.length === 0 ? (
          <EmptyState icon="users" title={t('tenants.emptyTitle')}>
            {t('tenants.emptyText')}
          </EmptyState>
        ) : (
          <>
            <div className="toolbar tenants-tools">
              <input
                type="search"
                value={search}
                placeholder={t('tenants.searchPlaceholder')}
                aria-label={t('tenants.search')}
                onChange={(e) => setSearch(e.target.value)}
              />
              <select aria-label={t('tenants.badgeFilter')} value={badge} onChange={(e) => setBadge(e.target.value as BadgeFilter)}>
                <option value="all">{t('tenants.badge.all')}</option>
                {(['gold', 'silver', 'bronze', 'new'] as const).map((key) => (
                  <option key={key} value={key}>
                    {t(`reliability.badge.${key}`)}
                  </option>
                ))}
              </select>
              <label className="inline-label">
                {t('tenants.sort')}{' '}
                <select value={sort} onChange={(e) => setSort(e.target.value as SortKey)}>
                  <option value="name">{t('tenants.sort.name')}</option>
                  <option value="score">{t('tenants.sort.score')}</option>
                  <option value="outstanding">{t('tenants.sort.outstanding')}</option>
                </select>
              </label>
              {rows.length < base.length && (
                <span role="status" className="muted">
                  {t('tenants.shown', { shown: rows.length, total: base.length })}
                </span>
              )}
            </div>
            {ownerFilter && base.length === 0 ? (
              <p className="muted">{t('tenants.noneForOwner')}</p>
            ) : rows.length === 0 ? (
              <p className="muted">{t('tenants.noMatch')}</p>
            ) : (
              <div className="table-wrap">
                <table className="table tenants-table">
                  <thead>
                    <tr>
                      <th>{t('tenants.col.name')}</th>
                      <th>{t('tenants.col.reliability')}</th>
                      <th className="num">{t('tenants.col.outstanding')}</th>
                      <th>{t('tenants.col.lease')}</th>
                      <th>{t('tenants.col.contact')}</th>
                      <th />
                    </tr>
                  </thead>
                  <tbody>
                    {rows.map((row) => {
                      const { tenant, file } = row;
                      const name = `${tenant.lastName} ${tenant.firstName}`;
                      const current = activeLeases(tenant.id);
                      const owed = (file?.totals ?? []).filter((total) => total.outstandingMinor > 0);
                      return [
                        <tr
                          key={tenant.id}
                          className="clickable"
                          onClick={(e) => {
                            if ((e.target as Element).closest('button, a, input, select')) return;
                            open(tenant.id);
                          }}
                        >
                          <td>
                            <button type="button" className="link" aria-label={t('tenants.open', { name })} onClick={() => open(tenant.id)}>
                              {name}
                            </button>
                            {tenant.notes && <div className="muted small">{tenant.notes}</div>}
                          </td>
                          <td>{file ? <ReliabilityBadge summary={file.reliability} /> : '—'}</td>
                          <td className="num">
                            {owed.length === 0
                              ? '—'
                              : owed.map((total) => (
                                  <div key={total.currency} className="danger-text">
                                    {formatMoney(money(total.outstandingMinor, total.currency), { locale })}
                                    {total.outstandingAgeDays !== null && (
                                      <div className="muted small">{t('tenants.outstandingSince', { days: total.outstandingAgeDays })}</div>
                                    )}
                                  </div>
                                ))}
                          </td>
                          <td>
                            {current.length === 0
                              ? '—'
                              : current.map((lease) => (
                                  <div key={lease.id}>
                                    {lease.propertyName}
                                    <div className="muted small">
                                      {t('tenants.unit')} {lease.unitLabel}
                                    </div>
                                  </div>
                                ))}
                          </td>
                          <td>
                            {tenant.email ?? '—'}
                            {tenant.phoneE164 && <div className="muted small">{tenant.phoneE164}</div>}
                          </td>
                          <td className="row-actions">
                            <button
                              type="button"
                              className="btn small"
                              onClick={() => {
                                notices.setError(null);
                                notices.setMessage(null);
                                setEditing(editing === tenant.id ? null : tenant.id);
                              }}
                            >
                              {t('tenants.edit')}
                            </button>
                          </td>
                        </tr>,
                        editing === tenant.id && (
                          <tr key={`${tenant.id}-edit`} className="edit-row">
                            <td colSpan={6}>
                              <TenantFormBox
                                initial={tenantFormFromTenant(tenant)}
                                submitLabel={t('common.save')}
                                onSubmit={(form, validation) => update(tenant, form, validation)}
                                onCancel={() => setEditing(null)}
                                notices={notices}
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
          </>
        )}
      </Card>
    </div>
  );
}

/** The tenant file: identity (editable), reliability, leases and charges. */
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
  const { t, today, locale, ownerFilter } = useApp();
  const notices = useNotices();
  const facts = useLoader(() => api.tenantFacts(tenant.id, ownerFilter || null), [tenant.id, ownerFilter]);
  const file = useMemo(() => (facts.data ? fileOf(facts.data, today) : null), [facts.data, today]);
  const [editing, setEditing] = useState(false);
  const heading = useRef<HTMLHeadingElement | null>(null);
  useEffect(() => heading.current?.focus(), [tenant.id]);
  const date = (iso: string) => formatDate(locale, iso);
  const amount = (minor: number, currency: string) => formatMoney(money(minor, currency), { locale });
  const leaseById = new Map((facts.data?.leases ?? []).map((l) => [l.id, l]));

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
        <button type="button" className="btn primary" onClick={onNewLease}>
          {t('tenantFile.newLease')}
        </button>
      </div>
      <Notices notices={notices} />
      {facts.error && <FormError error={facts.error} />}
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
      {!file ? (
        <Card>
          <p className="muted">{t('tenantFile.loading')}</p>
        </Card>
      ) : (
        <>
          <Card title={t('reliability.title')} description={t('reliability.fairness')}>
            <div className="stat-row">
              <div className="stat">
                <div className="muted small">{t('tenantFile.punctuality')}</div>
                <div>{file.punctualityRate === null ? '—' : `${Math.round(file.punctualityRate * 100)} %`}</div>
              </div>
              {file.totals.map((total) => (
                <div className="stat" key={total.currency}>
                  <div className="muted small">{t('tenantFile.outstanding')}</div>
                  <div className={total.outstandingMinor > 0 ? 'danger-text' : undefined}>{amount(total.outstandingMinor, total.currency)}</div>
                  <div className="muted small">
                    {t('tenantFile.rent')}:{' '}
                    {t('tenantFile.rentValue', {
                      collected: amount(total.rentCollectedMinor, total.currency),
                      called: amount(total.rentCalledMinor, total.currency),
                    })}
                  </div>
                </div>
              ))}
            </div>
            {file.totals
              .filter((total) => total.depositDueMinor > 0)
              .map((total) => (
                <div key={total.currency} className="banner warn">
                  {t('tenantFile.depositDue', { amount: amount(total.depositDueMinor, total.currency) })}
                </div>
              ))}
          </Card>
          <Card title={t('tenantFile.leases')}>
            {(facts.data?.leases.length ?? 0) === 0 ? (
              <EmptyState icon="calendar" title={t('tenantFile.leases.none')} />
            ) : (
              <table className="table">
                <thead>
                  <tr>
                    <th>{t('tenantFile.col.place')}</th>
                    <th className="num">{t('tenantFile.col.rent')}</th>
                    <th>{t('tenantFile.col.period')}</th>
                    <th>{t('tenantFile.col.status')}</th>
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
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
          </Card>
          <Card title={t('tenantFile.charges')}>
            {file.lines.length === 0 ? (
              <p className="muted">{t('tenantFile.charges.none')}</p>
            ) : (
              <table className="table">
                <thead>
                  <tr>
                    <th>{t('tenantFile.col.due')}</th>
                    <th>{t('tenantFile.col.label')}</th>
                    <th className="num">{t('tenantFile.col.amount')}</th>
                    <th className="num">{t('tenantFile.col.paid')}</th>
                    <th>{t('tenantFile.col.settled')}</th>
                  </tr>
                </thead>
                <tbody>
                  {file.lines.map((line) => {
                    const lease = line.leaseId ? leaseById.get(line.leaseId) : undefined;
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
                      </tr>
                    );
                  })}
                </tbody>
              </table>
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

/** The late-fee group shared by both lease forms. */
function LateFeeFields({
  enabled,
  rateText,
  afterDays,
  onChange,
}: {
  enabled: boolean;
  rateText: string;
  afterDays: string;
  onChange: (change: { lateFeeEnabled?: boolean; lateFeeRateText?: string; lateFeeAfterDays?: string }) => void;
}) {
  const { t } = useApp();
  return (
    <>
      <label className="check">
        <input type="checkbox" checked={enabled} onChange={(e) => onChange({ lateFeeEnabled: e.target.checked })} />{' '}
        {t('lease.lateFee')} <span className="muted">{t('lease.lateFeeHint')}</span>
      </label>
      {enabled && (
        <div className="form-grid">
          <FormField label={t('lease.lateFeeRate')} name="lateFeeBasisPoints">
            <input inputMode="decimal" placeholder="5" value={rateText} onChange={(e) => onChange({ lateFeeRateText: e.target.value })} />
          </FormField>
          <FormField label={t('lease.lateFeeAfter')} name="lateFeeAfterDays">
            <input type="number" min={1} max={365} value={afterDays} onChange={(e) => onChange({ lateFeeAfterDays: e.target.value })} />
          </FormField>
        </div>
      )}
    </>
  );
}

/** The first rent the new lease will claim, as the banner's lines; none when it cannot be computed. */
export function firstRentPreview(
  form: LeaseForm,
  unit: UnitChoice | undefined,
  today: string,
  t: (key: string, params?: Record<string, unknown>) => string,
  locale: string,
): string[] | null {
  if (!unit || !form.startsOn || form.rentText.trim() === '') return null;
  try {
    const rent = parseMoney(form.rentText, unit.currency).amountMinor;
    if (!(rent > 0)) return null;
    const tracking = form.chargeTrackingStartsOn || form.startsOn;
    const horizon = monthPeriod(addMonthsToKey(monthKeyOf(maxDate(form.startsOn, tracking)), 1)).end;
    const [first] = rentSchedule(
      {
        id: 'preview',
        propertyId: unit.propertyId,
        unitId: unit.unitId,
        currency: unit.currency,
        status: 'active',
        monthlyRentMinor: rent,
        startsOn: form.startsOn,
        endsOn: form.endsOn || null,
        chargeTrackingStartsOn: tracking,
        dueDay: Number(form.dueDay),
        prorateFirstMonth: form.prorateFirstMonth,
        prorateLastMonth: false,
      },
      { asOf: today, through: horizon },
    );
    if (!first) return null;
    const d = (iso: string) => formatDate(locale, iso);
    const lines = [
      t('lease.previewTitle') +
        ' : ' +
        formatMoney(money(first.amountMinor, first.currency), { locale }) +
        (first.prorated
          ? t('lease.previewProrated', { start: d(first.periodStart), end: d(first.periodEnd) })
          : t('lease.previewFull', { start: d(first.periodStart), end: d(first.periodEnd) })) +
        t('lease.previewDue', { due: d(first.dueDate) }),
    ];
    if (first.periodStart > form.startsOn) lines.push(t('lease.previewTracking', { start: d(first.periodStart) }));
    if (first.dueDate > monthPeriod(monthKeyOf(today)).end) lines.push(t('lease.previewLater'));
    return lines;
  } catch {
    return null;
  }
}

function NewLeaseForm({
  form,
  setForm,
  units,
  tenants,
  notices,
  onCancel,
  onCreated,
}: {
  form: LeaseForm;
  setForm: (form: LeaseForm) => void;
  units: UnitChoice[];
  tenants: Tenant[];
  notices: NoticesState;
  onCancel: () => void;
  onCreated: () => void;
}) {
  const { t, today, locale, organization, syncRent } = useApp();
  const validation = useFormValidation('lease');
  const [busy, setBusy] = useState(false);
  const unit = units.find((u) => u.unitId === form.unitId);
  const currency = unit ? ` (${unit.currency})` : '';
  const preview = firstRentPreview(form, unit, today, t, locale);

  const submit = async () => {
    setBusy(true);
    const result = await notices.run(
      async () => {
        const { input } = leaseInputFromForm(form, units);
        return createLeaseSequence(
          input,
          {
            today,
            standard: organization.accountingStandard,
            depositDescription: (tenantName) => t('lease.depositDescription', { tenantName }),
          },
          {
            createLease: api.createLease,
            insertCharges: api.insertCharges,
            syncRent: (leases) => syncRent(leases),
            newId: () => crypto.randomUUID(),
          },
        );
      },
      (r) => t('lease.created', { reference: r.lease.contractReference ?? '' }),
      validation,
    );
    setBusy(false);
    if (!result) return;
    if (result.rentError !== null) notices.setError(t('lease.rentFailed') + errorText(result.rentError));
    onCreated();
  };

  return (
    <ValidatedForm validation={validation} onSubmit={() => void submit()} className="lease-form">
      <FormError error={notices.error} />
      <fieldset>
        <legend>{t('lease.section.unitTenant')}</legend>
        <div className="form-grid">
          <FormField label={t('field.unitId')} name="unitId" hint={units.length === 0 ? t('lease.noVacantUnit') : undefined}>
            <select value={form.unitId} onChange={(e) => setForm(withUnitChosen(form, units.find((u) => u.unitId === e.target.value), e.target.value))}>
              <option value="">{t('lease.chooseUnit')}</option>
              {units.map((u) => (
                <option key={u.unitId} value={u.unitId}>
                  {u.propertyName} · {u.unitLabel} ({u.currency})
                </option>
              ))}
            </select>
          </FormField>
          <FormField label={t('field.tenantId')} name="tenantId" hint={tenants.length === 0 ? t('lease.noTenant') : undefined}>
            <select value={form.tenantId} onChange={(e) => setForm({ ...form, tenantId: e.target.value })}>
              <option value="">{t('lease.chooseTenant')}</option>
              {tenants.map((tenant) => (
                <option key={tenant.id} value={tenant.id}>
                  {tenant.lastName} {tenant.firstName}
                </option>
              ))}
            </select>
          </FormField>
        </div>
      </fieldset>
      <fieldset>
        <legend>{t('lease.section.term')}</legend>
        <div className="form-grid">
          <FormField label={t('lease.startsOn')} name="startsOn">
            <DateInput value={form.startsOn} onValue={(v) => setForm(withStartDate(form, v))} />
          </FormField>
          <FormField label={t('lease.endsOn')} name="endsOn" hint={t('lease.endsOnHint')}>
            <DateInput value={form.endsOn} min={form.startsOn || undefined} onValue={(v) => setForm({ ...form, endsOn: v })} />
          </FormField>
          <FormField label={t('lease.dueDay')} name="dueDay" hint={form.dueDay ? t('lease.dueDayHint', { dueDay: form.dueDay }) : undefined}>
            <input type="number" min={1} max={31} value={form.dueDay} onChange={(e) => setForm({ ...form, dueDay: e.target.value })} />
          </FormField>
          <FormField label={t('lease.trackingStart')} name="chargeTrackingStartsOn" hint={t('lease.trackingStartHint')}>
            <DateInput
              value={form.chargeTrackingStartsOn}
              min={form.startsOn || undefined}
              onValue={(v) => setForm({ ...form, chargeTrackingStartsOn: v, trackingEdited: true })}
            />
          </FormField>
        </div>
      </fieldset>
      <fieldset>
        <legend>{t('lease.section.financial')}</legend>
        <div className="form-grid">
          <FormField label={t('lease.rent') + currency} name="monthlyRentMinor">
            <input inputMode="decimal" value={form.rentText} onChange={(e) => setForm({ ...form, rentText: e.target.value })} />
          </FormField>
          <FormField label={t('lease.depositField') + currency} name="securityDepositMinor" hint={t('lease.depositHint')}>
            <input inputMode="decimal" value={form.depositText} onChange={(e) => setForm({ ...form, depositText: e.target.value })} />
          </FormField>
        </div>
        <label className="check">
          <input type="checkbox" checked={form.prorateFirstMonth} onChange={(e) => setForm({ ...form, prorateFirstMonth: e.target.checked })} />{' '}
          {t('lease.prorateFirst')} <span className="muted">{t('lease.prorateFirstHint')}</span>
        </label>
        {preview && (
          <div className="banner info rent-preview" role="note">
            <Icon name="info" size={16} />
            <div className="banner-body">
              {preview.map((line) => (
                <div key={line}>{line}</div>
              ))}
            </div>
          </div>
        )}
      </fieldset>
      <fieldset>
        <legend>{t('lease.section.lateFee')}</legend>
        <LateFeeFields
          enabled={form.lateFeeEnabled}
          rateText={form.lateFeeRateText}
          afterDays={form.lateFeeAfterDays}
          onChange={(change) => setForm({ ...form, ...change })}
        />
      </fieldset>
      <fieldset>
        <legend>{t('lease.section.notes')}</legend>
        <FormField label={t('lease.notes')} name="notes">
          <input value={form.notes} onChange={(e) => setForm({ ...form, notes: e.target.value })} />
        </FormField>
      </fieldset>
      <div className="form-actions">
        <button type="submit" className="btn primary" disabled={busy}>
          {t('lease.create')}
        </button>
        <button type="button" className="btn" onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </div>
    </ValidatedForm>
  );
}

function LeaseEditRow({ lease, notices, onDone, onCancel }: { lease: Lease; notices: NoticesState; onDone: () => void; onCancel: () => void }) {
  const { t } = useApp();
  const [form, setForm] = useState<LeaseEditForm>(() => leaseEditFormFromLease(lease));
  const validation = useFormValidation('lease');
  const submit = async () => {
    const saved = await notices.run(() => api.updateLease(lease.id, leaseUpdateFromForm(form, lease)), t('lease.updated'), validation);
    if (saved) onDone();
  };
  const currency = ` (${lease.currency})`;
  return (
    <ValidatedForm validation={validation} onSubmit={() => void submit()} className="lease-form">
      <FormError error={notices.error} />
      <h3>{t('lease.editTerm')}</h3>
      <div className="form-grid">
        <FormField label={t('lease.dueDayShort')} name="dueDay">
          <input type="number" min={1} max={31} value={form.dueDay} onChange={(e) => setForm({ ...form, dueDay: e.target.value })} />
        </FormField>
        <FormField label={t('lease.endsOn')} name="endsOn" hint={t('lease.editEndsHint')}>
          <DateInput value={form.endsOn} min={lease.startsOn} onValue={(v) => setForm({ ...form, endsOn: v })} />
        </FormField>
      </div>
      <label className="check">
        <input type="checkbox" checked={form.prorateLastMonth} onChange={(e) => setForm({ ...form, prorateLastMonth: e.target.checked })} />{' '}
        {t('lease.prorateLast')}
      </label>
      <h3>{t('lease.editFinancial')}</h3>
      <div className="form-grid">
        <FormField label={t('lease.rent') + currency} name="monthlyRentMinor" hint={t('lease.editRentHint')}>
          <input inputMode="decimal" value={form.rentText} onChange={(e) => setForm({ ...form, rentText: e.target.value })} />
        </FormField>
        <FormField label={t('lease.depositField') + currency} name="securityDepositMinor">
          <input inputMode="decimal" value={form.depositText} onChange={(e) => setForm({ ...form, depositText: e.target.value })} />
        </FormField>
      </div>
      <h3>{t('lease.lateFee')}</h3>
      <LateFeeFields
        enabled={form.lateFeeEnabled}
        rateText={form.lateFeeRateText}
        afterDays={form.lateFeeAfterDays}
        onChange={(change) => setForm({ ...form, ...change })}
      />
      <FormField label={t('tenants.notes')} name="notes">
        <input value={form.notes} onChange={(e) => setForm({ ...form, notes: e.target.value })} />
      </FormField>
      <div className="form-actions">
        <button type="submit" className="btn primary">
          {t('common.save')}
        </button>
        <button type="button" className="btn" onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </div>
    </ValidatedForm>
  );
}

function depositState(lease: Lease): string | null {
  if (lease.depositCollectedMinor > 0 && lease.depositCollectedMinor - lease.depositSettledMinor > 0) return 'held';
  if (lease.depositSettledMinor > 0) return 'settled';
  if (lease.depositDueMinor > 0) return 'unpaid';
  return null;
}

function LeaseList({
  leases,
  notices,
  reloadAll,
  action,
}: {
  leases: Lease[];
  notices: NoticesState;
  reloadAll: () => void;
  action: ReactNode;
}) {
  const { t, locale } = useApp();
  const [view, setView] = useState<LeaseView>('active');
  const [editing, setEditing] = useState<string | null>(null);
  const [ending, setEnding] = useState<string | null>(null);
  const [request, setRequest] = useState<ConfirmRequest | null>(null);
  const [settling, setSettling] = useState<Lease | null>(null);
  const cancelLease = useLeaseCancellation(notices, setRequest, reloadAll);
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
                      <StatusBadge status={lease.status} />
                      {lease.status === 'active' && lease.depositDueMinor > 0 && <div className="warn-text small">{t('lease.depositUnpaidLine')}</div>}
                      {lease.status !== 'cancelled' && !lease.hasHistory && <div className="muted small">{t('lease.noPayment')}</div>}
                    </td>
                    <td className="row-actions">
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
                      {lease.status === 'active' && (
                        <button
                          type="button"
                          className="btn small"
                          onClick={() => {
                            notices.setError(null);
                            setEditing(null);
                            setEnding(ending === lease.id ? null : lease.id);
                          }}
                        >
                          {t('leaseEnd.end')}
                        </button>
                      )}
                      {lease.status !== 'cancelled' && !lease.hasHistory && (
                        <button type="button" className="btn small" onClick={() => cancelLease(lease)}>
                          {t('leaseCancel.action')}
                        </button>
                      )}
                      {lease.status === 'ended' && heldDeposit(lease) > 0 && (
                        <button type="button" className="btn small" onClick={() => setSettling(lease)}>
                          {t('deposit.settle')}
                        </button>
                      )}
                    </td>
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
                            if (heldDeposit(ended) > 0) setSettling(ended);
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

export function TenantsScreen() {
  const { t, today, ownerFilter } = useApp();
  const notices = useNotices();
  const [tab, setTab] = useState<Tab>('tenants');
  const [selected, setSelected] = useState<string | null>(null);
  const [leaseFormOpen, setLeaseFormOpen] = useState(false);
  const [leaseForm, setLeaseForm] = useState<LeaseForm>(() => initialLeaseForm(today));
  const tenants = useLoader(() => api.listTenants(), []);
  const leases = useLoader(() => api.listLeases(), []);
  const properties = useLoader(() => api.listProperties(false), []);
  const facts = useLoader(() => api.allTenantFacts(ownerFilter || null), [ownerFilter, tenants.data, leases.data]);
  const reloadAll = () => {
    void tenants.reload();
    void leases.reload();
    void properties.reload();
  };
  const tenantList = tenants.data ?? [];
  const units = useMemo(() => vacantUnits(properties.data ?? ([] as Property[])), [properties.data]);
  const allowedLeases = useMemo(() => {
    const all = leases.data ?? [];
    if (!ownerFilter || !facts.data) return all;
    const ids = new Set(facts.data.flatMap((f) => f.leases.map((l) => l.id)));
    return all.filter((l) => ids.has(l.id));
  }, [leases.data, facts.data, ownerFilter]);
  const selectedTenant = selected ? tenantList.find((x) => x.id === selected) : undefined;

  const choose = (next: Tab) => {
    notices.setError(null);
    if (next === 'tenants') setSelected(null);
    setTab(next);
  };
  const resetLeaseForm = () => {
    setLeaseForm(initialLeaseForm(today));
    setLeaseFormOpen(false);
  };

  return (
    <div className="stack tenants-screen">
      <Notices notices={notices} />
      <div className="tabs" role="tablist">
        {(['tenants', 'leases'] as const).map((key) => (
          <button key={key} type="button" role="tab" aria-selected={tab === key} className={classes('tab', tab === key && 'active')} onClick={() => choose(key)}>
            {t(`tenants.tab.${key}`)}
          </button>
        ))}
      </div>
      {(tenants.error || leases.error || properties.error) && <FormError error={tenants.error ?? leases.error ?? properties.error} />}
      {tab === 'tenants' ? (
        selectedTenant ? (
          <TenantFileView
            tenant={selectedTenant}
            onBack={() => setSelected(null)}
            onSaved={reloadAll}
            onNewLease={() => {
              setSelected(null);
              notices.setError(null);
              setLeaseForm({ ...leaseForm, tenantId: selectedTenant.id });
              setLeaseFormOpen(true);
              setTab('leases');
            }}
          />
        ) : (
          <Directory
            tenants={tenantList}
            leases={leases.data ?? []}
            facts={facts.data}
            notices={notices}
            reloadAll={reloadAll}
            onOpen={(id) => {
              setSelected(id);
              if (typeof window.scrollTo === 'function') window.scrollTo(0, 0);
            }}
          />
        )
      ) : (
        <div className="stack">
          {leaseFormOpen && (
            <Card title={t('lease.new')}>
              <NewLeaseForm
                form={leaseForm}
                setForm={setLeaseForm}
                units={units}
                tenants={tenantList}
                notices={notices}
                onCancel={() => {
                  resetLeaseForm();
                  notices.setError(null);
                }}
                onCreated={() => {
                  resetLeaseForm();
                  reloadAll();
                }}
              />
            </Card>
          )}
          <LeaseList
            leases={allowedLeases}
            notices={notices}
            reloadAll={reloadAll}
            action={
              !leaseFormOpen && (
                <button
                  type="button"
                  className="btn primary"
                  onClick={() => {
                    notices.setError(null);
                    setLeaseFormOpen(true);
                  }}
                >
                  <Icon name="plus" size={15} /> {t('lease.new')}
                </button>
              )
            }
          />
        </div>
      )}
    </div>
  );
}
