// The restructure assistant: one step at a time, the decisions that turn a single property into a
// multi-unit one or back, a before and after summary, then one request on confirmation.
import { useEffect, useId, useRef, useState } from 'react';
import { leaseEndedReason } from '../../vodedud-core/accounting/builders';
import { money, parseMoney } from '../../vodedud-core/money';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import { ErrorBanner } from '../controls/notices';
import { api, errorText } from '../lib/api';
import { errorMessage } from '../lib/errors';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Lease, LeaseEndPreview } from '../lib/wire/leases';
import type { Property } from '../lib/wire/properties';
import { buildChargeCancellations, endChecklist } from '../tenants/leaseEnd';
import {
  allowedUnitTypesFor,
  categoryTitle,
  multiPropertyTypeForUnitType,
  propertyTypeLabel,
  propertyTypesOfCategory,
  singlePropertyTypeForUnitType,
  unitTypeLabel,
} from './kinds';
import {
  activeLeasesOf,
  buildToMultiInput,
  buildToSingleInput,
  labelsDistinct,
  restructureSteps,
  type NewUnitRow,
  type RestructureStep,
} from './restructure';
import { rowOfUnit } from './values';
import { useFocusInside } from '../controls/focus';

export interface RestructureOutcome {
  property: Property;
  endedLeases: Lease[];
}

const STEP_TITLE: { [step in RestructureStep]: string } = {
  type: 'restructure.multiType',
  existing: 'restructure.existing',
  lease: 'restructure.lease',
  units: 'restructure.newUnits',
  keep: 'restructure.keep',
  others: 'restructure.others',
  'single-type': 'restructure.singleType',
  recap: 'restructure.recap',
};

/** One unit of the summary's "after" column and what becomes of it. */
interface RecapUnit {
  text: string;
  fate: 'kept' | 'new' | 'deleted' | 'archived';
}

const RECAP_TAG = { new: 'restructure.unitNew', deleted: 'restructure.unitDeleted', archived: 'restructure.unitArchived' } as const;

// A typed amount for the summary: 0 when blank or unreadable (the request itself refuses it).
const summaryAmount = (text: string, currency: string, language?: string) => {
  if (text.trim() === '') return 0;
  try {
    return parseMoney(text, currency, language).amountMinor;
  } catch {
    return 0;
  }
};

export function RestructureDialog({
  property,
  leases,
  onClose,
  onDone,
}: {
  property: Property;
  leases: readonly Lease[];
  onClose: () => void;
  onDone: (outcome: RestructureOutcome) => void;
}) {
  const { t, locale, today, organization } = useApp();
  const language = locale === 'en' ? 'en' : 'fr';
  const titleId = useId();
  const stepId = useId();
  const focusInside = useFocusInside<HTMLDivElement>();
  const headingRef = useRef<HTMLHeadingElement | null>(null);
  const validation = useFormValidation('restructure');
  const steps = restructureSteps(property, leases);
  const [index, setIndex] = useState(0);
  const [stepError, setStepError] = useState<string | null>(null);
  const [commandError, setCommandError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const step = steps[index];
  const toMulti = property.category === 'single';
  const active = activeLeasesOf(property, leases);
  const amount = (minor: number) => formatMoney(money(minor, property.currency), { locale });

  // Towards multi.
  const unit = property.units[0];
  const lease = toMulti && unit ? active.find((l) => l.unitId === unit.id) ?? null : null;
  const [targetMulti, setTargetMulti] = useState(() => multiPropertyTypeForUnitType(unit?.unitType ?? 'apartment'));
  const [existing, setExisting] = useState(() => {
    const row = unit ? rowOfUnit(unit, property.currency, locale) : null;
    return { label: row?.label ?? '', unitType: row?.unitType ?? '', rentText: row?.rent ?? '', depositText: row?.deposit ?? '', areaText: row?.surface ?? '' };
  });
  const [decision, setDecision] = useState<'keep' | 'end' | null>(null);
  const [endOn, setEndOn] = useState(today);
  const [preview, setPreview] = useState<LeaseEndPreview | null>(null);
  const freshRow = (type: string): NewUnitRow => ({
    label: '', unitType: allowedUnitTypesFor(type)[0] ?? 'other', status: 'vacant', rentText: '', depositText: '', areaText: '',
  });
  const [rows, setRows] = useState<NewUnitRow[]>(() => [freshRow(targetMulti)]);

  // Towards single.
  const [keepUnitId, setKeepUnitId] = useState(() => active[0]?.unitId ?? property.units[0]?.id ?? '');
  const [fates, setFates] = useState<{ [id: string]: 'delete' | 'archive' }>(() =>
    Object.fromEntries(property.units.map((u) => [u.id, u.hasHistory ? 'archive' : 'delete'])),
  );
  const kept = property.units.find((u) => u.id === keepUnitId);
  const [targetSingle, setTargetSingle] = useState(() => singlePropertyTypeForUnitType(kept?.unitType ?? 'apartment'));
  const [rename, setRename] = useState(true);

  useEffect(() => {
    if (!lease || decision !== 'end' || endOn === '') {
      setPreview(null);
      return undefined;
    }
    let current = true;
    api.leaseEndPreview(lease.id, endOn).then(
      (found) => current && setPreview(found),
      (error) => {
        if (!current) return;
        setPreview(null);
        setCommandError(errorText(error));
      },
    );
    return () => {
      current = false;
    };
  }, [lease?.id, decision, endOn]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !busy) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [busy, onClose]);

  useEffect(() => {
    headingRef.current?.focus();
  }, [index]);

  // Answering the question the step error asked clears that error.
  const decide = (choice: 'keep' | 'end') => {
    setDecision(choice);
    setStepError(null);
  };

  const move = (next: number) => {
    setStepError(null);
    validation.reset();
    setIndex(next);
  };

  const next = () => {
    if (step === 'lease' && decision === null) return setStepError(errorMessage('INVARIANT:RESTRUCTURE_LEASE_DECISION_REQUIRED', locale));
    if (step === 'units' && !labelsDistinct([existing.label, ...rows.map((r) => r.label)])) return setStepError(t('restructure.labelsDistinct'));
    if (step === 'keep') {
      if (active.length > 1) return setStepError(t('restructure.tooManyLeases', { count: active.length }));
      if (!keepUnitId) return setStepError(errorMessage('INVARIANT:RESTRUCTURE_KEEP_UNIT_REQUIRED', locale));
    }
    move(index + 1);
  };

  const confirm = async () => {
    setCommandError(null);
    setBusy(true);
    try {
      const input = toMulti
        ? buildToMultiInput(property, {
            targetType: targetMulti,
            existing,
            lease: lease && decision
              ? {
                  id: lease.id,
                  decision,
                  endedOn: endOn,
                  cancellations: preview
                    ? buildChargeCancellations(preview.chargesToCancel, endOn, leaseEndedReason(language, true), organization.accountingStandard)
                    : null,
                }
              : null,
            rows,
          }, locale)
        : buildToSingleInput(property, { targetType: targetSingle, keepUnitId, fates, rename });
      const outcome = await api.restructureProperty(input);
      onDone(outcome);
    } catch (error) {
      const text = errorText(error);
      if (!validation.capture(text)) setCommandError(text);
    } finally {
      setBusy(false);
    }
  };

  const unitTypeChoices = (type: string) =>
    allowedUnitTypesFor(type).map((u) => (
      <option key={u} value={u}>
        {unitTypeLabel(u, locale)}
      </option>
    ));

  const content = () => {
    switch (step) {
      case 'type':
        return (
          <fieldset className="restructure-choices">
            <legend>{t('restructure.multiTypeHint')}</legend>
            {propertyTypesOfCategory('multi').map((entry) => (
              <label key={entry.key} className="check">
                <input
                  type="radio"
                  name="target-multi"
                  value={entry.key}
                  checked={targetMulti === entry.key}
                  onChange={() => {
                    setTargetMulti(entry.key);
                    setRows(rows.map((r) => (allowedUnitTypesFor(entry.key).includes(r.unitType) ? r : { ...r, unitType: allowedUnitTypesFor(entry.key)[0] ?? 'other' })));
                  }}
                />
                <span>
                  {propertyTypeLabel(entry.key, locale)}
                  {entry.hint && <span className="restructure-type-hint"> — {entry.hint[language]}</span>}
                  <span className="muted small restructure-type-units"> · {allowedUnitTypesFor(entry.key).map((u) => unitTypeLabel(u, locale)).join(', ')}</span>
                </span>
              </label>
            ))}
          </fieldset>
        );
      case 'existing': {
        const allowed = allowedUnitTypesFor(targetMulti);
        const notAllowed = unit !== undefined && !allowed.includes(unit.unitType);
        return (
          <>
            <p>{t('restructure.existingHint', { label: unit?.label ?? '' })}</p>
            {notAllowed && (
              <p className="warn-text">
                {t('restructure.typeNotAllowed', { type: unitTypeLabel(unit.unitType, locale), target: propertyTypeLabel(targetMulti, locale) })}
              </p>
            )}
            <div className="form-grid">
              <FormField label={t('unit.label')} name="label" required>
                <input value={existing.label} onChange={(e) => setExisting({ ...existing, label: e.target.value })} />
              </FormField>
              <FormField label={t('unit.type')} name="unitType" required>
                <select
                  value={allowed.includes(existing.unitType) ? existing.unitType : ''}
                  onChange={(e) => setExisting({ ...existing, unitType: e.target.value })}
                >
                  {!allowed.includes(existing.unitType) && <option value="">{t('structure.chooseAllowed')}</option>}
                  {unitTypeChoices(targetMulti)}
                </select>
              </FormField>
            </div>
            {lease ? <p className="muted">{t('restructure.leaseBound')}</p> : terms()}
          </>
        );
      }
      case 'lease': {
        const list = preview ? endChecklist(preview) : null;
        const cancelled = preview ? preview.chargesToCancel.reduce((s, c) => s + c.amountMinor, 0) : 0;
        return lease ? (
          <>
            <p>
              {t('restructure.leaseSummary', {
                tenant: lease.tenantName,
                reference: lease.contractReference ?? '—',
                rent: amount(lease.monthlyRentMinor),
                start: formatDate(locale, lease.startsOn),
              })}
            </p>
            <fieldset className="restructure-choices">
              <legend>{t('restructure.leaseQuestion')}</legend>
              <label className="check">
                <input type="radio" name="lease-decision" checked={decision === 'end'} onChange={() => decide('end')} />
                {t('restructure.leaseWhole')}
              </label>
              <p className="muted small">{t('restructure.leaseWholeHint')}</p>
              {decision === 'end' && (
                <div className="stack">
                  <FormField label={t('restructure.leaseEndOn')} name="endOn" required>
                    <DateInput value={endOn} min={lease.startsOn} onValue={setEndOn} />
                  </FormField>
                  {list && (
                    <ul className="lease-end-checklist">
                      {preview!.chargesToCancel.length > 0 && <li>{t('restructure.previewCancel', { count: preview!.chargesToCancel.length, amount: amount(cancelled) })}</li>}
                      {list.keptCount > 0 && <li>{t('restructure.previewKept', { count: list.keptCount, amount: amount(list.keptMinor) })}</li>}
                      {list.heldMinor > 0 && <li>{t('restructure.previewDeposit', { amount: amount(list.heldMinor) })}</li>}
                    </ul>
                  )}
                  <p>{t('restructure.freedTerms', { label: existing.label.trim() })}</p>
                  {terms()}
                </div>
              )}
              <label className="check">
                <input type="radio" name="lease-decision" checked={decision === 'keep'} onChange={() => decide('keep')} />
                {t('restructure.leasePart')}
              </label>
              <p className="muted small">{t('restructure.leasePartHint', { rent: amount(lease.monthlyRentMinor) })}</p>
            </fieldset>
          </>
        ) : null;
      }
      case 'units':
        return (
          <>
            <p>{t('restructure.newUnitsHint')}</p>
            {rows.map((row, i) => (
              <div key={i} className="form-grid restructure-row">
                <FormField label={t('unit.label')} name={`label@${i}`} required>
                  <input placeholder={`U${i + 2}`} value={row.label} onChange={(e) => setRows(rows.map((r, j) => (j === i ? { ...r, label: e.target.value } : r)))} />
                </FormField>
                <FormField label={t('unit.type')} name={`unitType@${i}`}>
                  <select value={row.unitType} onChange={(e) => setRows(rows.map((r, j) => (j === i ? { ...r, unitType: e.target.value } : r)))}>
                    {unitTypeChoices(targetMulti)}
                  </select>
                </FormField>
                <FormField label={t('unit.status')} name={`status@${i}`}>
                  <select value={row.status} onChange={(e) => setRows(rows.map((r, j) => (j === i ? { ...r, status: e.target.value as NewUnitRow['status'] } : r)))}>
                    <option value="vacant">{t('status.vacant')}</option>
                    <option value="unavailable">{t('status.unavailable')}</option>
                  </select>
                </FormField>
                <FormField label={`${t('unit.rent')} (${property.currency})`} name={`rent@${i}`}>
                  <input inputMode="decimal" value={row.rentText} onChange={(e) => setRows(rows.map((r, j) => (j === i ? { ...r, rentText: e.target.value } : r)))} />
                </FormField>
                <FormField label={`${t('unit.deposit')} (${property.currency})`} name={`deposit@${i}`}>
                  <input inputMode="decimal" value={row.depositText} onChange={(e) => setRows(rows.map((r, j) => (j === i ? { ...r, depositText: e.target.value } : r)))} />
                </FormField>
                <FormField label={t('unit.surface')} name={`surface@${i}`}>
                  <input inputMode="decimal" value={row.areaText} onChange={(e) => setRows(rows.map((r, j) => (j === i ? { ...r, areaText: e.target.value } : r)))} />
                </FormField>
                <button type="button" className="btn small" disabled={rows.length === 1} onClick={() => setRows(rows.filter((_, j) => j !== i))}>
                  {t('unit.removeRow')}
                </button>
              </div>
            ))}
            <button type="button" className="btn" onClick={() => setRows([...rows, freshRow(targetMulti)])}>
              {t('restructure.addUnit')}
            </button>
          </>
        );
      case 'keep':
        return (
          <>
            <p>{t('restructure.keepHint')}</p>
            {active.length > 1 && <p className="banner danger">{t('restructure.tooManyLeases', { count: active.length })}</p>}
            <fieldset className="restructure-choices">
              {property.units.map((u) => {
                const on = active.find((l) => l.unitId === u.id);
                const disabled = active.length > 1 || (active.length === 1 && !on);
                return (
                  <label key={u.id} className="check">
                    <input
                      type="radio"
                      name="keep-unit"
                      disabled={disabled}
                      checked={keepUnitId === u.id}
                      onChange={() => {
                        setKeepUnitId(u.id);
                        setStepError(null);
                        setTargetSingle(singlePropertyTypeForUnitType(u.unitType));
                      }}
                    />
                    {u.label} · {unitTypeLabel(u.unitType, locale)}
                    {u.monthlyRentMinor ? ` · ${amount(u.monthlyRentMinor)}` : ''}
                    {on && <span className="muted small"> · {t('restructure.activeLease', { tenant: on.tenantName })}</span>}
                  </label>
                );
              })}
            </fieldset>
          </>
        );
      case 'others':
        return (
          <>
            {property.units
              .filter((u) => u.id !== keepUnitId)
              .map((u) => (
                <div key={u.id} className="restructure-other">
                  <strong>{u.label}</strong> · {unitTypeLabel(u.unitType, locale)}
                  {u.hasHistory ? (
                    <p className="muted small">{t('restructure.othersArchiveOnly')}</p>
                  ) : (
                    <div className="row">
                      {(['delete', 'archive'] as const).map((fate) => (
                        <label key={fate} className="check">
                          <input type="radio" name={`fate-${u.id}`} checked={fates[u.id] === fate} onChange={() => setFates({ ...fates, [u.id]: fate })} />
                          {t(fate === 'delete' ? 'restructure.othersDelete' : 'restructure.othersArchive')}
                        </label>
                      ))}
                    </div>
                  )}
                </div>
              ))}
          </>
        );
      case 'single-type': {
        const own = allowedUnitTypesFor(targetSingle)[0] ?? 'other';
        return (
          <>
            <p>{t('restructure.singleTypeHint')}</p>
            <select aria-label={t('restructure.singleType')} value={targetSingle} onChange={(e) => setTargetSingle(e.target.value)}>
              {propertyTypesOfCategory('single').map((entry) => (
                <option key={entry.key} value={entry.key}>
                  {propertyTypeLabel(entry.key, locale)}
                </option>
              ))}
            </select>
            {kept && kept.unitType !== own && (
              <p className="warn-text">{t('restructure.retype', { label: kept.label, from: unitTypeLabel(kept.unitType, locale), to: unitTypeLabel(own, locale) })}</p>
            )}
            {kept && kept.label !== property.name && (
              <label className="check">
                <input type="checkbox" checked={rename} onChange={(e) => setRename(e.target.checked)} />
                {t('restructure.align', { label: kept.label, name: property.name })}
              </label>
            )}
          </>
        );
      }
      case 'recap':
        return recap();
    }
  };

  function terms() {
    return (
      <div className="form-grid">
        <FormField label={`${t('unit.rent')} (${property.currency})`} name="monthlyRentMinor">
          <input inputMode="decimal" value={existing.rentText} onChange={(e) => setExisting({ ...existing, rentText: e.target.value })} />
        </FormField>
        <FormField label={`${t('unit.deposit')} (${property.currency})`} name="securityDepositMinor">
          <input inputMode="decimal" value={existing.depositText} onChange={(e) => setExisting({ ...existing, depositText: e.target.value })} />
        </FormField>
        <FormField label={t('unit.surface')} name="surfaceM2">
          <input inputMode="decimal" value={existing.areaText} onChange={(e) => setExisting({ ...existing, areaText: e.target.value })} />
        </FormField>
      </div>
    );
  }

  function recap() {
    const rentOf = (minor: number | null | undefined) => minor ?? 0;
    const beforeRent = property.units.reduce((s, u) => s + rentOf(u.monthlyRentMinor), 0);
    const parsed = (text: string) => summaryAmount(text, property.currency, locale);
    let afterUnits: RecapUnit[];
    let afterRent: number;
    let leaseLines: string[];
    let nature: string;
    if (toMulti) {
      const existingRent = lease && decision === 'keep' ? rentOf(unit?.monthlyRentMinor) : parsed(existing.rentText);
      afterUnits = [
        { text: `${existing.label.trim()} · ${unitTypeLabel(existing.unitType, locale)}`, fate: 'kept' },
        ...rows.map((r): RecapUnit => ({ text: `${r.label.trim()} · ${unitTypeLabel(r.unitType, locale)}`, fate: 'new' })),
      ];
      afterRent = existingRent + rows.reduce((s, r) => s + parsed(r.rentText), 0);
      leaseLines = lease
        ? [decision === 'end'
            ? t('restructure.leaseEnded', { tenant: lease.tenantName, date: formatDate(locale, endOn) })
            : t('restructure.leaseKept', { tenant: lease.tenantName, label: existing.label.trim() })]
        : [];
      nature = `${categoryTitle('multi', locale)} · ${propertyTypeLabel(targetMulti, locale)}`;
    } else {
      const own = allowedUnitTypesFor(targetSingle)[0] ?? 'other';
      const keptLabel = rename ? property.name : kept?.label ?? '';
      afterUnits = [
        { text: `${keptLabel} · ${unitTypeLabel(own, locale)}`, fate: 'kept' },
        ...property.units
          .filter((u) => u.id !== keepUnitId)
          .map((u): RecapUnit => ({
            text: `${u.label} · ${unitTypeLabel(u.unitType, locale)}`,
            fate: !u.hasHistory && fates[u.id] === 'delete' ? 'deleted' : 'archived',
          })),
      ];
      afterRent = rentOf(kept?.monthlyRentMinor);
      leaseLines = active.map((l) => t('restructure.leaseKept', { tenant: l.tenantName, label: keptLabel }));
      nature = `${categoryTitle('single', locale)} · ${propertyTypeLabel(targetSingle, locale)}`;
    }
    return (
      <>
        <p>{t('restructure.recapIntro')}</p>
        <table className="table restructure-recap">
          <thead>
            <tr>
              <th />
              <th>{t('restructure.before')}</th>
              <th>{t('restructure.after')}</th>
            </tr>
          </thead>
          <tbody>
            <tr>
              <th>{t('restructure.rowNature')}</th>
              <td>{`${categoryTitle(property.category, locale)} · ${propertyTypeLabel(property.propertyType, locale)}`}</td>
              <td>{nature}</td>
            </tr>
            <tr>
              <th>{t('restructure.rowUnits')}</th>
              <td>{property.units.map((u) => <div key={u.id}>{`${u.label} · ${unitTypeLabel(u.unitType, locale)}`}</div>)}</td>
              <td>
                {afterUnits.map((line, i) => (
                  <div key={i} className={`recap-unit recap-unit-${line.fate}`}>
                    {line.fate === 'deleted' || line.fate === 'archived' ? <s>{line.text}</s> : line.text}
                    {line.fate !== 'kept' && <span className="recap-tag"> ({t(RECAP_TAG[line.fate])})</span>}
                  </div>
                ))}
              </td>
            </tr>
            <tr>
              <th>{t('restructure.rowRent')}</th>
              <td>{amount(beforeRent)}</td>
              <td>{amount(afterRent)}</td>
            </tr>
            <tr>
              <th>{t('restructure.rowLeases')}</th>
              <td colSpan={2}>{leaseLines.length === 0 ? t('restructure.noLease') : leaseLines.map((line) => <div key={line}>{line}</div>)}</td>
            </tr>
          </tbody>
        </table>
      </>
    );
  }

  const last = index === steps.length - 1;
  const waitingPreview = toMulti && lease !== null && decision === 'end' && preview === null;
  return (
    <div className="modal-overlay" onClick={(e) => e.target === e.currentTarget && !busy && onClose()}>
      <div className="modal wide restructure-dialog" role="dialog" ref={focusInside} aria-modal="true" aria-labelledby={titleId} aria-describedby={stepId}>
        <div className="modal-head">
          <span className="modal-icon warn">
            <Icon name="grid" size={20} />
          </span>
          <h2 id={titleId}>{t(toMulti ? 'restructure.titleToMulti' : 'restructure.titleToSingle', { name: property.name })}</h2>
        </div>
        <p id={stepId} className="muted small">
          {t('restructure.step', { current: index + 1, total: steps.length })}
        </p>
        <ol className="wizard-steps">
          {steps.map((s, i) => (
            <li
              key={s}
              className={i === index ? 'wizard-step active' : i < index ? 'wizard-step done' : 'wizard-step'}
              aria-current={i === index ? 'step' : undefined}
            >
              {i < index && <Icon name="check" size={12} />}
              {t(STEP_TITLE[s])}
            </li>
          ))}
        </ol>
        <ValidatedForm validation={validation} onSubmit={() => (last ? void confirm() : next())} className="stack modal-body" legend={['existing', 'lease', 'units'].includes(step)}>
          <h3 ref={headingRef} tabIndex={-1}>
            {t(STEP_TITLE[step])}
          </h3>
          {content()}
          {stepError && <p className="field-error" role="alert">{stepError}</p>}
          {commandError && <ErrorBanner error={commandError} locale={locale} />}
          <div className="modal-footer">
            <button type="button" className="btn" disabled={busy} onClick={onClose}>
              {t('common.cancel')}
            </button>
            {index > 0 && (
              <button type="button" className="btn" disabled={busy} onClick={() => move(index - 1)}>
                {t('restructure.back')}
              </button>
            )}
            <button type="submit" className="btn primary" disabled={busy || (last && waitingPreview)}>
              {t(last ? 'restructure.confirm' : 'restructure.next')}
            </button>
          </div>
        </ValidatedForm>
      </div>
    </div>
  );
}
