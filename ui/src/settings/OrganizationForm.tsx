import { useCallback, useEffect, useRef, useState } from 'react';
import { standardLabels } from '../../vodedud-core/accounting/charts';
import { api, errorText } from '../lib/api';
import { translate } from '../lib/i18n';
import { asLocale, type Locale, type Organization } from '../lib/types';
import type { TimeZoneList } from '../lib/wire/geography';
import type { OrganizationInput } from '../lib/wire/organization';
import { ConfirmModal, type ConfirmRequest } from '../controls/ConfirmModal';
import { CountrySelect } from '../controls/CountrySelect';
import { loadCountries } from '../controls/countries';
import { CurrencySelect } from '../controls/currency';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import { ErrorBanner } from '../controls/notices';
import {
  applyCountryDefaults,
  countryDefaults,
  type CountryDefaultField,
  type CountryDefaultValues,
} from './countryDefaults';
import { IMAGE_KINDS, pickImageFile, type ImageKind } from './images';

/**
 * An image error for the slot the user picked: the core answers the logo's codes for the three
 * images, so the signature and the stamp get their own message under their own code.
 */
export function imageErrorOf(kind: ImageKind, error: string): string {
  if (kind === 'logo') return error;
  const match = /^INVARIANT:(LOGO_TOO_LARGE|LOGO_FORMAT)$/.exec(error.trim());
  if (!match) return error;
  return `INVARIANT:${kind.toUpperCase()}_${match[1]!.slice('LOGO_'.length)}`;
}

/** The organization form's own state: the input record, every member present. */
export interface OrganizationFormState {
  name: string;
  legalForm: string | null;
  countryCode: string;
  reportingCurrency: string;
  accountingStandard: string;
  fiscalYearStartMonth: number;
  locale: string;
  timeZone: string;
  addressLine1: string | null;
  addressLine2: string | null;
  phone: string | null;
  email: string | null;
  registrationId: string | null;
  paperSize: string;
}

export const NEW_ORGANIZATION: OrganizationFormState = {
  name: '',
  legalForm: null,
  countryCode: 'BJ',
  reportingCurrency: 'XOF',
  accountingStandard: 'SYSCOHADA',
  fiscalYearStartMonth: 1,
  locale: 'fr',
  timeZone: 'Africa/Porto-Novo',
  addressLine1: null,
  addressLine2: null,
  phone: null,
  email: null,
  registrationId: null,
  paperSize: 'a4',
};

export function formStateOf(organization: Organization | null): OrganizationFormState {
  if (!organization) return { ...NEW_ORGANIZATION };
  return {
    name: organization.name,
    legalForm: organization.legalForm,
    countryCode: organization.countryCode,
    reportingCurrency: organization.reportingCurrency,
    accountingStandard: organization.accountingStandard,
    fiscalYearStartMonth: organization.fiscalYearStartMonth,
    locale: organization.locale,
    timeZone: organization.timeZone,
    addressLine1: organization.addressLine1,
    addressLine2: organization.addressLine2,
    phone: organization.phone,
    email: organization.email,
    registrationId: organization.registrationId,
    paperSize: organization.paperSize,
  };
}

/** The record sent to save_organization: the country upper-cased, the rest as the form holds it. */
export function organizationInputOf(state: OrganizationFormState): OrganizationInput {
  return { ...state, countryCode: state.countryCode.toUpperCase() };
}

/** A legal form as typed; an empty input is none (the core trims). */
function legalFormOf(text: string): string | null {
  return text === '' ? null : text;
}

/** An optional text: none when blank after trimming, else kept as typed. */
function optionalTextOf(text: string): string | null {
  return text.trim() === '' ? null : text;
}

const MONTHS: { [language in Locale]: readonly string[] } = {
  fr: ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'],
  en: ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'],
};

const IMAGE_SLOTS: { [kind in ImageKind]: { title: string; hint: string; pick: string; icon: string } } = {
  logo: { title: 'org.logo', hint: 'org.logoHint', pick: 'org.logoPick', icon: 'file' },
  signature: { title: 'org.signature', hint: 'org.signatureHint', pick: 'org.signaturePick', icon: 'pencil' },
  stamp: { title: 'org.stamp', hint: 'org.stampHint', pick: 'org.stampPick', icon: 'shield' },
};

type Preview = { mime: string; base64: string } | null;

/** The display name of a standard in a language (the code itself when unknown). */
export function standardName(standard: string, language: Locale): string {
  return standardLabels.find((label) => label.standard === standard)?.name[language] ?? standard;
}

function valueText(field: CountryDefaultField, value: string, language: Locale): string {
  if (field !== 'paperSize') return value;
  return value === 'letter' ? translate(language, 'org.letter') : 'A4';
}

/** The notice of a country change: what changed, what was kept by hand, and the properties' rule. */
export function countryNotice(
  language: Locale,
  before: CountryDefaultValues,
  after: CountryDefaultValues,
  changed: readonly CountryDefaultField[],
  manual: readonly string[],
  existing: boolean,
): string {
  const sentences: string[] = [];
  if (changed.length > 0) {
    const changes = changed
      .map((field) => `${translate(language, `org.field.${field}`)} ${valueText(field, before[field], language)} → ${valueText(field, after[field], language)}`)
      .join(', ');
    sentences.push(translate(language, 'org.countryApplied', { changes }));
  } else {
    sentences.push(translate(language, 'org.countryAppliedNone'));
  }
  if (manual.length > 0) {
    sentences.push(translate(language, 'org.countryKeptManual', { fields: manual.map((field) => translate(language, `org.field.${field}`)).join(', ') }));
  }
  if (existing) sentences.push(translate(language, 'org.propertiesKeepCurrency'));
  return sentences.join(' ');
}

export interface OrganizationFormProps {
  initial: Organization | null;
  profile?: string | null;
  onSaved: (organization: Organization) => void;
  onLocaleChange?: (locale: Locale) => void;
  /** The language chosen outside the form (the set-up's own choice); the form follows it. */
  locale?: Locale;
  /** Identifier of the name input (the set-up moves the focus there). */
  nameId?: string;
}

const NO_ZONES: TimeZoneList = { country: [], all: [] };

/** The organization form: identity, standard, currency, language, time zone, documents and images. */
export function OrganizationForm({ initial, profile, onSaved, onLocaleChange, locale, nameId }: OrganizationFormProps) {
  const [form, setForm] = useState<OrganizationFormState>(() => (locale ? { ...formStateOf(initial), locale } : formStateOf(initial)));
  const [seenLocale, setSeenLocale] = useState(locale);
  if (locale !== seenLocale) {
    setSeenLocale(locale);
    if (locale && locale !== form.locale) setForm({ ...form, locale });
  }
  const [manual, setManual] = useState<CountryDefaultField[]>([]);
  // What the last country change did, written out in the form's language at each display.
  const [notice, setNotice] = useState<Parameters<typeof countryNotice> extends [Locale, ...infer Rest] ? Rest | null : never>(null);
  const [zones, setZones] = useState<TimeZoneList>(NO_ZONES);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [confirm, setConfirm] = useState<ConfirmRequest | null>(null);
  const [previews, setPreviews] = useState<{ [kind in ImageKind]: Preview }>({ logo: null, signature: null, stamp: null });
  const [imageBusy, setImageBusy] = useState<ImageKind | null>(null);
  const language = asLocale(form.locale);
  const t = (key: string, params?: { [name: string]: unknown }) => translate(language, key, params);
  const validation = useFormValidation('organization', { locale: language });

  const formRef = useRef(form);
  formRef.current = form;
  const manualRef = useRef(manual);
  manualRef.current = manual;
  const countryRequest = useRef(0);

  const update = <K extends keyof OrganizationFormState>(key: K, value: OrganizationFormState[K]) =>
    setForm((current) => ({ ...current, [key]: value }));

  const markManual = (field: CountryDefaultField) =>
    setManual((current) => (current.includes(field) ? current : [...current, field]));

  // The time zones of the country, at first display and whenever the country changes.
  useEffect(() => {
    if (!form.countryCode) return undefined;
    let alive = true;
    api.listTimeZones(form.countryCode).then(
      (answer) => {
        if (alive && answer) setZones({ country: answer.country ?? [], all: answer.all ?? [] });
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [form.countryCode]);

  // The previews of the stored images, again whenever a stored path changes.
  const logoPath = initial?.logoPath ?? null;
  const signaturePath = initial?.signaturePath ?? null;
  const stampPath = initial?.stampPath ?? null;
  const hasOrganization = initial !== null;
  useEffect(() => {
    if (!hasOrganization) return undefined;
    let alive = true;
    for (const kind of IMAGE_KINDS) {
      api.readOrganizationImage(kind).then(
        (preview) => {
          if (alive) setPreviews((current) => ({ ...current, [kind]: preview ?? null }));
        },
        () => undefined,
      );
    }
    return () => {
      alive = false;
    };
  }, [hasOrganization, logoPath, signaturePath, stampPath]);

  const changeCountry = useCallback(
    async (code: string) => {
      if (!code) return;
      const request = ++countryRequest.current;
      update('countryCode', code);
      const [country, countryZones] = await Promise.all([
        loadCountries().then((list) => list.find((entry) => entry.iso2 === code.toUpperCase()), () => undefined),
        api.listTimeZones(code).then((answer) => answer ?? NO_ZONES, () => NO_ZONES),
      ]);
      if (request !== countryRequest.current) return;
      const current = formRef.current;
      const before: CountryDefaultValues = {
        currency: current.reportingCurrency,
        accountingStandard: current.accountingStandard,
        paperSize: current.paperSize,
        timeZone: current.timeZone,
      };
      const defaults = countryDefaults({ countryCode: code, currency: country?.currency ?? null, timeZone: countryZones.country?.[0] ?? null });
      const { next, changed } = applyCountryDefaults(before, defaults, manualRef.current);
      setZones({ country: countryZones.country ?? [], all: countryZones.all ?? [] });
      setForm((state) => ({
        ...state,
        countryCode: code,
        reportingCurrency: next.currency,
        accountingStandard: next.accountingStandard,
        paperSize: next.paperSize,
        timeZone: next.timeZone,
      }));
      setNotice([before, next, changed, manualRef.current, initial !== null]);
    },
    [initial],
  );

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      const saved = await api.saveOrganization(organizationInputOf(formRef.current));
      setManual([]);
      setNotice(null);
      onSaved(saved);
    } catch (rejection) {
      const text = errorText(rejection);
      if (!validation.capture(text)) setError(text);
    } finally {
      setSaving(false);
    }
  };

  const submit = () => {
    if (initial && form.accountingStandard !== initial.accountingStandard) {
      setConfirm({
        title: t('org.standardChangeTitle'),
        tone: 'warn',
        body: <p>{t('org.standardChangeBody', { standard: standardName(form.accountingStandard, language) })}</p>,
        confirmLabel: t('org.standardChangeConfirm'),
        onConfirm: save,
      });
      return;
    }
    void save();
  };

  const changeImage = async (kind: ImageKind, remove: boolean) => {
    setError(null);
    let path: string | null = null;
    if (!remove) {
      try {
        path = await pickImageFile(t(IMAGE_SLOTS[kind].pick));
      } catch (rejection) {
        setError(errorText(rejection));
        return;
      }
      if (path === null) return;
    }
    setImageBusy(kind);
    try {
      const saved = await api.setOrganizationImage(kind, path);
      if (remove) {
        setPreviews((current) => ({ ...current, [kind]: null }));
      } else {
        const preview = await api.readOrganizationImage(kind);
        setPreviews((current) => ({ ...current, [kind]: preview ?? null }));
      }
      onSaved(saved);
    } catch (rejection) {
      setError(imageErrorOf(kind, errorText(rejection)));
    } finally {
      setImageBusy(null);
    }
  };

  const countryZones = zones.country;
  const currentOutside = form.timeZone !== '' && !countryZones.includes(form.timeZone) && !zones.all.includes(form.timeZone);
  const firstGroup = currentOutside ? [form.timeZone, ...countryZones] : countryZones;
  const otherZones = zones.all.filter((zone) => !countryZones.includes(zone));
  const scope = standardLabels.find((label) => label.standard === form.accountingStandard)?.scope[language] ?? '';

  return (
    <>
      <ValidatedForm validation={validation} onSubmit={submit} className="stack org-form">
        <div className="form">
          <FormField label={t(profile ? `setup.name.${profile}` : 'setup.name')} name="name" className="span-2">
            <input id={nameId} value={form.name} autoComplete="organization" onChange={(event) => update('name', event.target.value)} />
          </FormField>
          <FormField label={t('setup.legalForm')} name="legalForm">
            <input
              value={form.legalForm ?? ''}
              placeholder={t('org.legalFormPlaceholder')}
              onChange={(event) => update('legalForm', legalFormOf(event.target.value))}
            />
          </FormField>
          <FormField label={t('org.country')} name="countryCode">
            <CountrySelect value={form.countryCode} locale={language} onChange={(code) => void changeCountry(code)} />
          </FormField>
          <FormField label={t('setup.reportingCurrency')} name="reportingCurrency">
            <CurrencySelect
              value={form.reportingCurrency}
              locale={language}
              onChange={(code) => {
                update('reportingCurrency', code);
                markManual('currency');
              }}
            />
          </FormField>
          <FormField label={t('setup.standard')} name="accountingStandard">
            <select
              value={form.accountingStandard}
              onChange={(event) => {
                update('accountingStandard', event.target.value);
                markManual('accountingStandard');
              }}
            >
              {standardLabels.map((label) => (
                <option key={label.standard} value={label.standard}>
                  {label.name[language]}
                </option>
              ))}
            </select>
          </FormField>
          <FormField label={t('setup.fiscalStart')} name="fiscalYearStartMonth">
            <select value={form.fiscalYearStartMonth} onChange={(event) => update('fiscalYearStartMonth', Number(event.target.value))}>
              {MONTHS[language].map((month, index) => (
                <option key={month} value={index + 1}>
                  {month}
                </option>
              ))}
            </select>
          </FormField>
          <FormField label={t('setup.locale')} name="locale">
            <select
              value={form.locale}
              onChange={(event) => {
                const next = asLocale(event.target.value);
                update('locale', next);
                onLocaleChange?.(next);
              }}
            >
              <option value="fr">Français</option>
              <option value="en">English</option>
            </select>
          </FormField>
          <FormField label={t('setup.timeZone')} name="timeZone">
            <select
              value={form.timeZone}
              onChange={(event) => {
                update('timeZone', event.target.value);
                markManual('timeZone');
              }}
            >
              {firstGroup.length > 0 && (
                <optgroup label={t('org.timeZoneCountry')}>
                  {firstGroup.map((zone) => (
                    <option key={zone} value={zone}>
                      {zone}
                    </option>
                  ))}
                </optgroup>
              )}
              {otherZones.length > 0 && (
                <optgroup label={t('org.timeZoneAll')}>
                  {otherZones.map((zone) => (
                    <option key={zone} value={zone}>
                      {zone}
                    </option>
                  ))}
                </optgroup>
              )}
            </select>
          </FormField>
        </div>
        <p className="muted org-scope">
          {scope}
          {scope ? ' · ' : ''}
          {t('org.timeZoneHint')}
        </p>
        {notice && (
          <div className="callout" role="status">
            <Icon name="info" size={16} />
            <div>{countryNotice(language, ...notice)}</div>
          </div>
        )}

        <div>
          <h3>{t('org.documents')}</h3>
          <p className="muted">{t('org.documentsHint')}</p>
        </div>
        <div className="form">
          <FormField label={t('org.addressLine1')} name="addressLine1" className="span-2">
            <input value={form.addressLine1 ?? ''} autoComplete="street-address" onChange={(event) => update('addressLine1', optionalTextOf(event.target.value))} />
          </FormField>
          <FormField label={t('org.addressLine2')} name="addressLine2" className="span-2">
            <input value={form.addressLine2 ?? ''} autoComplete="address-line2" onChange={(event) => update('addressLine2', optionalTextOf(event.target.value))} />
          </FormField>
          <FormField label={t('org.phone')} name="phone">
            <input
              type="tel"
              value={form.phone ?? ''}
              placeholder="+229 01 97 00 00 00"
              autoComplete="tel"
              onChange={(event) => update('phone', optionalTextOf(event.target.value))}
            />
          </FormField>
          <FormField label={t('org.email')} name="email">
            <input type="email" value={form.email ?? ''} autoComplete="email" onChange={(event) => update('email', optionalTextOf(event.target.value))} />
          </FormField>
          <FormField label={t('org.registrationId')} name="registrationId">
            <input
              value={form.registrationId ?? ''}
              placeholder={t('org.registrationPlaceholder')}
              onChange={(event) => update('registrationId', optionalTextOf(event.target.value))}
            />
          </FormField>
          <FormField label={t('org.paperSize')} name="paperSize">
            <select
              value={form.paperSize}
              onChange={(event) => {
                update('paperSize', event.target.value);
                markManual('paperSize');
              }}
            >
              <option value="a4">A4 (210 × 297 mm)</option>
              <option value="letter">{t('org.letter')}</option>
            </select>
          </FormField>
        </div>

        {initial && (
          <div className="image-slots">
            {IMAGE_KINDS.map((kind) => {
              const slot = IMAGE_SLOTS[kind];
              const preview = previews[kind];
              return (
                <div key={kind} className="image-slot" data-kind={kind}>
                  <div className="logo-preview">
                    {preview ? <img src={`data:${preview.mime};base64,${preview.base64}`} alt={t(slot.title)} /> : <Icon name={slot.icon} size={26} />}
                  </div>
                  <div className="image-slot-body">
                    <strong>{t(slot.title)}</strong>
                    <p className="field-hint">{t(slot.hint)}</p>
                    <div className="row">
                      <button type="button" className="btn small" disabled={imageBusy !== null} onClick={() => void changeImage(kind, false)}>
                        {t(preview ? 'org.logoReplace' : 'org.logoChoose')}
                      </button>
                      {preview && (
                        <button type="button" className="btn small danger" disabled={imageBusy !== null} onClick={() => void changeImage(kind, true)}>
                          {t('org.logoRemove')}
                        </button>
                      )}
                    </div>
                  </div>
                </div>
              );
            })}
          </div>
        )}

        {error && <ErrorBanner error={error} locale={language} onClose={() => setError(null)} />}
        <div className="actions org-actions">
          <button type="submit" className="btn primary" disabled={saving}>
            <Icon name="check" size={16} />
            {t('common.save')}
          </button>
        </div>
      </ValidatedForm>
      <ConfirmModal request={confirm} onClose={() => setConfirm(null)} locale={language} />
    </>
  );
}
