import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { api, errorText } from '../lib/api';
import { formatDate, formatNumber, translate } from '../lib/i18n';
import type { Locale, SecurityStatus, UpdateSettings } from '../lib/types';
import type { FormDraft } from '../lib/wire/drafts';
import type { BackupFile } from '../lib/wire/restore';
import { useApp } from '../controls/context';
import { CurrencySelect } from '../controls/currency';
import { DateInput } from '../controls/DateInput';
import { classes } from '../controls/display';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import { useLoader } from '../controls/loader';
import { ErrorBanner, Notices, useNotices, type NoticesState } from '../controls/notices';
import { AuditPanel } from './AuditPanel';
import { BackupPanel } from './BackupPanel';
import { SecurityPanel } from '../security/SecurityPanel';
import { OrganizationForm } from './OrganizationForm';
import { ProfilePanel } from './profile';
import { UpdatesPanel } from './UpdatesPanel';

/** The tabs of the settings, in their order. */
export const SETTINGS_TABS = ['organization', 'profile', 'security', 'backup', 'fx', 'audit', 'about'] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

export const FX_SAME_CURRENCY = 'INVARIANT:FX_SAME_CURRENCY';
export const FX_RATE_NOT_POSITIVE = 'INVARIANT:MUST_BE_POSITIVE:rate';

/** The typed rate as a number (blanks removed, "," read as "."), or null when it is not above 0. */
export function parseFxRate(text: string): number | null {
  const cleaned = String(text ?? '').replace(/\s/gu, '').replace(',', '.');
  if (cleaned === '' || !/^\d*\.?\d*(?:[eE][+-]?\d+)?$/.test(cleaned)) return null;
  const value = Number(cleaned);
  return Number.isFinite(value) && value > 0 ? value : null;
}

/** The base currency the exchange-rate form starts on. */
export function initialFxBase(reportingCurrency: string): string {
  return reportingCurrency === 'EUR' ? 'USD' : 'EUR';
}

export function SettingsScreen() {
  const { locale, updates: startupUpdates, security: startupSecurity } = useApp();
  const [tab, setTab] = useState<SettingsTab>('organization');
  const [updates, setUpdates] = useState<UpdateSettings | null>(startupUpdates);
  const [security, setSecurity] = useState<SecurityStatus>(startupSecurity);
  const [lastBackup, setLastBackup] = useState<BackupFile | null>(null);
  const [drafts, setDrafts] = useState<FormDraft[] | null>(null);
  const notices = useNotices();
  const tabRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const t = (key: string) => translate(locale, key);

  // The drafts are listed again at each change of tab, so one saved elsewhere shows on return.
  const reloadDrafts = useCallback(async () => {
    try {
      setDrafts(await api.listFormDrafts());
    } catch (rejection) {
      notices.setError(errorText(rejection));
    }
  }, [notices.setError]);
  useEffect(() => {
    void reloadDrafts();
  }, [tab, reloadDrafts]);

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    let next = -1;
    if (event.key === 'ArrowRight') next = (index + 1) % SETTINGS_TABS.length;
    else if (event.key === 'ArrowLeft') next = (index - 1 + SETTINGS_TABS.length) % SETTINGS_TABS.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = SETTINGS_TABS.length - 1;
    if (next < 0) return;
    event.preventDefault();
    setTab(SETTINGS_TABS[next]!);
    tabRefs.current[next]?.focus();
  };

  return (
    <div className="stack settings">
      <div className="tabs" role="tablist">
        {SETTINGS_TABS.map((key, index) => (
          <button
            key={key}
            ref={(element) => {
              tabRefs.current[index] = element;
            }}
            type="button"
            role="tab"
            id={`settings-tab-${key}`}
            aria-selected={tab === key}
            aria-controls={`settings-panel-${key}`}
            tabIndex={tab === key ? 0 : -1}
            className={classes('tab', tab === key && 'active')}
            onClick={() => setTab(key)}
            onKeyDown={(event) => onTabKey(event, index)}
          >
            {t(`settings.tab.${key}`)}
          </button>
        ))}
      </div>
      <Notices notices={notices} locale={locale} />
      <div role="tabpanel" id={`settings-panel-${tab}`} aria-labelledby={`settings-tab-${tab}`} className="stack">
        {tab === 'organization' && <OrganizationPanel notices={notices} />}
        {tab === 'profile' && <ProfilePanel onSaved={(message) => notices.setMessage(message)} />}
        {tab === 'security' && (
          <SecurityPanel status={security} onStatus={setSecurity} setError={notices.setError} setMessage={notices.setMessage} />
        )}
        {tab === 'backup' && (
          <BackupPanel
            notices={notices}
            security={security}
            lastBackup={lastBackup}
            onBackup={setLastBackup}
            drafts={drafts}
            reloadDrafts={reloadDrafts}
          />
        )}
        {tab === 'fx' && <FxPanel notices={notices} />}
        {tab === 'audit' && <AuditPanel setError={notices.setError} setMessage={notices.setMessage} />}
        {tab === 'about' && updates && (
          <UpdatesPanel settings={updates} onSettings={setUpdates} setError={notices.setError} setMessage={notices.setMessage} />
        )}
        {tab === 'about' && <AboutPanel />}
      </div>
    </div>
  );
}

function OrganizationPanel({ notices }: { notices: NoticesState }) {
  const { organization, locale, reloadOrganization } = useApp();
  return (
    <section className="card">
      <div className="card-header">
        <h2>{translate(locale, 'settings.organizationTitle')}</h2>
      </div>
      <OrganizationForm
        initial={organization}
        profile={organization.usageProfile}
        onSaved={(saved) => {
          notices.setError(null);
          notices.setMessage(translate(saved.locale, 'settings.saved'));
          void reloadOrganization();
        }}
      />
      <p className="muted settings-note">{translate(locale, 'settings.standardNote')}</p>
    </section>
  );
}

function FxPanel({ notices }: { notices: NoticesState }) {
  const { organization, locale, today } = useApp();
  const language: Locale = locale;
  const t = (key: string, params?: { [name: string]: unknown }) => translate(language, key, params);
  const [base, setBase] = useState(() => initialFxBase(organization.reportingCurrency));
  const [quote, setQuote] = useState(organization.reportingCurrency);
  const [rateText, setRateText] = useState('');
  const [asOf, setAsOf] = useState(today);
  const [source, setSource] = useState('');
  const [saving, setSaving] = useState(false);
  const validation = useFormValidation('fx', { locale: language });
  const rates = useLoader(() => api.listFxRates(), []);
  const same = base === quote;

  const submit = async () => {
    if (same) {
      notices.setError(FX_SAME_CURRENCY);
      return;
    }
    const rate = parseFxRate(rateText);
    if (rate === null) {
      if (!validation.capture(FX_RATE_NOT_POSITIVE)) notices.setError(FX_RATE_NOT_POSITIVE);
      return;
    }
    setSaving(true);
    const saved = await notices.run(
      () => api.saveFxRate({ baseCurrency: base, quoteCurrency: quote, rate, asOf, source: source.trim() === '' ? null : source }),
      t('settings.saved'),
      validation,
    );
    setSaving(false);
    if (saved !== undefined) {
      setRateText('');
      void rates.reload();
    }
  };

  const list = rates.data ?? [];
  return (
    <section className="card">
      <div className="card-header">
        <h2>{t('fx.title')}</h2>
      </div>
      <p className="card-description">{t('fx.description', { currency: organization.reportingCurrency })}</p>
      <ValidatedForm validation={validation} onSubmit={() => void submit()} className="form fx-form">
        <FormField label={t('fx.base')} name="baseCurrency">
          <CurrencySelect value={base} locale={language} onChange={setBase} />
        </FormField>
        <FormField label={t('fx.quote')} name="quoteCurrency">
          <CurrencySelect value={quote} locale={language} onChange={setQuote} />
        </FormField>
        <FormField label={t('fx.rate')} name="rate">
          <input inputMode="decimal" placeholder="655,957" value={rateText} onChange={(event) => setRateText(event.target.value)} />
        </FormField>
        <FormField label={t('common.date')} name="asOf">
          <DateInput value={asOf} onValue={setAsOf} max={today} />
        </FormField>
        <FormField label={t('fx.source')} name="source">
          <input placeholder="BCEAO, BCE…" value={source} onChange={(event) => setSource(event.target.value)} />
        </FormField>
        <div className="row fx-actions">
          <button type="submit" className="btn primary" disabled={same || saving}>
            <Icon name="check" size={16} />
            {t('common.save')}
          </button>
          {same && (
            <span className="muted" role="status">
              {t('fx.sameCurrency')}
            </span>
          )}
        </div>
      </ValidatedForm>
      <div className="fx-list">
        {rates.error ? (
          <ErrorBanner error={rates.error} locale={language} />
        ) : list.length === 0 ? (
          <p className="muted">{rates.loading ? t('common.loading') : t('common.none')}</p>
        ) : (
          <div className="table-wrap">
            <table>
              <thead>
                <tr>
                  <th>{t('common.date')}</th>
                  <th>{t('fx.pair')}</th>
                  <th className="num">{t('fx.rate')}</th>
                  <th>{t('fx.source')}</th>
                </tr>
              </thead>
              <tbody>
                {list.map((row, index) => (
                  <tr key={row.id ?? `${row.baseCurrency}-${row.quoteCurrency}-${row.asOf}-${index}`}>
                    <td>{formatDate(language, row.asOf)}</td>
                    <td>
                      {row.baseCurrency} → {row.quoteCurrency}
                    </td>
                    <td className="num">{formatNumber(language, row.rate, 6)}</td>
                    <td className="muted">{row.source ?? ''}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>
    </section>
  );
}

function AboutPanel() {
  const { organization, locale, appVersion, geoDatasetVersion } = useApp();
  const t = (key: string) => translate(locale, key);
  return (
    <section className="card about">
      <div className="card-header">
        <h2>Quillmere</h2>
      </div>
      <div className="stack about-body">
        <p>{t('about.description')}</p>
        <p>
          {t('about.version')} {appVersion} · {organization.accountingStandard} · {organization.reportingCurrency}
        </p>
        <p>
          {t('about.geo')} : <span className="mono">{geoDatasetVersion}</span>
        </p>
        <p className="muted">{t('about.geoCredit')}</p>
        <p className="muted">{t('about.network')}</p>
      </div>
    </section>
  );
}
