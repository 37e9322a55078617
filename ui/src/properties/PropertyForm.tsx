import { useState } from 'react';
import { CityPicker } from '../controls/CityPicker';
import { CountrySelect } from '../controls/CountrySelect';
import { CurrencySelect } from '../controls/currency';
import { DraftNotice, useFormDraft } from '../controls/drafts';
import { classes } from '../controls/display';
import { FormField, useFormValidation, ValidatedForm, type FormValidation } from '../controls/forms';
import { Icon } from '../controls/icons';
import { FormError } from '../controls/notices';
import { translate } from '../lib/i18n';
import type { Locale } from '../lib/types';
import type { Owner } from '../lib/wire/owners';
import type { Unit } from '../lib/wire/properties';
import { countryDefaults } from '../settings/countryDefaults';
import {
  allowedUnitTypesFor,
  categoryTitle,
  propertyCategories,
  propertyTypeLabel,
  propertyTypesOfCategory,
  unitTypeLabel,
  type Category,
} from './kinds';
import { pt } from './texts';
import { changeCategory, EMPTY_CITY, freshRow, freshRows, prepareRows, retypeRows, type PropertyFormValues, type UnitRow } from './values';

export interface PropertySubmit {
  values: PropertyFormValues;
  rows: UnitRow[];
  corrections: { unitId: string; unitType: string }[];
  validation: FormValidation;
}

export interface PropertyFormProps {
  initial: PropertyFormValues;
  mode: 'create' | 'edit';
  locale: Locale;
  currencyLocked?: boolean;
  error?: string | null;
  units?: readonly Unit[];
  /** Create mode: the key under which the form keeps its draft. */
  draftKey?: string | null;
  /** Create mode under the "manager" profile: the owners a property can be given to. */
  owners?: readonly Owner[];
  onSubmit: (submit: PropertySubmit) => Promise<boolean>;
  onCancel?: () => void;
  /** Edit mode: opens the restructure assistant. */
  onRestructure?: () => void;
}

/** What the draft of a new property holds. */
export interface PropertyDraft {
  values: PropertyFormValues;
  rows: UnitRow[];
}

/** A draft holds nothing worth keeping when every typed text is blank. */
export function propertyDraftIsBlank({ values, rows }: PropertyDraft): boolean {
  const blank = (text: string | undefined | null) => (text ?? '').trim() === '';
  return (
    blank(values.name) &&
    blank(values.addressLine1) &&
    blank(values.addressLine2) &&
    blank(values.notes) &&
    blank(values.city?.name) &&
    rows.every((row) => blank(row.label) && blank(row.rent) && blank(row.deposit) && blank(row.surface))
  );
}

export function StatusOptions({ locale }: { locale: Locale }) {
  return (
    <>
      <option value="vacant">{`${translate(locale, 'status.vacant')} — ${pt(locale, 'vacantHint')}`}</option>
      <option value="unavailable">{`${translate(locale, 'status.unavailable')} — ${pt(locale, 'unavailableHint')}`}</option>
    </>
  );
}

export function PropertyForm({
  initial,
  mode,
  locale,
  currencyLocked = false,
  error,
  units = [],
  draftKey = null,
  owners,
  onSubmit,
  onCancel,
  onRestructure,
}: PropertyFormProps) {
  const t = (key: string, params?: { [name: string]: unknown }) => translate(locale, key, params);
  const [values, setValues] = useState<PropertyFormValues>(initial);
  const [rows, setRows] = useState<UnitRow[]>(() => freshRows(initial.category, initial.propertyType));
  const [corrections, setCorrections] = useState<{ [unitId: string]: string }>({});
  const [retypeMissing, setRetypeMissing] = useState(false);
  const [busy, setBusy] = useState(false);
  const validation = useFormValidation('property', { locale });
  const create = mode === 'create';
  const multi = values.category === 'multi';
  const allowed = allowedUnitTypesFor(values.propertyType);
  const draft = useFormDraft<PropertyDraft>({
    key: create ? draftKey : null,
    label: pt(locale, 'newProperty'),
    value: { values, rows },
    isBlank: propertyDraftIsBlank,
    onRestore: (stored) => {
      if (!stored || typeof stored !== 'object') return;
      const restoredRows = Array.isArray(stored.rows) ? stored.rows.map((row) => ({ ...freshRow(initial.propertyType), ...row })) : null;
      setValues({ ...initial, ...(stored.values ?? {}), city: { ...EMPTY_CITY, ...(stored.values?.city ?? {}) } });
      if (restoredRows && restoredRows.length > 0) setRows(restoredRows);
    },
  });
  const discardDraft = () => {
    setValues(initial);
    setRows(freshRows(initial.category, initial.propertyType));
    validation.reset();
    draft.forget();
  };
  const shownOwners = (owners ?? []).filter((owner) => !owner.archivedAt).sort((a, b) => a.displayName.localeCompare(b.displayName, locale));
  const set = <K extends keyof PropertyFormValues>(key: K, value: PropertyFormValues[K]) => setValues((current) => ({ ...current, [key]: value }));

  const toRetype = !create && multi ? units.filter((unit) => !allowed.includes(unit.unitType)) : [];
  const ownType = allowed[0] ?? 'other';
  const singleRetyped = !create && !multi && units[0] && units[0].unitType !== ownType ? units[0] : null;

  const chooseCategory = (category: Category) => {
    const next = changeCategory(values, rows, category);
    setValues(next.values);
    setRows(next.rows);
  };
  const chooseType = (propertyType: string) => {
    set('propertyType', propertyType);
    if (create) setRows((current) => retypeRows(current, propertyType));
  };
  const chooseCountry = (code: string, country: { currency?: string | null } | undefined) => {
    setValues((current) => {
      const next = { ...current, countryCode: code, city: EMPTY_CITY };
      if (!currencyLocked && !current.currencyTouched) {
        const proposed = countryDefaults({ countryCode: code, currency: country?.currency ?? null, timeZone: null }).currency;
        if (proposed) next.currency = proposed;
      }
      return next;
    });
  };
  const setRow = (index: number, patch: Partial<UnitRow>) =>
    setRows((current) => current.map((row, at) => (at === index ? { ...row, ...patch } : row)));

  const submit = async () => {
    const chosen = toRetype.map((unit) => ({ unitId: unit.id, unitType: corrections[unit.id] ?? '' }));
    if (chosen.some((entry) => entry.unitType === '')) {
      setRetypeMissing(true);
      return;
    }
    setRetypeMissing(false);
    setBusy(true);
    const ok = await onSubmit({ values, rows: prepareRows(values.category, values.name, rows), corrections: chosen, validation });
    setBusy(false);
    if (ok && create) {
      const reset = { ...initial, countryCode: values.countryCode, currency: values.currency, currencyTouched: values.currencyTouched };
      setValues(reset);
      setRows(freshRows(reset.category, reset.propertyType));
      draft.forget();
    }
  };

  return (
    <ValidatedForm validation={validation} onSubmit={() => void submit()} className="stack property-form">
      {create && draftKey && <DraftNotice draft={draft} onDiscard={discardDraft} locale={locale} />}
      <h3>{pt(locale, 'heading1')}</h3>
      {create ? (
        <div className="category-cards" role="radiogroup" aria-label={pt(locale, 'heading1')}>
          {propertyCategories.map((entry) => (
            <button
              key={entry.key}
              type="button"
              role="radio"
              aria-checked={values.category === entry.key}
              className={classes('category-card', values.category === entry.key && 'active')}
              onClick={() => chooseCategory(entry.key)}
            >
              <span className="category-icon" aria-hidden="true">{entry.icon}</span>
              <strong>{entry.title[locale]}</strong>
              <span>{entry.description[locale]}</span>
              <span className="muted">{entry.examples[locale]}</span>
            </button>
          ))}
        </div>
      ) : (
        <div className="notice info">
          <Icon name={multi ? 'grid' : 'home'} size={16} /> <strong>{categoryTitle(values.category, locale)}</strong> — {t('structure.natureLocked')}
          {onRestructure && (
            <>
              {' '}
              <button type="button" className="btn small" onClick={onRestructure}>
                {t('structure.restructure')}
              </button>
            </>
          )}
        </div>
      )}
      <h3>{pt(locale, 'heading2')}</h3>
      <div className="form">
        {create && owners && (
          <FormField label={t('field.ownerId')} name="ownerId" className="span-2" hint={t('owners.indivision')}>
            <select value={values.ownerId} onChange={(event) => set('ownerId', event.target.value)}>
              <option value="">—</option>
              {shownOwners.map((owner) => (
                <option key={owner.id} value={owner.id}>{owner.displayName}</option>
              ))}
            </select>
          </FormField>
        )}
        <FormField label={pt(locale, 'name')} name="name" className="span-2">
          <input value={values.name} onChange={(event) => set('name', event.target.value)} />
        </FormField>
        <FormField label={pt(locale, 'propertyType')} name="propertyType">
          <select value={values.propertyType} onChange={(event) => chooseType(event.target.value)}>
            {propertyTypesOfCategory(values.category).map((entry) => (
              <option key={entry.key} value={entry.key}>
                {entry.hint ? `${entry.label[locale]} — ${entry.hint[locale]}` : entry.label[locale]}
              </option>
            ))}
          </select>
        </FormField>
        <FormField label={pt(locale, 'country')} name="countryCode">
          <CountrySelect value={values.countryCode} locale={locale} onChange={chooseCountry} />
        </FormField>
        <FormField label={pt(locale, 'city')} name="city">
          <CityPicker countryCode={values.countryCode} value={values.city} locale={locale} onChange={(city) => set('city', city)} />
        </FormField>
        <FormField label={`${t('common.currency')}${currencyLocked ? pt(locale, 'locked') : ''}`} name="currency">
          <CurrencySelect
            value={values.currency}
            locale={locale}
            disabled={currencyLocked}
            onChange={(code) => setValues((current) => ({ ...current, currency: code, currencyTouched: true }))}
          />
        </FormField>
        <FormField label={pt(locale, 'address')} name="addressLine1">
          <input value={values.addressLine1} onChange={(event) => set('addressLine1', event.target.value)} />
        </FormField>
        <FormField label={pt(locale, 'address2')} name="addressLine2">
          <input value={values.addressLine2} onChange={(event) => set('addressLine2', event.target.value)} />
        </FormField>
        <FormField label={pt(locale, 'notes')} name="notes" className="span-2">
          <textarea value={values.notes} onChange={(event) => set('notes', event.target.value)} />
        </FormField>
      </div>
      {toRetype.length > 0 && (
        <div className="notice warn retype">
          <strong>{t('structure.retypeTitle')}</strong> — {t('structure.retypeHint', { type: propertyTypeLabel(values.propertyType, locale) })}
          {toRetype.map((unit) => (
            <label key={unit.id} className="retype-row">
              <span>{unit.label}</span>
              <select value={corrections[unit.id] ?? ''} onChange={(event) => setCorrections((current) => ({ ...current, [unit.id]: event.target.value }))}>
                <option value="">{t('structure.chooseAllowed')}</option>
                {allowed.map((type) => (
                  <option key={type} value={type}>{unitTypeLabel(type, locale)}</option>
                ))}
              </select>
            </label>
          ))}
          {retypeMissing && <p className="field-error" role="alert">{t('structure.retypeMissing')}</p>}
        </div>
      )}
      {singleRetyped && (
        <div className="notice warn">{t('structure.retypeSingle', { label: singleRetyped.label, type: unitTypeLabel(ownType, locale) })}</div>
      )}
      {create && (
        <>
          <h3>{pt(locale, multi ? 'heading3multi' : 'heading3single')}</h3>
          <p className="muted">
            {multi ? '' : pt(locale, 'singleSentence', { type: unitTypeLabel(ownType, locale) })}
            {pt(locale, 'occupiedSentence')}
          </p>
          <div className="unit-rows">
            {rows.map((row, index) => (
              <div key={index} className="unit-row form">
                {multi && (
                  <FormField label={t('unit.label')}>
                    <input value={row.label} placeholder={`U${index + 1}`} onChange={(event) => setRow(index, { label: event.target.value })} />
                  </FormField>
                )}
                {multi && (
                  <FormField label={t('unit.type')}>
                    <select value={row.unitType} onChange={(event) => setRow(index, { unitType: event.target.value })}>
                      {allowed.map((type) => (
                        <option key={type} value={type}>{unitTypeLabel(type, locale)}</option>
                      ))}
                    </select>
                  </FormField>
                )}
                <FormField label={t('common.status')}>
                  <select value={row.occupancyStatus} onChange={(event) => setRow(index, { occupancyStatus: event.target.value })}>
                    <StatusOptions locale={locale} />
                  </select>
                </FormField>
                <FormField label={pt(locale, 'monthlyRent')}>
                  <input inputMode="decimal" value={row.rent} onChange={(event) => setRow(index, { rent: event.target.value })} />
                </FormField>
                <FormField label={pt(locale, 'securityDeposit')}>
                  <input inputMode="decimal" value={row.deposit} onChange={(event) => setRow(index, { deposit: event.target.value })} />
                </FormField>
                <FormField label={'m²'}>
                  <input inputMode="decimal" value={row.surface} onChange={(event) => setRow(index, { surface: event.target.value })} />
                </FormField>
                {multi && (
                  <button
                    type="button"
                    className="btn ghost"
                    aria-label={t('unit.removeRow')}
                    title={t('unit.removeRow')}
                    disabled={rows.length <= 2}
                    onClick={() => setRows((current) => current.filter((_, at) => at !== index))}
                  >
                    ×
                  </button>
                )}
              </div>
            ))}
          </div>
          {multi && (
            <button type="button" className="btn secondary" onClick={() => setRows((current) => [...current, freshRow(values.propertyType)])}>
              {pt(locale, 'addUnit')}
            </button>
          )}
        </>
      )}
      <FormError error={error} locale={locale} />
      <div className="actions">
        <button type="submit" className="btn primary" disabled={busy}>
          {create ? t('common.save') : pt(locale, 'saveChanges')}
        </button>
        {onCancel && (
          <button type="button" className="btn" onClick={onCancel}>
            {t('common.cancel')}
          </button>
        )}
      </div>
    </ValidatedForm>
  );
}
