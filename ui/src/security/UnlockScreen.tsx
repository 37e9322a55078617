import { useId, useState, type FormEvent } from 'react';
import { api, errorText } from '../lib/api';
import { translate } from '../lib/i18n';
import { storedLocale } from '../lib/locale';
import type { SecurityStatus } from '../lib/types';
import { Icon } from '../controls/icons';
import { AlertBox } from './AlertBox';
import { PasswordField } from './fields';

/** The local refusal of a new password shorter than the minimum. */
export const PASSWORD_TOO_SHORT = 'INVARIANT:PASSWORD_TOO_SHORT';

type Mode = 'password' | 'recovery';

/**
 * Shown instead of the application while the database is encrypted and locked: the password, or
 * the recovery key with a new password. Secrets stay in this component's state only.
 */
export function UnlockScreen({ security, onUnlocked }: { security: SecurityStatus; onUnlocked: () => void }) {
  const [language] = useState(storedLocale);
  const t = (key: string) => translate(language, key);
  const [mode, setMode] = useState<Mode>('password');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const codeId = useId();

  const switchTo = (next: Mode) => {
    setMode(next);
    setError(null);
  };

  const unlock = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    if (password === '') return;
    setBusy(true);
    try {
      await api.unlockDatabase(password);
      setPassword('');
      onUnlocked();
    } catch (rejection) {
      setError(errorText(rejection));
    } finally {
      setBusy(false);
    }
  };

  const recover = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    if (newPassword.length < security.minPasswordChars) {
      setError(PASSWORD_TOO_SHORT);
      return;
    }
    if (newPassword !== confirmation) {
      setError(t('security.mismatch'));
      return;
    }
    setBusy(true);
    try {
      await api.recoverDatabase(code, newPassword);
      setCode('');
      setNewPassword('');
      setConfirmation('');
      onUnlocked();
    } catch (rejection) {
      setError(errorText(rejection));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="center-screen" lang={language}>
      <section className="card lock-card" aria-labelledby="lock-title">
        <div className="lock-head">
          <img src="/app-icon.png" width={56} height={56} alt="" />
          <div>
            <h1 id="lock-title">Quillmere</h1>
            <p className="muted lock-subtitle">{t('unlock.subtitle')}</p>
          </div>
        </div>
        {mode === 'password' ? (
          <form className="stack unlock-form" onSubmit={(event) => void unlock(event)}>
            <PasswordField label={t('unlock.password')} value={password} onChange={setPassword} autoFocus autoComplete="current-password" />
            {error !== null && <AlertBox error={error} locale={language} />}
            <div className="row lock-actions">
              <button type="button" className="btn link" onClick={() => switchTo('recovery')}>
                {t('unlock.forgot')}
              </button>
              <button type="submit" className="btn primary" disabled={busy || password === ''}>
                <Icon name="lock" size={16} />
                {busy ? t('unlock.opening') : t('unlock.submit')}
              </button>
            </div>
          </form>
        ) : (
          <form className="stack unlock-form" onSubmit={(event) => void recover(event)}>
            <p>{t('unlock.recoveryIntro')}</p>
            <div className="field">
              <label htmlFor={codeId}>{t('unlock.recoveryCode')}</label>
              <input
                id={codeId}
                className="mono"
                autoFocus
                autoComplete="off"
                spellCheck={false}
                placeholder="XXXXX-XXXXX-XXXXX-XXXXX-XXXXX-XXXXX-XXXXX-XXXXX"
                value={code}
                onChange={(event) => setCode(event.target.value)}
              />
            </div>
            <PasswordField label={t('unlock.newPassword')} value={newPassword} onChange={setNewPassword} autoComplete="new-password" />
            <PasswordField label={t('unlock.confirm')} value={confirmation} onChange={setConfirmation} autoComplete="new-password" />
            {error !== null && <AlertBox error={error} locale={language} />}
            <div className="row lock-actions">
              <button type="button" className="btn" onClick={() => switchTo('password')}>
                <Icon name="chevron-left" size={16} />
                {t('unlock.back')}
              </button>
              <button type="submit" className="btn primary" disabled={busy || code === '' || newPassword === ''}>
                <Icon name="key" size={16} />
                {t('unlock.recover')}
              </button>
            </div>
          </form>
        )}
        <p className="muted small lock-footer">{t('unlock.footer')}</p>
      </section>
    </div>
  );
}
