import { Fragment, useEffect, useMemo, useRef, useState } from 'react';
import { useApp } from '../controls/context';
import { ConfirmModal, type ConfirmRequest } from '../controls/ConfirmModal';
import { countryName, regionLabel, useCountries } from '../controls/countries';
import { Badge, classes, EmptyState, filterByOwner, MoneyText, StatusBadge } from '../controls/display';
import { forgetFormDraft, readFormDraft } from '../controls/drafts';
import type { FormValidation } from '../controls/forms';
import { Icon } from '../controls/icons';
import { useLoader } from '../controls/loader';
import { BannerClose, ErrorBanner, Notices, useNotices, type NoticesState } from '../controls/notices';
import { patrimonyCompleteness } from '../../vodedud-core/patrimony';
import { api } from '../lib/api';
import { formatDate, formatNumber, translate } from '../lib/i18n';
import type { Locale } from '../lib/types';
import type { Lease } from '../lib/wire/leases';
import type { Owner } from '../lib/wire/owners';
import type { Property, Unit } from '../lib/wire/properties';
import { DepositSettlementDialog } from '../tenants/LeaseEndActions';
import { hasSomethingToSettle } from '../tenants/leaseEnd';
import { PatrimonySection } from './PatrimonySection';
import { RestructureDialog } from './RestructureDialog';
import { OwnerReassignmentDialog } from './OwnerReassignmentDialog';
import { categoryTitle, propertyTypeLabel, unitTypeLabel } from './kinds';
import { PropertyForm, type PropertySubmit } from './PropertyForm';
import { pt } from './texts';
import { UnitForm } from './UnitForm';
import { isIso4217 } from '../../vodedud-core/iso4217';
import {
  EMPTY_CITY,
  freshRow,
  potentialRent,
  propertyInputOf,
  propertyUpdateOf,
  rowOfUnit,
  unitInputOf,
  valuesOfProperty,
  type PropertyFormValues,
  type UnitRow,
} from './values';

type UnitTarget = { propertyId: string; unit: Unit | null };

/** The key of the new-property form's draft. */
export const PROPERTY_DRAFT_KEY = 'property:new';

/** Delay before a card asked for by another screen is scrolled into view, in milliseconds. */
export const FOCUS_SCROLL_DELAY_MS = 50;

/** What another screen may ask of this one: a property, and optionally its patrimony section. */
export function propertyFocusOf(focus: unknown): { propertyId: string; section: string | null } | null {
  if (!focus || typeof focus !== 'object') return null;
  const { propertyId, section } = focus as { propertyId?: unknown; section?: unknown };
  if (typeof propertyId !== 'string' || propertyId === '') return null;
  return { propertyId, section: typeof section === 'string' ? section : null };
}

function scrollToCard(propertyId: string): void {
  setTimeout(() => {
    const card = document.getElementById(`property-${propertyId}`);
    if (card && typeof card.scrollIntoView === 'function') card.scrollIntoView({ block: 'start', behavior: 'smooth' });
  }, FOCUS_SCROLL_DELAY_MS);
}

function errorOf(rejection: unknown): string {
  return rejection instanceof Error ? rejection.message : String(rejection);
}

export function PropertiesScreen() {
  const { organization, locale, ownerFilter, focus, clearFocus, refresh, reloadOrganization } = useApp();
  const t = (key: string, params?: { [name: string]: unknown }) => translate(locale, key, params);
  const notices = useNotices();
  const countries = useCountries();
  const [includeArchived, setIncludeArchived] = useState(false);
  const properties = useLoader(() => api.listProperties(includeArchived), [includeArchived]);
  const leases = useLoader(() => api.listLeases(), []);
  const manager = organization.usageProfile === 'manager';
  const owners = useLoader<Owner[]>(() => (manager ? api.listOwners(false) : Promise.resolve([])), [manager]);
  const [patrimonyOpen, setPatrimonyOpen] = useState<string | null>(null);
  const [createdLast, setCreatedLast] = useState<Property | null>(null);
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [unitTarget, setUnitTarget] = useState<UnitTarget | null>(null);
  const [shownArchived, setShownArchived] = useState<{ [id: string]: boolean }>({});
  const [confirm, setConfirm] = useState<ConfirmRequest | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [restructuring, setRestructuring] = useState<Property | null>(null);
  const [reassigning, setReassigning] = useState<Property | null>(null);
  // The leases a restructuring ended that still hold a deposit, settled one after the other.
  const [depositQueue, setDepositQueue] = useState<Lease[]>([]);

  const activeLeaseUnits = useMemo(
    () => new Set((leases.data ?? []).filter((lease) => lease.status === 'active').map((lease) => lease.unitId)),
    [leases.data],
  );

  const reload = async () => {
    await Promise.all([properties.reload(), leases.reload()]);
  };

  // After a write the frame's start-up state is asked again, so that its structure banner
  // follows a structure mended here (by "Modifier" as well as by the assistant) at once.
  const reloadAfterWrite = async () => {
    await reload();
    void reloadOrganization().catch(() => undefined);
  };

  // The control that opened the restructure assistant gets the focus back when it closes; when
  // that control is gone (the edit form closed, the notice mended), the card's first action does.
  const restructureOpener = useRef<HTMLElement | null>(null);
  const focusBack = (propertyId: string) => {
    const opener = restructureOpener.current;
    restructureOpener.current = null;
    setTimeout(() => {
      if (opener?.isConnected && !opener.hasAttribute('disabled')) return opener.focus();
      document.querySelector<HTMLElement>(`#property-${CSS.escape(propertyId)} .entity-head .actions .btn`)?.focus();
    }, 0);
  };

  // A draft of a new property left over: the panel opens with it.
  useEffect(() => {
    let live = true;
    readFormDraft(PROPERTY_DRAFT_KEY).then(
      (draft) => {
        if (live && draft) setCreating(true);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  // Another screen asks for a property (and maybe its patrimony): shown once the list is there.
  const loaded = properties.data !== undefined;
  useEffect(() => {
    const wanted = propertyFocusOf(focus);
    if (!wanted || !loaded) return;
    if (wanted.section === 'patrimony') setPatrimonyOpen(wanted.propertyId);
    scrollToCard(wanted.propertyId);
    clearFocus();
  }, [focus, loaded, clearFocus]);

  const defaults: PropertyFormValues = useMemo(() => {
    const country = countries.find((entry) => entry.iso2 === organization.countryCode);
    const currency = country?.currency && isIso4217(country.currency) ? country.currency : organization.reportingCurrency;
    return {
      name: '',
      category: 'single',
      propertyType: 'apartment',
      addressLine1: '',
      addressLine2: '',
      countryCode: organization.countryCode,
      city: EMPTY_CITY,
      currency,
      currencyTouched: false,
      notes: '',
      ownerId: ownerFilter ?? '',
    };
  }, [countries, organization.countryCode, organization.reportingCurrency, ownerFilter]);

  /** Runs a write of a form: a field error goes to its field, another one to the form's box. */
  const runForm = async <T,>(action: () => Promise<T>, success: (result: T) => string, validation: Pick<FormValidation, 'capture'>) => {
    notices.setError(null);
    notices.setMessage(null);
    setFormError(null);
    try {
      const result = await action();
      notices.setMessage(success(result));
      await reloadAfterWrite();
      return true;
    } catch (rejection) {
      const text = errorOf(rejection);
      if (!validation.capture(text)) setFormError(text);
      return false;
    }
  };

  const createProperty = ({ values, rows, validation }: PropertySubmit) =>
    runForm(
      () => {
        const input = propertyInputOf(values, rows, locale);
        return api.createProperty(input, values.ownerId || null);
      },
      (created) => {
        setCreatedLast(created);
        return pt(locale, 'saved', { name: created.name });
      },
      validation,
    ).then((ok) => {
      if (ok) {
        // Forgotten before the form goes: a change still waiting to be saved must not bring it back.
        void forgetFormDraft(PROPERTY_DRAFT_KEY);
        setCreating(false);
      }
      return ok;
    });

  const closeCreate = () => {
    void forgetFormDraft(PROPERTY_DRAFT_KEY);
    setCreating(false);
  };

  const openRestructure = (property: Property) => {
    setEditing(null);
    setUnitTarget(null);
    setCreating(false);
    notices.setError(null);
    restructureOpener.current = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
    setRestructuring(property);
  };

  const updateProperty = (property: Property) => ({ values, corrections, validation }: PropertySubmit) =>
    runForm(() => api.updateProperty(property.id, propertyUpdateOf(values, corrections)), () => pt(locale, 'changesSaved'), validation).then((ok) => {
      if (ok) setEditing(null);
      return ok;
    });

  const saveUnit = (property: Property, unit: Unit | null) => (row: UnitRow, validation: FormValidation) =>
    runForm(
      () => {
        const input = unitInputOf({ ...row, label: row.label.trim() }, property.currency, locale);
        return unit ? api.updateUnit(unit.id, input) : api.createUnit(property.id, input);
      },
      () => pt(locale, 'unitSaved'),
      validation,
    ).then((ok) => {
      if (ok) setUnitTarget(null);
      return ok;
    });

  const write = async (action: () => Promise<unknown>, success: string) => {
    const done = await notices.run(async () => {
      await action();
      return true;
    }, success);
    if (done) await reloadAfterWrite();
  };

  const leaseLabels = (property: Property) => property.units.filter((unit) => activeLeaseUnits.has(unit.id)).map((unit) => unit.label);

  const leaseInfo = (property: Property, labels: string[]): ConfirmRequest => ({
    title: pt(locale, 'leaseActiveTitle'),
    tone: 'info',
    body: <p>{pt(locale, 'leaseActiveBody', { name: property.name, labels: labels.join(', ') })}</p>,
  });

  const archive = (property: Property) => write(() => api.archiveProperty(property.id), pt(locale, 'archivedDone'));

  const askArchive = (property: Property) => {
    const labels = leaseLabels(property);
    if (labels.length > 0) return setConfirm(leaseInfo(property, labels));
    setConfirm({
      title: pt(locale, 'archiveTitle', { name: property.name }),
      tone: 'warn',
      body: <p>{pt(locale, 'archiveBody')}</p>,
      confirmLabel: pt(locale, 'archive'),
      onConfirm: () => archive(property),
    });
  };

  const askDelete = (property: Property) => {
    const labels = leaseLabels(property);
    if (labels.length > 0) return setConfirm(leaseInfo(property, labels));
    if (property.hasHistory) {
      const request: ConfirmRequest = {
        title: pt(locale, 'noDeleteTitle'),
        tone: 'info',
        body: (
          <>
            <p>{pt(locale, 'noDeleteBody', { name: property.name })}</p>
            <p>{pt(locale, 'noDeleteHint')}</p>
          </>
        ),
      };
      if (!property.archivedAt) request.alternative = { label: pt(locale, 'archiveThis'), onClick: () => archive(property) };
      return setConfirm(request);
    }
    const count = property.units.length + property.archivedUnits.length;
    const withUnits = count === 1 ? pt(locale, 'deleteOneUnit') : pt(locale, 'deleteManyUnits', { count });
    setConfirm({
      title: pt(locale, 'deleteTitle', { name: property.name }),
      tone: 'danger',
      body: <p>{pt(locale, 'deleteBodyStart') + withUnits + pt(locale, 'deleteBodyEnd')}</p>,
      requireText: property.name,
      confirmLabel: pt(locale, 'deletePermanently'),
      onConfirm: () => write(() => api.deleteProperty(property.id), pt(locale, 'deletedDone')),
    });
  };

  const archiveUnitNow = (unit: Unit) => write(() => api.archiveUnit(unit.id), t('unit.archived.done'));

  const blockedRemoval = (property: Property, unit: Unit): ConfirmRequest => ({
    title: t('unit.removeBlockedTitle'),
    tone: 'info',
    body: <p>{t('unit.removeBlockedBody', { label: unit.label, name: property.name })}</p>,
    alternative: { label: t('unit.removeBlockedAction'), onClick: async () => openRestructure(property) },
  });

  const askArchiveUnit = (property: Property, unit: Unit) => {
    if (activeLeaseUnits.has(unit.id)) return notices.setError('INVARIANT:UNIT_HAS_ACTIVE_LEASE');
    if (property.units.length <= 2) return setConfirm(blockedRemoval(property, unit));
    setConfirm({
      title: t('unit.archiveTitle', { label: unit.label }),
      tone: 'warn',
      body: <p>{t('unit.archiveBody')}</p>,
      confirmLabel: t('unit.archive'),
      onConfirm: () => archiveUnitNow(unit),
    });
  };

  const askDeleteUnit = (property: Property, unit: Unit) => {
    const multi = property.category === 'multi';
    const leased = activeLeaseUnits.has(unit.id);
    if (multi && property.units.length <= 2 && !leased) return setConfirm(blockedRemoval(property, unit));
    if (unit.hasHistory || leased) {
      const request: ConfirmRequest = {
        title: pt(locale, 'unitNoDeleteTitle'),
        tone: 'info',
        body: (
          <>
            <p>{pt(locale, 'unitNoDeleteBody', { label: unit.label })}</p>
            <p>{multi ? t('unit.historyArchive') : pt(locale, 'unitMarkUnavailable')}</p>
          </>
        ),
      };
      if (multi && !leased) request.alternative = { label: t('unit.archive'), onClick: async () => askArchiveUnit(property, unit) };
      return setConfirm(request);
    }
    if (property.units.length <= 1) {
      return setConfirm({ title: pt(locale, 'lastUnitTitle'), tone: 'info', body: <p>{pt(locale, 'lastUnitBody')}</p> });
    }
    setConfirm({
      title: pt(locale, 'unitDeleteTitle', { label: unit.label }),
      tone: 'danger',
      body: <p>{pt(locale, 'unitDeleteBody', { label: unit.label, name: property.name })}</p>,
      confirmLabel: pt(locale, 'delete'),
      onConfirm: () => write(() => api.deleteUnit(unit.id), pt(locale, 'unitDeleted')),
    });
  };

  const openCreate = () => {
    setCreating(true);
    setEditing(null);
    setUnitTarget(null);
    setFormError(null);
  };

  const all = properties.data ?? [];
  const shown = filterByOwner(all, ownerFilter || null);

  return (
    <div className="stack properties-screen">
      <Notices notices={notices} locale={locale} />
      {createdLast && (
        <div className="banner info patrimony-nudge" role="status">
          <Icon name="info" size={18} />
          <div className="banner-body">
            <strong>{t('patrimony.nudgeTitle')}</strong> — {t('patrimony.nudgeBody')}{' '}
            <button
              type="button"
              className="btn small"
              onClick={() => {
                setPatrimonyOpen(createdLast.id);
                scrollToCard(createdLast.id);
                setCreatedLast(null);
              }}
            >
              {t('patrimony.complete')}
            </button>
          </div>
          <BannerClose label={t('common.dismiss')} onClick={() => setCreatedLast(null)} />
        </div>
      )}
      <ConfirmModal request={confirm} onClose={() => setConfirm(null)} locale={locale} />
      {reassigning && (
        <OwnerReassignmentDialog
          property={reassigning}
          onClose={() => setReassigning(null)}
          onDone={(message) => {
            setReassigning(null);
            notices.setError(null);
            notices.setMessage(message);
            void reload();
          }}
        />
      )}
      {restructuring && (
        <RestructureDialog
          property={restructuring}
          leases={leases.data ?? []}
          onClose={() => {
            focusBack(restructuring.id);
            setRestructuring(null);
          }}
          onDone={(outcome) => {
            const id = restructuring.id;
            setRestructuring(null);
            notices.setError(null);
            notices.setMessage(t('restructure.done', { name: outcome.property.name }));
            const queue = outcome.endedLeases.filter((lease) => hasSomethingToSettle(lease));
            setDepositQueue(queue);
            // A deposit to settle opens its own dialog, which takes the focus.
            void reload().then(() => (queue.length === 0 ? focusBack(id) : undefined));
            // The frame's structure banner follows the new structure.
            void refresh().catch(() => undefined);
          }}
        />
      )}
      {depositQueue.length > 0 && (
        <DepositSettlementDialog
          key={depositQueue[0]!.id}
          lease={depositQueue[0]!}
          notices={notices}
          onClose={() => {
            setDepositQueue(depositQueue.slice(1));
            notices.setError(null);
          }}
          onDone={() => {
            setDepositQueue(depositQueue.slice(1));
            void reload();
          }}
        />
      )}
      {creating && (
        <section className="card">
          <div className="card-header">
            <h2>{pt(locale, 'newProperty')}</h2>
            <button type="button" className="btn ghost" onClick={closeCreate}>{t('common.cancel')}</button>
          </div>
          <PropertyForm
            initial={defaults}
            mode="create"
            locale={locale}
            error={formError}
            draftKey={PROPERTY_DRAFT_KEY}
            owners={manager ? owners.data ?? [] : undefined}
            onSubmit={createProperty}
            onCancel={closeCreate}
          />
        </section>
      )}
      <section className="card">
        <div className="card-header">
          <h2>{pt(locale, 'portfolio')}</h2>
          <div className="row">
            <label className="check">
              <input type="checkbox" checked={includeArchived} onChange={(event) => setIncludeArchived(event.target.checked)} />
              {pt(locale, 'showArchived')}
            </label>
            {!creating && (
              <button type="button" className="btn primary" onClick={openCreate}>
                <Icon name="plus" size={16} /> {pt(locale, 'add')}
              </button>
            )}
          </div>
        </div>
        {properties.error ? (
          <ErrorBanner error={properties.error} locale={locale} />
        ) : all.length === 0 && !properties.loading ? (
          <EmptyState
            icon="building"
            title={pt(locale, 'emptyTitle')}
            action={!creating && <button type="button" className="btn primary" onClick={openCreate}>{pt(locale, 'add')}</button>}
          >
            {pt(locale, 'emptyBody')}
          </EmptyState>
        ) : shown.length === 0 && all.length > 0 ? (
          <EmptyState icon="building">{t('ownerFilter.noProperty')}</EmptyState>
        ) : (
          <div className="stack">
            {shown.map((property) => (
              <PropertyCard
                key={property.id}
                property={property}
                locale={locale}
                countryLabel={countryLabel(property, countries, locale)}
                leased={activeLeaseUnits}
                editing={editing === property.id}
                unitTarget={unitTarget?.propertyId === property.id ? unitTarget : null}
                archivedShown={shownArchived[property.id] === true}
                formError={formError}
                ownerName={manager ? ownerNameOf(property, owners.data ?? []) : null}
                patrimonyOpen={patrimonyOpen === property.id}
                notices={notices}
                onTogglePatrimony={() => setPatrimonyOpen(patrimonyOpen === property.id ? null : property.id)}
                onPatrimonySaved={reload}
                onToggleEdit={() => {
                  setEditing(editing === property.id ? null : property.id);
                  setUnitTarget(null);
                  setCreating(false);
                  setFormError(null);
                }}
                onUpdate={updateProperty(property)}
                onOpenUnit={(unit) => {
                  setUnitTarget({ propertyId: property.id, unit });
                  setEditing(null);
                  setCreating(false);
                  setFormError(null);
                }}
                onCloseUnit={() => setUnitTarget(null)}
                onSaveUnit={saveUnit(property, unitTarget?.unit ?? null)}
                onArchive={() => askArchive(property)}
                onRestore={() => write(() => api.unarchiveProperty(property.id), pt(locale, 'restoredDone'))}
                onDelete={() => askDelete(property)}
                onArchiveUnit={(unit) => askArchiveUnit(property, unit)}
                onDeleteUnit={(unit) => askDeleteUnit(property, unit)}
                onRestoreUnit={(unit) => write(() => api.unarchiveUnit(unit.id), t('unit.unarchived.done'))}
                onToggleArchived={() => setShownArchived((current) => ({ ...current, [property.id]: !current[property.id] }))}
                onRestructure={() => openRestructure(property)}
                onReassign={organization.usageProfile === 'manager' ? () => setReassigning(property) : undefined}
              />
            ))}
          </div>
        )}
      </section>
    </div>
  );
}

function ownerNameOf(property: Property, owners: readonly Owner[]): string | null {
  if (property.ownerName) return property.ownerName;
  return owners.find((owner) => owner.id === property.ownerId)?.displayName ?? null;
}

function countryLabel(property: Property, countries: ReturnType<typeof useCountries>, locale: Locale): string {
  const country = countries.find((entry) => entry.iso2 === property.countryCode);
  if (country) return countryName(country, locale);
  return (locale === 'en' ? property.countryNameEn : property.countryNameFr) ?? property.countryCode;
}

/** The occupancy breakdown of the active units: occupied, vacant, unavailable, each when not 0. */
export function occupancyBreakdown(units: readonly Unit[], locale: Locale): string {
  const words: { [status: string]: [string, string, string] } = {
    occupied: ['occupée', 'occupées', 'occupied'],
    vacant: ['vacante', 'vacantes', 'vacant'],
    unavailable: ['indisponible', 'indisponibles', 'unavailable'],
  };
  return ['occupied', 'vacant', 'unavailable']
    .map((status) => {
      const count = units.filter((unit) => unit.occupancyStatus === status).length;
      if (count === 0) return '';
      const [one, many, english] = words[status]!;
      return `${count} ${locale === 'en' ? english : count > 1 ? many : one}`;
    })
    .filter((part) => part !== '')
    .join(' · ');
}

interface CardProps {
  property: Property;
  locale: Locale;
  countryLabel: string;
  leased: Set<string>;
  editing: boolean;
  unitTarget: UnitTarget | null;
  archivedShown: boolean;
  formError: string | null;
  ownerName: string | null;
  patrimonyOpen: boolean;
  notices: NoticesState;
  onTogglePatrimony: () => void;
  onPatrimonySaved: () => Promise<void>;
  onToggleEdit: () => void;
  onUpdate: (submit: PropertySubmit) => Promise<boolean>;
  onOpenUnit: (unit: Unit | null) => void;
  onCloseUnit: () => void;
  onSaveUnit: (row: UnitRow, validation: FormValidation) => Promise<boolean>;
  onArchive: () => void;
  onRestore: () => void;
  onDelete: () => void;
  onArchiveUnit: (unit: Unit) => void;
  onDeleteUnit: (unit: Unit) => void;
  onRestoreUnit: (unit: Unit) => void;
  onToggleArchived: () => void;
  onRestructure: () => void;
  onReassign?: () => void;
}

function PropertyCard(props: CardProps) {
  const { property, locale, leased } = props;
  const t = (key: string, params?: { [name: string]: unknown }) => translate(locale, key, params);
  const archived = property.archivedAt !== null;
  const multi = property.category === 'multi';
  const rent = potentialRent(property.units);
  const region = regionLabel(property, locale);
  const place = [property.city, region, props.countryLabel].filter((part) => part && part !== '').join(', ');
  const address = property.addressLine1 ? ` · ${property.addressLine1}${property.addressLine2 ? `, ${property.addressLine2}` : ''}` : '';
  const issue = property.structureIssue;
  const issueCode = issue ? issue.split(':')[0] : '';
  const issueText = issue
    ? issueCode === 'UNIT_TYPE_NOT_ALLOWED'
      ? t('structure.issue.UNIT_TYPE_NOT_ALLOWED', { label: issue.slice(issue.indexOf(':') + 1) })
      : ['SINGLE_UNIT_TYPE', 'SINGLE_UNIT_TYPE_MISMATCH'].includes(issueCode ?? '')
        ? t(`structure.issue.${issueCode}`)
        : t('structure.issue.MULTI_UNIT_MIN_TWO')
    : '';
  // A single property whose one unit only has the wrong type is mended by "Modifier", which retypes
  // the unit; the assistant would turn it into a multi-unit property.
  const retypeOnly = !multi && issueCode === 'SINGLE_UNIT_TYPE_MISMATCH' && property.units.length === 1;
  const breakdown = occupancyBreakdown(property.units, locale);
  const anyLeased = property.units.some((unit) => leased.has(unit.id));
  const completeness = patrimonyCompleteness(property);

  return (
    <article id={`property-${property.id}`} className={classes('entity-card', archived && 'archived')}>
      <div className="entity-head">
        <h3>
          {property.name} {archived && <Badge tone="warn">{pt(locale, 'archivedBadge')}</Badge>}
        </h3>
        <div className="tags">
          <Badge>
            <Icon name={multi ? 'grid' : 'home'} size={14} /> {categoryTitle(property.category, locale)}
          </Badge>
          <Badge>{propertyTypeLabel(property.propertyType, locale)}</Badge>
          <Badge>{property.currency}</Badge>
        </div>
        <p className="muted">{place + address}</p>
        {props.ownerName && <p className="muted">{t('owners.ownerOf', { owner: props.ownerName })}</p>}
        {property.notes && <p>{property.notes}</p>}
        <div className="actions">
          {!archived && (
            <button type="button" className="btn" onClick={props.onToggleEdit}>
              {pt(locale, 'edit')}
            </button>
          )}
          {!archived && props.onReassign && (
            <button type="button" className="btn" onClick={props.onReassign}>
              <Icon name="users" size={14} /> {t('reassign.open')}
            </button>
          )}
          {!archived && (multi || property.units.length === 0) && (
            <button type="button" className="btn" onClick={() => props.onOpenUnit(null)}>
              <Icon name="plus" size={14} /> {pt(locale, 'unit')}
            </button>
          )}
          {archived ? (
            <button type="button" className="btn" onClick={props.onRestore}>{pt(locale, 'restore')}</button>
          ) : (
            <button type="button" className="btn" onClick={props.onArchive}>{pt(locale, 'archive')}</button>
          )}
          <button type="button" className="btn danger" onClick={props.onDelete}>{pt(locale, 'delete')}</button>
        </div>
      </div>
      {issue && (
        <div className="notice warn">
          <strong>{t('structure.issueTitle')}</strong> — {issueText} {t(retypeOnly ? 'structure.issueHintEdit' : 'structure.issueHint')}{' '}
          {!archived &&
            (retypeOnly ? (
              <button type="button" className="btn small" onClick={props.editing ? undefined : props.onToggleEdit} disabled={props.editing}>
                {pt(locale, 'edit')}
              </button>
            ) : (
              <button type="button" className="btn small" onClick={props.onRestructure}>
                {t('structure.restructure')}
              </button>
            ))}
        </div>
      )}
      <div className="figures">
        <div>
          <span className="muted">{pt(locale, 'units')}</span> <strong>{property.units.length}</strong>
          {breakdown && <span className="muted"> {breakdown}</span>}
        </div>
        <div>
          <span className="muted">{pt(locale, 'potentialRent')}</span>{' '}
          <strong>{rent === 0 ? '—' : <MoneyText amountMinor={rent} currency={property.currency} />}</strong>
          {rent !== 0 && anyLeased && <span className="muted"> {pt(locale, 'allUnits')}</span>}
        </div>
        <div>
          <span className="muted">{pt(locale, 'estimatedValue')}</span>{' '}
          <strong>{property.currentValueMinor === null ? '—' : <MoneyText amountMinor={property.currentValueMinor} currency={property.currency} />}</strong>
          {property.valuationDate && <span className="muted"> {pt(locale, 'asOf')} {formatDate(locale, property.valuationDate)}</span>}
        </div>
        <div>
          <span className="muted">{t('patrimony.title')}</span>{' '}
          <strong>{t('patrimony.completeness', { filled: completeness.filled, total: completeness.total })}</strong>{' '}
          <button type="button" className="btn small ghost" aria-expanded={props.patrimonyOpen} onClick={props.onTogglePatrimony}>
            {t(props.patrimonyOpen ? 'patrimony.hide' : 'patrimony.show')}
          </button>
        </div>
      </div>
      {props.patrimonyOpen && (
        <PatrimonySection
          property={property}
          potentialMonthlyRentMinor={rent}
          notices={props.notices}
          onSaved={props.onPatrimonySaved}
          locale={locale}
        />
      )}
      {props.editing && (
        <PropertyForm
          initial={valuesOfProperty(property)}
          mode="edit"
          locale={locale}
          currencyLocked={property.hasHistory}
          units={property.units}
          error={props.formError}
          onSubmit={props.onUpdate}
          onCancel={props.onToggleEdit}
          onRestructure={props.onRestructure}
        />
      )}
      <table className="table units-table">
        <thead>
          <tr>
            <th>{t('common.unit')}</th>
            <th>{pt(locale, 'type')}</th>
            <th>{t('common.status')}</th>
            <th>{pt(locale, 'monthlyRent')}</th>
            <th>{pt(locale, 'deposit')}</th>
            <th>m²</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {property.units.map((unit) => (
            <tr key={unit.id}>
              <td><strong>{unit.label}</strong></td>
              <td>{unitTypeLabel(unit.unitType, locale)}</td>
              <td><StatusBadge status={unit.occupancyStatus} locale={locale} /></td>
              <td>{unit.monthlyRentMinor === null ? '—' : <MoneyText amountMinor={unit.monthlyRentMinor} currency={property.currency} />}</td>
              <td>{unit.securityDepositMinor ? <MoneyText amountMinor={unit.securityDepositMinor} currency={property.currency} /> : '—'}</td>
              <td className="num">{unit.surfaceM2 === null ? '—' : formatNumber(locale, unit.surfaceM2, 2)}</td>
              <td className="actions">
                {!archived && (
                  <>
                    <button type="button" className="btn small" onClick={() => props.onOpenUnit(unit)}>{pt(locale, 'edit')}</button>
                    {multi && unit.hasHistory ? (
                      <button type="button" className="btn small" onClick={() => props.onArchiveUnit(unit)}>{t('unit.archive')}</button>
                    ) : (
                      <button type="button" className="btn small danger" onClick={() => props.onDeleteUnit(unit)}>{pt(locale, 'delete')}</button>
                    )}
                  </>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {property.archivedUnits.length > 0 && (
        <div className="archived-units">
          <span className="muted">
            {property.archivedUnits.length === 1 ? t('unit.archivedCount.one') : t('unit.archivedCount.other', { count: property.archivedUnits.length })}
          </span>{' '}
          <button type="button" className="btn small ghost" onClick={props.onToggleArchived}>
            {props.archivedShown ? t('unit.hideArchived') : t('unit.showArchived')}
          </button>
          {props.archivedShown && (
            <ul>
              {property.archivedUnits.map((unit) => (
                <li key={unit.id}>
                  <Fragment>
                    <strong>{unit.label}</strong> · {unitTypeLabel(unit.unitType, locale)} · {t('unit.archived')}{' '}
                    {unit.archivedAt ? formatDate(locale, unit.archivedAt.slice(0, 10)) : ''}
                    {multi && !archived && (
                      <button type="button" className="btn small" onClick={() => props.onRestoreUnit(unit)}>{t('unit.unarchive')}</button>
                    )}
                  </Fragment>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {props.unitTarget && (
        <UnitForm
          key={props.unitTarget.unit?.id ?? 'new'}
          initial={props.unitTarget.unit ? rowOfUnit(props.unitTarget.unit, property.currency, locale) : freshRow(property.propertyType)}
          currency={property.currency}
          propertyType={property.propertyType}
          locale={locale}
          error={props.formError}
          onSubmit={props.onSaveUnit}
          onCancel={props.onCloseUnit}
        />
      )}
    </article>
  );
}


