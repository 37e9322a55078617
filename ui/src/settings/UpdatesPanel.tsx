import { useEffect, useId, useRef, useState } from 'react';
import { api, errorText } from '../lib/api';
import { translate } from '../lib/i18n';
import type { UpdateInfo, UpdateSettings } from '../lib/wire/updates';
import { useApp } from '../controls/context';
import { Icon } from '../controls/icons';
import { useFocusInside } from '../controls/focus';
import { formatInstant, type AuditLocale } from './auditFormat';

interface UpdatesPanelProps {
  settings: UpdateSettings;
  onSettings: (settings: UpdateSettings) => void;
  setError: (error: string | null) => void;
  setMessage: (message: string | null) => void;
}

/** What the last check of this panel found: nothing yet, nothing newer (null), or an update. */
type Outcome = { checked: false } | { checked: true; update: UpdateInfo | null };

/** The updates section of the "about" tab: the check, its outcome, the start-up check and the manifest address. */
export function UpdatesPanel({ settings, onSettings, setError, setMessage }: UpdatesPanelProps) {
  const { locale, appVersion, organization } = useApp();
  const language: AuditLocale = locale === 'en' ? 'en' : 'fr';
  const t = (key: string, params?: { [name: string]: unknown }) => translate(language, key, params as never);
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [outcome, setOutcome] = useState<Outcome>({ checked: false });
  const [confirming, setConfirming] = useState(false);
  const [endpoint, setEndpoint] = useState(settings.endpoint);
  const [advanced, setAdvanced] = useState(false);
  const [saving, setSaving] = useState(false);
  const endpointId = useId();
  const installButton = useRef<HTMLButtonElement | null>(null);

  const check = async () => {
    setError(null);
    setMessage(null);
    setChecking(true);
    try {
      const update = await api.checkForUpdates('manual');
      setOutcome({ checked: true, update: update ?? null });
      onSettings(await api.updateSettings());
      if (!update) setMessage(t('updates.upToDateMessage', { version: appVersion }));
    } catch (rejection) {
      setError(errorText(rejection));
      // A failed check is recorded too: show its time.
      await api.updateSettings().then(onSettings, () => undefined);
    } finally {
      setChecking(false);
    }
  };

  const setAutoCheck = async (autoCheck: boolean) => {
    setError(null);
    try {
      onSettings(await api.setUpdateSettings(autoCheck, settings.endpoint));
    } catch (rejection) {
      setError(errorText(rejection));
    }
  };

  const saveEndpoint = async () => {
    setError(null);
    setMessage(null);
    setSaving(true);
    try {
      const saved = await api.setUpdateSettings(settings.autoCheck, endpoint);
      onSettings(saved);
      setEndpoint(saved.endpoint);
      setMessage(t('updates.endpointSaved'));
    } catch (rejection) {
      // The refused text stays in the field so it can be corrected.
      setError(errorText(rejection));
    } finally {
      setSaving(false);
    }
  };

  const install = async () => {
    setError(null);
    setInstalling(true);
    try {
      await api.installUpdate();
      // On success the application restarts; nothing further happens here.
    } catch (rejection) {
      setError(errorText(rejection));
      setInstalling(false);
      setConfirming(false);
      installButton.current?.focus();
    }
  };

  const update = outcome.checked ? outcome.update : null;
  return (
    <section className="card updates-panel" aria-labelledby={`${endpointId}-title`}>
      <div className="card-header">
        <h2 id={`${endpointId}-title`}>{t('updates.title')}</h2>
      </div>
      <p className="card-description">{t('updates.description')}</p>
      <div className="stack updates-body">
        <div className="row updates-check">
          <button type="button" className="btn primary" disabled={checking || installing} onClick={() => void check()}>
            <Icon name="restore" size={16} />
            {checking ? t('updates.checking') : t('updates.check')}
          </button>
          <span className="muted updates-version">
            {t('updates.installed')} : <strong>{appVersion}</strong>
            {settings.lastCheckedAt && (
              <>
                {' · '}
                {t('updates.lastCheck', { when: formatInstant(settings.lastCheckedAt, language, organization.timeZone || null) })}
              </>
            )}
          </span>
        </div>
        {update && (
          <div className="banner info updates-offer" role="status">
            <Icon name="download" size={18} />
            <div className="banner-body">
              <strong>{t('updates.available', { version: update.version })}</strong>
              {update.pubDate && <> · {update.pubDate.slice(0, 10)}</>}
              {update.notes && <div className="updates-notes">{update.notes}</div>}
              <span className="banner-detail">{update.downloadUrl}</span>
            </div>
            <button ref={installButton} type="button" className="btn small primary" disabled={installing} onClick={() => setConfirming(true)}>
              {t('updates.install')}
            </button>
          </div>
        )}
        {outcome.checked && outcome.update === null && (
          <div>
            <span className="badge ok updates-current" role="status">
              <Icon name="check" size={14} />
              {t('updates.upToDate')}
            </span>
          </div>
        )}
        <div className="field check">
          <label>
            <input type="checkbox" checked={settings.autoCheck} onChange={(event) => void setAutoCheck(event.target.checked)} />
            {t('updates.autoCheck')}
          </label>
        </div>
        <p className="muted updates-note">{t('updates.note')}</p>
        <div>
          <button type="button" className="btn small ghost" aria-expanded={advanced} aria-controls={`${endpointId}-advanced`} onClick={() => setAdvanced(!advanced)}>
            {advanced ? t('updates.hideAdvanced') : t('updates.advanced')}
          </button>
        </div>
        {advanced && (
          <form
            id={`${endpointId}-advanced`}
            className="row updates-advanced"
            onSubmit={(event) => {
              event.preventDefault();
              void saveEndpoint();
            }}
          >
            <div className="field updates-endpoint">
              <label htmlFor={endpointId}>{t('updates.endpoint')}</label>
              <input id={endpointId} type="text" inputMode="url" spellCheck={false} autoComplete="off" value={endpoint} onChange={(event) => setEndpoint(event.target.value)} />
            </div>
            <button type="submit" className="btn" disabled={saving}>
              {t('updates.save')}
            </button>
            <button type="button" className="btn ghost" onClick={() => setEndpoint(settings.defaultEndpoint)}>
              {t('updates.default')}
            </button>
          </form>
        )}
      </div>
      {confirming && update && (
        <InstallDialog
          version={update.version}
          installing={installing}
          language={language}
          onClose={() => {
            setConfirming(false);
            installButton.current?.focus();
          }}
          onInstall={() => void install()}
        />
      )}
    </section>
  );
}

function InstallDialog({ version, installing, language, onClose, onInstall }: {
  version: string;
  installing: boolean;
  language: AuditLocale;
  onClose: () => void;
  onInstall: () => void;
}) {
  const t = (key: string, params?: { [name: string]: unknown }) => translate(language, key, params as never);
  const headingId = useId();
  const focusInside = useFocusInside<HTMLDivElement>();
  const state = useRef({ installing, onClose });
  state.current = { installing, onClose };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !state.current.installing) state.current.onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="modal-overlay">
      <div className="modal" role="dialog" aria-modal="true" aria-labelledby={headingId} ref={focusInside}>
        <div className="modal-head">
          <span className="modal-icon">
            <Icon name="download" size={20} />
          </span>
          <h2 id={headingId}>{t('updates.installTitle', { version })}</h2>
        </div>
        <div className="stack modal-body">
          <p>{t('updates.installBody')}</p>
        </div>
        <div className="modal-footer">
          <button type="button" className="btn" disabled={installing} onClick={onClose}>
            {t('updates.later')}
          </button>
          <button type="button" className="btn primary" autoFocus disabled={installing} onClick={onInstall}>
            {installing ? t('updates.installing') : t('updates.installAndRelaunch')}
          </button>
        </div>
      </div>
    </div>
  );
}
