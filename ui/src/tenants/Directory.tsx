import { useMemo, useState } from 'react';
import { money } from '../../vodedud-core/money';
import { api } from '../lib/api';
import { formatMoney } from '../lib/i18n';
import type { Lease } from '../lib/wire/leases';
import type { Tenant, TenantListFacts } from '../lib/wire/tenants';
import { DraftNotice, useFormDraft } from '../controls/drafts';
import { useApp } from '../controls/context';
import { Card, EmptyState } from '../controls/display';
import type { FormValidation } from '../controls/forms';
import { listFileOf, ReliabilityBadge, TenantFormBox, type DirectoryRow } from './parts';
import { tenantRemovalOf } from './fileModel';
import { Icon } from '../controls/icons';
import type { NoticesState } from '../controls/notices';
import { ConfirmModal, type ConfirmRequest } from '../controls/ConfirmModal';
import {
  badgeKey,
  badgeOrder,
  emptyTenantForm,
  matchesTenantSearch,
  tenantFormFromTenant,
  tenantInputFromForm,
  type BadgeKey,
  type TenantForm,
} from './model';

type BadgeFilter = 'all' | BadgeKey;
type SortKey = 'name' | 'score' | 'outstanding';

/** The new-tenant form, kept by the screen so that its draft outlives the directory. */
interface NewTenantState {
  open: boolean;
  setOpen: (open: boolean) => void;
  form: TenantForm;
  setForm: (form: TenantForm) => void;
  draft: ReturnType<typeof useFormDraft<TenantForm>>;
}

export function Directory({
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
                            {tenant.email ? <span className="email-text">{tenant.email}</span> : '—'}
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
