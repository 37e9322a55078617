import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { maxDate, monthKeyOf, monthPeriod, addMonthsToKey } from '../../vodedud-core/dates';
import { money, parseMoney } from '../../vodedud-core/money';
import { rentSchedule } from '../../vodedud-core/rent';
import { api, errorText } from '../lib/api';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Lease, Property, Tenant, TenantListFacts } from '../lib/wireTypes';
import { DraftNotice, useFormDraft } from '../controls/drafts';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { Card, classes, EmptyState, StatusBadge } from '../controls/display';
import { FormField, useFormValidation, ValidatedForm, type FormValidation } from '../controls/forms';
import { listFileOf, ReliabilityBadge, TenantFormBox, type DirectoryRow } from './parts';
import { TenantFileView } from './TenantFileView';
import { tenantRemovalOf } from './fileModel';
import { Icon } from '../controls/icons';
import { useLoader } from '../controls/loader';
import { FormError, Notices, useNotices, type NoticesState } from '../controls/notices';
import { ConfirmModal, type ConfirmRequest } from '../controls/ConfirmModal';
import { DepositSettlementDialog, EndLeaseRow, useLeaseCancellation } from './LeaseEndActions';
import { hasSomethingToSettle } from './leaseEnd';
import {
  badgeKey,
  badgeOrder,
  createLeaseSequence,
  depositNotInvoiced,
  invoiceDeposit,
  mayLackDepositCharge,
  emptyTenantForm,
  initialLeaseForm,
  isLeaseFormBlank,
  isTenantFormBlank,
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

/** The new-tenant form, kept by the screen so that its draft outlives the directory. */
interface NewTenantState {
  open: boolean;
  setOpen: (open: boolean) => void;
  form: TenantForm;
  setForm: (form: TenantForm) => void;
  draft: ReturnType<typeof useFormDraft<TenantForm>>;
}

function Directory({
  tenants,
  leases,
  facts,
  notices,
  reloadAll,
  onOpen,
  newTenant,
}: {
  tenants: Tenant[];
  leases: Lease[];
  facts: TenantListFacts[] | undefined;
  notices: NoticesState;
  reloadAll: () => void;
  onOpen: (tenantId: string) => void;
  newTenant: NewTenantState;
}) {
  const { t, today, locale, ownerFilter } = useApp();
  const { open: creating, setOpen: setCreating, form: newForm, setForm: setNewForm, draft } = newTenant;
  const [editing, setEditing] = useState<string | null>(null);
  const [request, setRequest] = useState<ConfirmRequest | null>(null);
  const [search, setSearch] = useState('');
  const [badge, setBadge] = useState<BadgeFilter>('all');
  const [sort, setSort] = useState<SortKey>('name');

  const factsById = useMemo(() => new Map((facts ?? []).map((f) => [f.tenantId, f])), [facts]);
  const base = useMemo<DirectoryRow[]>(() => {
    const kept = ownerFilter
      ? tenants.filter((tenant) => (factsById.get(tenant.id)?.leases.length ?? 0) > 0)
      : tenants;
    return kept.map((tenant) => {
      const file = listFileOf(factsById.get(tenant.id), today);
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
    setNewForm(emptyTenantForm);
    setCreating(false);
    draft.forget();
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

  const remove = (tenant: Tenant) => {
    notices.setError(null);
    notices.setMessage(null);
    const names = { firstName: tenant.firstName, lastName: tenant.lastName };
    const removal = tenantRemovalOf(tenant.id, leases);
    if (removal.kind === 'blocked') {
      setRequest({
        tone: 'info',
        title: t('tenants.activeLeaseTitle'),
        body: t('tenants.activeLeaseText', { ...names, propertyName: removal.lease.propertyName, unitLabel: removal.lease.unitLabel }),
      });
      return;
    }
    const archive = removal.kind === 'archive';
    setRequest({
      tone: archive ? 'warn' : 'danger',
      title: t(archive ? 'tenants.archiveTitle' : 'tenants.deleteTitle', names),
      body: t(archive ? 'tenants.archiveText' : 'tenants.deleteText'),
      confirmLabel: t(archive ? 'tenants.archiveConfirm' : 'tenants.deleteConfirm'),
      onConfirm: async () => {
        const outcome = await notices.run(
          () => api.deleteTenant(tenant.id),
          (answer) => t(answer.archived ? 'tenants.archived' : 'tenants.deleted'),
        );
        if (outcome) {
          if (editing === tenant.id) setEditing(null);
          reloadAll();
        }
      },
    });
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
            form={newForm}
            onChange={setNewForm}
            submitLabel={t('common.add')}
            onSubmit={create}
            onCancel={() => {
              setNewForm(emptyTenantForm);
              setCreating(false);
              draft.forget();
            }}
            notices={notices}
            showError={editing === null}
          >
            <DraftNotice
              draft={draft}
              onDiscard={() => {
                setNewForm(emptyTenantForm);
                draft.forget();
              }}
            />
          </TenantFormBox>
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
                className="input"
                value={search}
                placeholder={t('tenants.searchPlaceholder')}
                aria-label={t('tenants.search')}
                onChange={(e) => setSearch(e.target.value)}
              />
              <select className="input" aria-label={t('tenants.badgeFilter')} value={badge} onChange={(e) => setBadge(e.target.value as BadgeFilter)}>
                <option value="all">{t('tenants.badge.all')}</option>
                {(['gold', 'silver', 'bronze', 'new'] as const).map((key) => (
                  <option key={key} value={key}>
                    {t(`reliability.badge.${key}`)}
                  </option>
                ))}
              </select>
              <label className="inline-label">
                {t('tenants.sort')}{' '}
                <select className="input" value={sort} onChange={(e) => setSort(e.target.value as SortKey)}>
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
                            <button type="button" className="btn link strong" aria-label={t('tenants.open', { name })} onClick={() => open(tenant.id)}>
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
                            <button type="button" className="btn small danger-ghost" onClick={() => remove(tenant)}>
                              {t('tenants.delete')}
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
      <ConfirmModal request={request} onClose={() => setRequest(null)} />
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
  draftNotice,
  form,
  setForm,
  units,
  tenants,
  notices,
  onCreated,
}: {
  form: LeaseForm;
  setForm: (form: LeaseForm) => void;
  units: UnitChoice[];
  tenants: Tenant[];
  notices: NoticesState;
  onCreated: () => void;
  draftNotice: ReactNode;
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
    const problems: string[] = [];
    if (result.depositError !== undefined) {
      problems.push(t('lease.depositRetryFailed', { reference: result.lease.contractReference ?? '' }));
    }
    if (result.rentError !== null) problems.push(t('lease.rentFailed') + errorText(result.rentError));
    if (problems.length > 0) notices.setError(problems.join(' '));
    onCreated();
  };

  return (
    <ValidatedForm validation={validation} onSubmit={() => void submit()} className="lease-form">
      {draftNotice}
      <FormError error={notices.error} />
      <fieldset>
        <legend>{t('lease.section.unitTenant')}</legend>
        <div className="form-grid">
          <FormField label={t('field.unitId')} name="unitId" className="span-2" hint={units.length === 0 ? t('lease.noVacantUnit') : undefined}>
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

export function TenantsScreen() {
  const { t, today, ownerFilter } = useApp();
  const notices = useNotices();
  const [tab, setTab] = useState<Tab>('tenants');
  const [selected, setSelected] = useState<string | null>(null);
  const [leaseFormOpen, setLeaseFormOpen] = useState(false);
  const [leaseForm, setLeaseForm] = useState<LeaseForm>(() => initialLeaseForm(today));
  const [tenantFormOpen, setTenantFormOpen] = useState(false);
  const [tenantForm, setTenantForm] = useState<TenantForm>(emptyTenantForm);
  const tenantDraft = useFormDraft<TenantForm>({
    key: 'tenant:new',
    label: t('tenants.draftLabel'),
    value: tenantForm,
    isBlank: isTenantFormBlank,
    onRestore: (restored) => {
      setTenantForm({ ...emptyTenantForm, ...restored });
      setTenantFormOpen(true);
    },
  });
  const leaseDraft = useFormDraft<LeaseForm>({
    key: 'lease:new',
    label: t('lease.draftLabel'),
    value: leaseForm,
    isBlank: isLeaseFormBlank,
    onRestore: (restored) => {
      setLeaseForm({ ...initialLeaseForm(today), ...restored });
      setLeaseFormOpen(true);
      setSelected(null);
      setTab('leases');
    },
  });
  const tenants = useLoader(() => api.listTenants(), []);
  const leases = useLoader(() => api.listLeases(), []);
  const properties = useLoader(() => api.listProperties(false), []);
  // Read once on opening and once for each reload, beside the tenants and leases it describes.
  const facts = useLoader(() => api.allTenantFacts(ownerFilter || null), [ownerFilter]);
  const reloadAll = () => {
    void tenants.reload();
    void leases.reload();
    void properties.reload();
    void facts.reload();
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
    if (next === 'tenants') {
      setSelected(null);
      notices.setMessage(null);
    }
    setTab(next);
  };
  const resetLeaseForm = () => {
    setLeaseForm(initialLeaseForm(today));
    setLeaseFormOpen(false);
    leaseDraft.forget();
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
              document.querySelector('main')?.scrollTo?.(0, 0);
              if (typeof window.scrollTo === 'function') window.scrollTo(0, 0);
            }}
            newTenant={{ open: tenantFormOpen, setOpen: setTenantFormOpen, form: tenantForm, setForm: setTenantForm, draft: tenantDraft }}
          />
        )
      ) : (
        <div className="stack">
          {leaseFormOpen && (
            <Card
              title={t('lease.new')}
              actions={
                <button
                  type="button"
                  className="btn"
                  onClick={() => {
                    resetLeaseForm();
                    notices.setError(null);
                  }}
                >
                  {t('common.cancel')}
                </button>
              }
            >
              <NewLeaseForm
                draftNotice={
                  <DraftNotice
                    draft={leaseDraft}
                    onDiscard={() => {
                      setLeaseForm(initialLeaseForm(today));
                      leaseDraft.forget();
                    }}
                  />
                }
                form={leaseForm}
                setForm={setLeaseForm}
                units={units}
                tenants={tenantList}
                notices={notices}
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
            formOpen={leaseFormOpen}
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
