import { useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { api, errorText } from '../lib/api';
import { whileFileReplaced } from '../lib/fileChange';
import { describeError } from '../lib/errors';
import { translate } from '../lib/i18n';
import type { SecurityStatus } from '../lib/types';
import type { BackupFile } from '../lib/wire/restore';
import type { EncryptionEnabled } from '../lib/wire/security';
import { useApp } from '../controls/context';
import { askSavePath } from '../controls/dialogs';
import { classes } from '../controls/display';
import { Icon, type IconName } from '../controls/icons';
import { PASSWORD_TOO_SHORT } from './UnlockScreen';
import { useFocusInside } from '../controls/focus';
import { useIdleLockHold } from '../controls/idleLock';
import { BannerClose, FormError } from '../controls/notices';
import { controlText } from '../controls/texts';
import { CheckBox, PasswordField } from './fields';

/** The idle delays offered, in minutes (0: manual lock only). */
export const AUTO_LOCK_CHOICES = [0, 5, 15, 30, 60] as const;

export type SecurityDialog = 'enable' | 'recovery' | 'change' | 'rotate' | 'disable';

export interface SecurityPanelProps {
  status: SecurityStatus;
  onStatus: (status: SecurityStatus) => void;
  setError: (error: string | null) => void;
  setMessage: (message: string | null) => void;
}

/** The local rules of a new password: lengths in UTF-16 units, the core decides in the end. */
export function newPasswordState(password: string, confirmation: string, minimum: number) {
  const tooShort = password !== '' && password.length < minimum;
  const valid = password.length >= minimum && password === confirmation;
  const differs = password !== '' && confirmation !== '' && password !== confirmation;
  return { tooShort, valid, differs };
}

/** The encryption card of the settings: status, lock, password, recovery key, idle delay, plaintext copy. */
export function SecurityPanel({ status, onStatus, setError, setMessage }: SecurityPanelProps) {
  const { locale, refresh } = useApp();
  const t = (key: string) => translate(locale, key);
  const [dialog, setDialog] = useState<SecurityDialog | null>(null);
  const [newPassword, setNewPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [currentPassword, setCurrentPassword] = useState('');
  const [lossAcknowledged, setLossAcknowledged] = useState(false);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<EncryptionEnabled | null>(null);
  const [keyStored, setKeyStored] = useState(false);
  const [sheetPath, setSheetPath] = useState<string | null>(null);
  // Asked once before "Done" when the sheet was not saved: the key is never shown again.
  const [unsavedWarned, setUnsavedWarned] = useState(false);
  // The error of the open dialog, shown inside it rather than behind the modal.
  const [dialogError, setDialogError] = useState<string | null>(null);
  // The encrypted copy kept by turning encryption off: its path stays until dismissed.
  const [keptBackup, setKeptBackup] = useState<string | null>(null);
  const busyRef = useRef(false);
  const saveSheetRef = useRef<HTMLButtonElement | null>(null);
  const recoveryFocused = useRef(false);
  const dialogRef = useRef(dialog);
  dialogRef.current = dialog;

  const fresh = newPasswordState(newPassword, confirmation, status.minPasswordChars);

  const closeDialog = () => {
    setDialog(null);
    setNewPassword('');
    setConfirmation('');
    setCurrentPassword('');
    setLossAcknowledged(false);
    setKeyStored(false);
    setSheetPath(null);
    setResult(null);
    setUnsavedWarned(false);
    setDialogError(null);
  };
  const closeRef = useRef(closeDialog);
  closeRef.current = closeDialog;

  // The recovery key is shown once: the idle lock waits while it is on screen.
  useIdleLockHold(dialog === 'recovery');

  // The recovery dialog opens while its action finishes: its first button takes the focus once usable.
  useEffect(() => {
    if (dialog !== 'recovery') {
      recoveryFocused.current = false;
      return;
    }
    if (busy || recoveryFocused.current) return;
    recoveryFocused.current = true;
    saveSheetRef.current?.focus();
  }, [dialog, busy]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      const open = dialogRef.current;
      if (open === null || open === 'recovery' || busyRef.current) return;
      closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  async function run<T>(command: () => Promise<T>, followUp: (answer: T) => void | Promise<void>) {
    if (busyRef.current) return;
    setError(null);
    setMessage(null);
    setDialogError(null);
    busyRef.current = true;
    setBusy(true);
    try {
      const answer = await command();
      await followUp(answer);
    } catch (rejection) {
      if (dialogRef.current !== null) setDialogError(errorText(rejection));
      else setError(errorText(rejection));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }

  const lockNow = () => run(() => api.lockDatabase(), () => refresh());

  const chooseDelay = (minutes: number) =>
    run(() => api.setAutoLock(minutes), async (answer) => {
      onStatus(answer);
      await refresh();
    });

  // Every plain copy of the encrypted book still in its folders, the safety copy among them.
  const plainCopies =
    status.plaintextCopies && status.plaintextCopies.length > 0
      ? status.plaintextCopies
      : status.plaintextBackupPath
        ? [status.plaintextBackupPath]
        : [];

  const deletePlaintext = () =>
    run(() => api.deletePlaintextBackup(), (answer) => {
      onStatus(answer);
      setMessage(t(plainCopies.length > 1 ? 'security.plaintextCopiesDeleted' : 'security.plaintextDeleted'));
    });

  const enable = () =>
    run(() => whileFileReplaced(() => api.enableEncryption(newPassword, lossAcknowledged)), async (answer) => {
      setResult(answer);
      onStatus(answer.status);
      setDialog('recovery');
      setNewPassword('');
      setConfirmation('');
      await refresh();
    });

  const change = () =>
    run(() => api.changeDatabasePassword(currentPassword, newPassword), (answer) => {
      onStatus(answer);
      closeDialog();
      setMessage(`${t('security.passwordChanged')} ${t('security.oldBackupsPassword')}`);
    });

  const rotate = () =>
    run(() => api.rotateRecoveryCode(currentPassword), (code) => {
      setResult({ recoveryCode: code, backupPath: '', backupSha256: '', status });
      setDialog('recovery');
      setCurrentPassword('');
    });

  const disable = () =>
    run(() => whileFileReplaced(() => api.disableEncryption(currentPassword)), async (kept: BackupFile) => {
      const next = await api.securityStatus();
      onStatus(next);
      closeDialog();
      setKeptBackup(kept.path);
      await refresh();
    });

  const shownCode = result?.recoveryCode ?? '';

  // The user has noted the key: the core forgets the one held before (or the key's "not yet shown"
  // mark); until then, an interruption is reported and a new key asked for.
  const confirmShown = () => {
    const noted = shownCode;
    closeDialog();
    api.confirmRecoveryCode(noted).then(onStatus, (rejection) => setError(errorText(rejection)));
  };

  const saveSheet = async () => {
    if (busyRef.current) return;
    setDialogError(null);
    let target: string | null;
    try {
      target = await askSavePath(t('security.sheetName'), 'PDF', 'pdf');
    } catch (rejection) {
      setDialogError(errorText(rejection));
      return;
    }
    if (target === null) return;
    const path = target;
    await run(() => api.writeRecoverySheet(path, shownCode), () => setSheetPath(path));
  };

  const open = (which: SecurityDialog) => {
    setError(null);
    setMessage(null);
    setDialogError(null);
    setKeptBackup(null);
    setDialog(which);
  };

  const finishRecovery = () => {
    if (!keyStored || busy) return;
    if (sheetPath === null && !unsavedWarned) {
      setUnsavedWarned(true);
      return;
    }
    confirmShown();
  };

  const autoLockValue = (AUTO_LOCK_CHOICES as readonly number[]).includes(status.autoLockMinutes) ? String(status.autoLockMinutes) : '';

  return (
    <section className="card security-panel">
      <div className="card-header">
        <h2>{t('security.title')}</h2>
        {status.encrypted ? (
          <span className="badge ok security-pill">
            <Icon name="shield" size={14} />
            {t('security.pillEncrypted')}
          </span>
        ) : (
          <span className="badge warn security-pill">
            <Icon name="alert" size={14} />
            {t('security.pillPlain')}
          </span>
        )}
      </div>
      <p className="card-description">{t('security.description')}</p>
      {keptBackup !== null && (
        <div className="banner success kept-backup-banner" role="status">
          <Icon name="check-circle" size={18} />
          <div className="banner-body">
            <p>{t('security.disabled')}</p>
            <p className="mono">{keptBackup}</p>
          </div>
          <BannerClose label={controlText(locale, 'close')} onClick={() => setKeptBackup(null)} />
        </div>
      )}
      {status.encrypted ? (
        <div className="stack">
          <div className="row">
            <button type="button" className="btn" disabled={busy} onClick={() => void lockNow()}>
              <Icon name="lock" size={16} />
              {t('security.lockButton')}
            </button>
            <button type="button" className="btn" disabled={busy} onClick={() => open('change')}>
              <Icon name="key" size={16} />
              {t('security.changeButton')}
            </button>
            <button type="button" className="btn" disabled={busy} onClick={() => open('rotate')}>
              {t('security.rotateButton')}
            </button>
            <button type="button" className="btn danger" disabled={busy} onClick={() => open('disable')}>
              {t('security.disableButton')}
            </button>
          </div>
          <AutoLockField value={autoLockValue} disabled={busy} label={t('security.autoLock')} hint={t('security.autoLockHint')} onChoose={(minutes) => void chooseDelay(minutes)}>
            {AUTO_LOCK_CHOICES.map((minutes) => (
              <option key={minutes} value={String(minutes)}>
                {minutes === 0 ? t('security.autoLockNever') : `${minutes} min`}
              </option>
            ))}
          </AutoLockField>
          {status.recoveryCodeUnconfirmed && (
            <div className="banner warn recovery-unconfirmed-banner" role="alert">
              <Icon name="alert" size={18} />
              <div className="banner-body">
                <p>{t('security.unconfirmedLead')}</p>
                <p>{t('security.unconfirmedAdvice')}</p>
              </div>
              <button type="button" className="btn small" disabled={busy} onClick={() => open('rotate')}>
                <Icon name="key" size={14} />
                {t('security.unconfirmedButton')}
              </button>
            </div>
          )}
          {status.previousRecoveryCodeOpens && (
            <div className="banner warn previous-code-banner" role="status">
              <Icon name="key" size={18} />
              <div className="banner-body">
                <p>{t('security.previousCodeOpens')}</p>
              </div>
            </div>
          )}
          {plainCopies.length > 0 && (
            <div className="banner warn plaintext-banner">
              <Icon name="alert" size={18} />
              <div className="banner-body">
                <p>{t(plainCopies.length > 1 ? 'security.plaintextCopiesLead' : 'security.plaintextLead')}</p>
                {plainCopies.map((path) => (
                  <p key={path} className="mono">
                    {path}
                  </p>
                ))}
                <p>{t(plainCopies.length > 1 ? 'security.plaintextCopiesAdvice' : 'security.plaintextAdvice')}</p>
              </div>
              <button type="button" className="btn small danger" disabled={busy} onClick={() => void deletePlaintext()}>
                <Icon name="trash" size={14} />
                {t('security.plaintextDelete')}
              </button>
            </div>
          )}
        </div>
      ) : (
        <div className="stack">
          <p>{t('security.plainIntro')}</p>
          <div className="banner warn">
            <Icon name="alert" size={18} />
            <div className="banner-body">
              <strong>{t('security.lostWarning')}</strong> {t('security.lostDetail')}
            </div>
          </div>
          <div className="row">
            <button type="button" className="btn primary" disabled={busy} onClick={() => open('enable')}>
              <Icon name="lock" size={16} />
              {t('security.enableButton')}
            </button>
          </div>
        </div>
      )}
      <p className="muted small security-note">{t('security.backupsNote')}</p>

      {dialog === 'enable' && (
        <Dialog
          icon="alert"
          tone="warn"
          title={t('security.enableTitle')}
          onOutside={() => !busy && closeDialog()}
          onSubmit={() => {
            if (fresh.valid && lossAcknowledged) void enable();
          }}
          footer={
            <>
              <button type="button" className="btn" disabled={busy} onClick={closeDialog}>
                {t('common.cancel')}
              </button>
              <button type="submit" className="btn primary" disabled={busy || !fresh.valid || !lossAcknowledged}>
                {busy ? t('security.enableBusy') : t('security.enableSubmit')}
              </button>
            </>
          }
        >
          <p>{t('security.enableText')}</p>
          <PasswordField label={t('security.passwordField')} value={newPassword} onChange={setNewPassword} autoFocus autoComplete="new-password" />
          <PasswordField label={t('security.confirmField')} value={confirmation} onChange={setConfirmation} autoComplete="new-password" />
          {fresh.tooShort && <p className="field-error" role="status">{describeError(PASSWORD_TOO_SHORT, locale).message}</p>}
          {fresh.differs && <p className="field-error" role="status">{t('security.mismatch')}</p>}
          <ul className="checklist">
            {['security.enableStep1', 'security.enableStep2', 'security.enableStep3'].map((key) => (
              <li key={key}>
                <Icon name="check" size={16} />
                <span>{t(key)}</span>
              </li>
            ))}
          </ul>
          <CheckBox label={t('security.enableAcknowledge')} checked={lossAcknowledged} disabled={busy} onChange={setLossAcknowledged} />
          <FormError error={dialogError} locale={locale} />
        </Dialog>
      )}

      {dialog === 'recovery' && (
        <Dialog
          icon="key"
          tone="info"
          title={t('security.recoveryTitle')}
          onOutside={() => undefined}
          onSubmit={finishRecovery}
          footer={
            <button type="submit" className="btn primary" disabled={!keyStored || busy}>
              {unsavedWarned && sheetPath === null ? t('security.doneAnyway') : t('security.done')}
            </button>
          }
        >
          <p>{t('security.recoveryText')}</p>
          <code className="recovery-code" aria-label={t('security.recoveryCodeLabel')} role="textbox" aria-readonly="true">
            {shownCode.split('-').map((group, index) => (
              <span key={index}>
                {index > 0 && '-'}
                {group}
              </span>
            ))}
          </code>
          {result && result.backupPath !== '' && (
            <p>
              {t('security.recoveryBackup')} <span className="mono">{result.backupPath}</span>
            </p>
          )}
          <div className="row">
            <button type="button" className="btn" ref={saveSheetRef} disabled={busy} onClick={() => void saveSheet()}>
              <Icon name="download" size={16} />
              {t('security.saveSheet')}
            </button>
            {sheetPath !== null && (
              <span className="badge ok" title={sheetPath}>
                <Icon name="check" size={14} />
                {t('security.sheetSaved')}
              </span>
            )}
          </div>
          <CheckBox label={t('security.recoveryAcknowledge')} checked={keyStored} disabled={false} onChange={setKeyStored} />
          {unsavedWarned && sheetPath === null && (
            <div className="callout warn unsaved-sheet" role="alert">
              <Icon name="alert" size={16} />
              <div>{t('security.unsavedWarning')}</div>
            </div>
          )}
          <FormError error={dialogError} locale={locale} />
        </Dialog>
      )}

      {(dialog === 'change' || dialog === 'rotate' || dialog === 'disable') && (
        <Dialog
          icon={dialog === 'disable' ? 'alert' : 'key'}
          tone={dialog === 'disable' ? 'danger' : 'info'}
          title={t(`security.${dialog}Title`)}
          onOutside={() => !busy && closeDialog()}
          onSubmit={() => {
            if (busy || currentPassword === '') return;
            if (dialog === 'change') {
              if (fresh.valid) void change();
            } else if (dialog === 'rotate') void rotate();
            else void disable();
          }}
          footer={
            <>
              <button type="button" className="btn" disabled={busy} onClick={closeDialog}>
                {t('common.cancel')}
              </button>
              <button
                type="submit"
                className={dialog === 'disable' ? 'btn danger-solid' : 'btn primary'}
                disabled={busy || currentPassword === '' || (dialog === 'change' && !fresh.valid)}
              >
                {busy ? '…' : t(`security.${dialog}Submit`)}
              </button>
            </>
          }
        >
          <p>{t(`security.${dialog}Text`)}</p>
          {dialog !== 'disable' && (
            <div className="callout warn">
              <Icon name="alert" size={16} />
              <div>
                <strong>{t('security.oldBackupsTitle')}</strong> — {t(dialog === 'change' ? 'security.oldBackupsPassword' : 'security.oldBackupsRecovery')}
              </div>
            </div>
          )}
          <PasswordField label={t('security.currentPassword')} value={currentPassword} onChange={setCurrentPassword} autoFocus autoComplete="current-password" />
          {dialog === 'change' && (
            <>
              <PasswordField label={t('security.newPassword')} value={newPassword} onChange={setNewPassword} autoComplete="new-password" />
              <PasswordField label={t('security.confirmField')} value={confirmation} onChange={setConfirmation} autoComplete="new-password" />
              {fresh.tooShort && <p className="field-error" role="status">{describeError(PASSWORD_TOO_SHORT, locale).message}</p>}
            </>
          )}
          <FormError error={dialogError} locale={locale} />
        </Dialog>
      )}
    </section>
  );
}

function AutoLockField({ value, disabled, label, hint, onChoose, children }: {
  value: string; disabled: boolean; label: string; hint: string; onChoose: (minutes: number) => void; children: ReactNode;
}) {
  const id = useId();
  return (
    <div className="field auto-lock-field">
      <label htmlFor={id}>{label}</label>
      <select id={id} value={value} disabled={disabled} onChange={(event) => onChoose(Number(event.target.value))}>
        {value === '' && <option value="" disabled hidden />}
        {children}
      </select>
      <span className="field-hint">{hint}</span>
    </div>
  );
}

function Dialog({ icon, tone, title, onOutside, onSubmit, footer, children }: {
  icon: IconName; tone: 'warn' | 'danger' | 'info'; title: string; onOutside: () => void; onSubmit: () => void;
  footer: ReactNode; children: ReactNode;
}) {
  const headingId = useId();
  const focusInside = useFocusInside<HTMLFormElement>();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <div
      className="modal-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) onOutside();
      }}
    >
      <form className="modal security-dialog" role="dialog" ref={focusInside} aria-modal="true" aria-labelledby={headingId} onSubmit={submit}>
        <div className="modal-head">
          <span className={classes('modal-icon', tone)}>
            <Icon name={icon} size={20} />
          </span>
          <h2 id={headingId}>{title}</h2>
        </div>
        <div className="stack modal-body">{children}</div>
        <div className="modal-footer">{footer}</div>
      </form>
    </div>
  );
}
