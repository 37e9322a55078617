import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { basisPointsToPercent, percentToBasisPoints } from '../../vodedud-core/formValues';
import { api, errorText } from '../lib/api';
import { translate } from '../lib/i18n';
import type { Locale } from '../lib/types';
import { useApp } from '../controls/context';
import { classes } from '../controls/display';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import { FormError } from '../controls/notices';
import { useFocusInside } from '../controls/focus';

export const USAGE_PROFILES = ['owner', 'owner_company', 'manager'] as const;
export type UsageProfile = (typeof USAGE_PROFILES)[number];

const PROFILE_ICONS: { [profile in UsageProfile]: string } = { owner: 'home', owner_company: 'building', manager: 'users' };

/** The highest management VAT rate, in basis points (100 %). */
export const MAX_VAT_BASIS_POINTS = 10_000;
export const VAT_OUT_OF_RANGE = 'INVARIANT:OUT_OF_RANGE:managementVatBasisPoints';

export function asProfile(value: unknown): UsageProfile {
  return USAGE_PROFILES.includes(value as UsageProfile) ? (value as UsageProfile) : 'owner';
}

export interface ProfileCardsProps {
  value: string;
  onChange: (profile: UsageProfile) => void;
  locale: Locale;
  labelledBy?: string;
  autoFocus?: boolean;
}

/** The three usage profiles as a radio group of cards; the arrow keys move the choice and the focus. */
export function ProfileCards({ value, onChange, locale, labelledBy, autoFocus = false }: ProfileCardsProps) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const selected = asProfile(value);

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    let step = 0;
    if (event.key === 'ArrowRight' || event.key === 'ArrowDown') step = 1;
    else if (event.key === 'ArrowLeft' || event.key === 'ArrowUp') step = -1;
    if (step === 0) return;
    event.preventDefault();
    const next = (index + step + USAGE_PROFILES.length) % USAGE_PROFILES.length;
    onChange(USAGE_PROFILES[next]!);
    refs.current[next]?.focus();
  };

  return (
    <div className="choice-cards profiles" role="radiogroup" aria-labelledby={labelledBy}>
      {USAGE_PROFILES.map((profile, index) => {
        const active = profile === selected;
        return (
          <button
            key={profile}
            ref={(element) => {
              refs.current[index] = element;
            }}
            type="button"
            role="radio"
            aria-checked={active}
            tabIndex={active ? 0 : -1}
            className={classes('choice-card', active && 'active')}
            autoFocus={autoFocus && active}
            onClick={() => onChange(profile)}
            onKeyDown={(event) => onKeyDown(event, index)}
          >
            <span className="choice-icon">
              <Icon name={PROFILE_ICONS[profile]} size={22} />
            </span>
            <span className="choice-text">
              <strong>{translate(locale, `profile.${profile}.title`)}</strong>
              <span className="muted">{translate(locale, `profile.${profile}.body`)}</span>
            </span>
          </button>
        );
      })}
    </div>
  );
}

export interface ProfileQuestionProps {
  onLater: () => void;
  onAnswered: (profile: string) => void;
}

/** The usage-profile question over the main frame, for a database whose profile was never confirmed. */
export function ProfileQuestion({ onLater, onAnswered }: ProfileQuestionProps) {
  const { organization, locale } = useApp();
  const focusInside = useFocusInside<HTMLDivElement>();
  const [selected, setSelected] = useState<UsageProfile>(asProfile(organization.usageProfile));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const busyRef = useRef(false);
  busyRef.current = busy;
  const laterRef = useRef(onLater);
  laterRef.current = onLater;
  const t = (key: string) => translate(locale, key);

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape' && !busyRef.current) laterRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      await api.setUsageProfile({ usageProfile: selected });
      setBusy(false);
      onAnswered(selected);
    } catch (rejection) {
      setError(errorText(rejection));
      setBusy(false);
    }
  };

  return (
    <div className="modal-overlay" role="presentation">
      <div className="modal wide profile-question" role="dialog" ref={focusInside} aria-modal="true" aria-labelledby="profile-question">
        <div className="modal-head">
          <span className="modal-icon">
            <Icon name="users" size={20} />
          </span>
          <h2 id="profile-question">{t('profile.question')}</h2>
        </div>
        <div className="stack modal-body">
          <p className="muted">{t('profile.questionIntro')}</p>
          <div className="callout">
            <Icon name="info" size={16} />
            <div>{t('profile.existingNote')}</div>
          </div>
          <ProfileCards value={selected} onChange={setSelected} locale={locale} labelledBy="profile-question" autoFocus />
          <FormError error={error} locale={locale} />
        </div>
        <div className="modal-footer">
          <button type="button" className="btn" disabled={busy} onClick={() => onLater()}>
            {t('profile.later')}
          </button>
          <button type="button" className="btn primary" disabled={busy} onClick={() => void confirm()}>
            <Icon name="check" size={16} />
            {t('profile.confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}

/** Whether the profile tab's confirm button is enabled: another profile, or another manager rate. */
export function profileChangePending(stored: string, storedRate: number, selected: string, rateText: string): boolean {
  if (selected !== stored) return true;
  return selected === 'manager' && percentToBasisPoints(rateText) !== storedRate;
}

/** The profile tab of the settings. */
export function ProfilePanel({ onSaved }: { onSaved: (message: string) => void }) {
  const { organization, locale, reloadOrganization, navigate } = useApp();
  const stored = asProfile(organization.usageProfile);
  const storedRate = organization.managementVatBasisPoints ?? 0;
  const [selected, setSelected] = useState<UsageProfile>(stored);
  const [rateText, setRateText] = useState(() => basisPointsToPercent(storedRate));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [switchedToManager, setSwitchedToManager] = useState(false);
  const validation = useFormValidation('profile', { locale });
  const rateId = useId();
  const t = (key: string, params?: { [name: string]: unknown }) => translate(locale, key, params);

  const pending = profileChangePending(stored, storedRate, selected, rateText);

  const submit = async () => {
    setError(null);
    validation.reset();
    let rate: number | null = null;
    if (selected === 'manager') {
      rate = percentToBasisPoints(rateText);
      if (!Number.isFinite(rate) || rate < 0 || rate > MAX_VAT_BASIS_POINTS) {
        if (!validation.capture(VAT_OUT_OF_RANGE)) setError(VAT_OUT_OF_RANGE);
        return;
      }
    }
    setBusy(true);
    try {
      await api.setUsageProfile({ usageProfile: selected, managementVatBasisPoints: rate });
      if (selected === 'manager' && stored !== 'manager') setSwitchedToManager(true);
      await reloadOrganization();
      onSaved(t('profile.saved'));
    } catch (rejection) {
      const text = errorText(rejection);
      if (!validation.capture(text)) setError(text);
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="card">
      <div className="card-header">
        <h2>{t('settings.tab.profile')}</h2>
      </div>
      <p className="card-description">{t('profile.settingsIntro')}</p>
      <ValidatedForm validation={validation} onSubmit={() => void submit()} className="stack" legend={false}>
        <p className="muted" id="profile-settings-label">
          {t('profile.current', { profile: t(`profile.${stored}.title`) })}
        </p>
        <ProfileCards value={selected} onChange={setSelected} locale={locale} labelledBy="profile-settings-label" />
        {selected === 'manager' && (
          <div className="form">
            <FormField label={t('profile.vat')} name="managementVatBasisPoints" hint={t('profile.vatHint')} className="narrow">
              <input id={rateId} inputMode="decimal" placeholder="0" value={rateText} onChange={(event) => setRateText(event.target.value)} />
            </FormField>
          </div>
        )}
        {stored === 'manager' && selected !== 'manager' && (
          <div className="callout warn">
            <Icon name="alert" size={16} />
            <div>{t('profile.toOwnerRule')}</div>
          </div>
        )}
        {switchedToManager && organization.usageProfile === 'manager' && (
          <div className="callout" role="status">
            <Icon name="check" size={16} />
            <div>{t('profile.toManagerNext')}</div>
            <button type="button" className="btn small" onClick={() => navigate('owners')}>
              {t('profile.openOwners')}
            </button>
          </div>
        )}
        <FormError error={error} locale={locale} />
        <div className="actions org-actions">
          <button type="submit" className="btn primary" disabled={!pending || busy}>
            <Icon name="check" size={16} />
            {t('profile.confirm')}
          </button>
        </div>
      </ValidatedForm>
    </section>
  );
}
