// The owners of a managed portfolio: the list with their current mandate, creation, archive and
// restore, each owner's detail, the set-up guide of the manager profile and the fee report.
import { Fragment, useCallback, useEffect, useState } from 'react';
import { useApp } from '../controls/context';
import { Badge, classes, EmptyState } from '../controls/display';
import { Icon } from '../controls/icons';
import { ErrorBanner, Notices, useNotices, type NoticesState } from '../controls/notices';
import { api, errorText } from '../lib/api';
import { formatDate } from '../lib/i18n';
import type { Mandate, Owner } from '../lib/wire/owners';
import type { Property } from '../lib/wire/properties';
import { PeriodBar } from '../reports/PeriodBar';
import { usePeriodPicker, type PeriodMode } from '../reports/periodPicker';
import { exportFeeReport } from './exports';
import { OwnerDetail, type ScreenProperty } from './OwnerDetail';
import { OwnerForm } from './OwnerForm';
import { emptyOwnerInput, ownerMandateInForce, rateNumber } from './model';
import { previousPeriodAnchor } from './panelRules';

const GUIDE_KEY = 'quillmere.ownersGuide.';
const FEE_MODES: readonly PeriodMode[] = ['month', 'quarter', 'year', 'custom'];

function guideHidden(selfId: string): boolean {
  try {
    return window.localStorage.getItem(GUIDE_KEY + selfId) === 'hidden';
  } catch {
    return false;
  }
}

function screenProperty(p: Property): ScreenProperty {
  return { id: p.id, name: p.name, city: p.city, ownerId: p.ownerId, currency: p.currency, archivedAt: p.archivedAt };
}

export function OwnersScreen() {
  const { t, locale, today, organization } = useApp();
  const notices = useNotices();
  const [showArchived, setShowArchived] = useState(false);
  const [creating, setCreating] = useState(false);
  const [openId, setOpenId] = useState<string | null>(null);
  const [owners, setOwners] = useState<Owner[] | null>(null);
  const [mandates, setMandates] = useState<Mandate[]>([]);
  const [properties, setProperties] = useState<ScreenProperty[]>([]);
  const [loadError, setLoadError] = useState<string | null>(null);

  const reload = useCallback(async () => {
    try {
      const [o, m, p] = await Promise.all([api.listOwners(showArchived), api.listMandates(null), api.listProperties(true)]);
      setOwners(o);
      setMandates(m);
      setProperties(p.map(screenProperty));
      setLoadError(null);
    } catch (reason) {
      setLoadError(errorText(reason));
    }
  }, [showArchived]);

  useEffect(() => {
    void reload();
  }, [reload]);

  if (organization.usageProfile !== 'manager') {
    return (
      <div className="stack owners-screen">
        <EmptyState icon="users" title={t('owners.title')}>{t('error.PROFILE_MANAGER_REQUIRED')}</EmptyState>
      </div>
    );
  }

  const self = owners?.find((o) => o.isSelf === true) ?? null;
  const create = async (input: Parameters<typeof api.createOwner>[0]) => {
    const owner = await api.createOwner(input);
    notices.setError(null);
    notices.setMessage(t('owners.created', { name: owner.displayName }));
    setCreating(false);
    setOpenId(owner.id);
    await reload();
  };

  const write = async (action: () => Promise<unknown>, success: string) => {
    const done = await notices.run(action, success);
    if (done !== undefined) await reload();
  };

  return (
    <div className="stack owners-screen">
      <Notices notices={notices} locale={locale} />
      {owners && self && (
        <OwnersGuide
          self={self}
          owners={owners}
          properties={properties}
          notices={notices}
          onOpenSelf={() => {
            setCreating(false);
            setOpenId(self.id);
          }}
          onNew={() => {
            setOpenId(null);
            setCreating(true);
          }}
          onReload={() => void reload()}
        />
      )}
      {creating && (
        <section className="card" aria-labelledby="owner-new-title">
          <div className="card-header">
            <h2 id="owner-new-title">{t('owners.new')}</h2>
          </div>
          <OwnerForm
            initial={emptyOwnerInput()}
            submitLabel={t('common.add')}
            onSubmit={create}
            onCancel={() => {
              setCreating(false);
              notices.setError(null);
            }}
          />
        </section>
      )}
      <section className="card" aria-labelledby="owners-title">
        <div className="card-header">
          <h2 id="owners-title">{t('owners.title')}</h2>
          <div className="row">
            <label className="check">
              <input type="checkbox" checked={showArchived} onChange={(e) => setShowArchived(e.target.checked)} /> {t('owners.showArchived')}
            </label>
            {!creating && (
              <button
                type="button"
                className="btn primary"
                onClick={() => {
                  setOpenId(null);
                  setCreating(true);
                }}
              >
                <Icon name="plus" size={14} /> {t('owners.new')}
              </button>
            )}
          </div>
        </div>
        <p className="muted">{t('owners.indivision')}</p>
        {loadError && <ErrorBanner error={loadError} locale={locale} />}
        {owners &&
          (owners.length === 0 ? (
            <EmptyState icon="users">{t('owners.none')}</EmptyState>
          ) : (
            <table className="table owners-table">
              <thead>
                <tr>
                  <th>{t('field.ownerId')}</th>
                  <th className="num">{t('owners.properties')}</th>
                  <th>{t('owners.mandate')}</th>
                  <th><span className="sr-only">{t('common.actions')}</span></th>
                </tr>
              </thead>
              <tbody>
                {owners.map((owner) => {
                  const archived = owner.archivedAt !== null;
                  const count = typeof owner.propertyCount === 'number' ? owner.propertyCount : 0;
                  const mandate = ownerMandateInForce(mandates, owner.id, today);
                  const open = openId === owner.id;
                  return (
                    <Fragment key={owner.id}>
                      <tr className={classes(archived && 'muted-row')} id={`owner-${owner.id}`}>
                        <td>
                          <strong>{owner.displayName}</strong> {archived && <Badge tone="warn">{t('owners.archived')}</Badge>}
                          {owner.isSelf === true && <div className="muted small">{t('owners.self')}</div>}
                        </td>
                        <td className="num">{count}</td>
                        <td>
                          {mandate ? (
                            t('owners.mandateSummary', {
                              rate: rateNumber(mandate.feeBasisPoints),
                              since: formatDate(locale, mandate.startsOn),
                              frequency: t('mandates.frequency.' + mandate.reportingFrequency),
                            })
                          ) : (
                            <span className="muted">{t('owners.noMandate')}</span>
                          )}
                        </td>
                        <td>
                          <div className="owner-actions">
                          <button
                            type="button"
                            className="btn small"
                            aria-expanded={open}
                            onClick={() => {
                              setOpenId(open ? null : owner.id);
                              notices.setError(null);
                            }}
                          >
                            {t(open ? 'owners.hideDetails' : 'owners.details')}
                          </button>
                          {archived ? (
                            <button type="button" className="btn small" onClick={() => void write(() => api.unarchiveOwner(owner.id), t('owners.unarchivedDone'))}>
                              <Icon name="restore" size={14} /> {t('owners.unarchive')}
                            </button>
                          ) : (
                            owner.isSelf !== true &&
                            count === 0 && (
                              <button type="button" className="btn small" onClick={() => void write(() => api.archiveOwner(owner.id), t('owners.archivedDone'))}>
                                <Icon name="archive" size={14} /> {t('owners.archive')}
                              </button>
                            )
                          )}
                          </div>
                        </td>
                      </tr>
                      {open && (
                        <tr className="detail-row">
                          <td colSpan={4}>
                            <OwnerDetail owner={owner} mandates={mandates} properties={properties} notices={notices} onReload={() => void reload()} />
                          </td>
                        </tr>
                      )}
                    </Fragment>
                  );
                })}
              </tbody>
            </table>
          ))}
      </section>
      {owners && owners.length > 0 && <FeeStateCard owners={owners} properties={properties} notices={notices} />}
    </div>
  );
}

interface GuideProps {
  self: Owner;
  owners: readonly Owner[];
  properties: readonly ScreenProperty[];
  notices: NoticesState;
  onOpenSelf: () => void;
  onNew: () => void;
  onReload: () => void;
}

export function OwnersGuide({ self, owners, properties, notices, onOpenSelf, onNew, onReload }: GuideProps) {
  const { t } = useApp();
  const [hidden, setHidden] = useState(() => guideHidden(self.id));
  const [choice, setChoice] = useState<{ [propertyId: string]: string }>({});
  const held = properties.filter((p) => p.ownerId === self.id && p.archivedAt === null);
  if (hidden || held.length === 0) return null;
  const others = owners.filter((o) => o.id !== self.id && o.archivedAt === null);

  const dismiss = () => {
    setHidden(true);
    try {
      window.localStorage.setItem(GUIDE_KEY + self.id, 'hidden');
    } catch {
      // The guide stays hidden for this visit.
    }
  };

  const assign = async (property: ScreenProperty) => {
    const ownerId = choice[property.id] ?? '';
    const owner = others.find((o) => o.id === ownerId);
    if (!owner) return;
    const done = await notices.run(
      () => api.assignPropertyOwner({ propertyId: property.id, ownerId, from: null, transfers: [] }),
      t('guide.assigned', { property: property.name, owner: owner.displayName }),
    );
    if (done !== undefined) onReload();
  };

  return (
    <section className="card owners-guide" aria-labelledby="owners-guide-title">
      <div className="card-header">
        <h2 id="owners-guide-title">{t('guide.title')}</h2>
        <button type="button" className="btn small" onClick={dismiss}>{t('guide.dismiss')}</button>
      </div>
      <ol className="guide-steps">
        <li>
          {t('guide.step1', { name: self.displayName })}{' '}
          <button type="button" className="btn small" onClick={onOpenSelf}>{t('owners.details')}</button>
        </li>
        <li>
          {t('guide.step2')}{' '}
          <button type="button" className="btn small" onClick={onNew}>{t('owners.new')}</button>
        </li>
        <li>{t('guide.step3')}</li>
      </ol>
      {others.length > 0 && (
        <table className="table">
          <thead>
            <tr>
              <th>{t('common.property')}</th>
              <th>{t('field.ownerId')}</th>
              <th><span className="sr-only">{t('common.actions')}</span></th>
            </tr>
          </thead>
          <tbody>
            {held.map((p) => (
              <tr key={p.id}>
                <td>
                  {p.name}
                  <div className="muted small">{p.city} · {p.currency}</div>
                </td>
                <td>
                  <select
                    className="input"
                    aria-label={`${t('field.ownerId')} — ${p.name}`}
                    value={choice[p.id] ?? ''}
                    onChange={(e) => setChoice((current) => ({ ...current, [p.id]: e.target.value }))}
                  >
                    <option value="">{self.displayName}</option>
                    {others.map((o) => (
                      <option key={o.id} value={o.id}>{o.displayName}</option>
                    ))}
                  </select>
                </td>
                <td>
                  <button type="button" className="btn small primary" disabled={!choice[p.id]} onClick={() => void assign(p)}>
                    {t('guide.assign')}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

interface FeeStateProps {
  owners: readonly Owner[];
  properties: readonly ScreenProperty[];
  notices: NoticesState;
}

export function FeeStateCard({ owners, properties, notices }: FeeStateProps) {
  const { t, locale, today, organization } = useApp();
  const fiscalStart = organization.fiscalYearStartMonth ?? 1;
  const picker = usePeriodPicker(today, locale, 'month', fiscalStart, previousPeriodAnchor('month', today, fiscalStart));

  const run = async () => {
    const active = owners.filter((o) => o.archivedAt === null);
    const currenciesOf = (owner: Owner) => [...new Set(properties.filter((p) => p.ownerId === owner.id).map((p) => p.currency))].sort();
    const period = { start: picker.period.start, end: picker.period.end, label: picker.label };
    notices.setError(null);
    notices.setMessage(null);
    try {
      const path = await exportFeeReport(locale, period, active, currenciesOf);
      if (path) notices.setMessage(t('fees.stateExported', { path }));
    } catch (reason) {
      notices.setError(errorText(reason));
    }
  };

  return (
    <section className="card fee-state" aria-labelledby="fee-state-title">
      <div className="card-header">
        <h2 id="fee-state-title">{t('fees.stateTitle')}</h2>
      </div>
      <p className="card-description">{t('fees.stateHint')}</p>
      <PeriodBar picker={picker} modes={FEE_MODES}>
        <button type="button" className="btn" onClick={() => void run()}>
          <Icon name="download" size={14} /> {t('fees.stateExport')}
        </button>
      </PeriodBar>
    </section>
  );
}
