import { useState } from 'react';
import { api, errorText } from '../lib/api';
import { translate } from '../lib/i18n';
import type { SecurityStatus } from '../lib/types';
import type { FormDraft } from '../lib/wire/drafts';
import type { BackupFile } from '../lib/wire/restore';
import { useApp } from '../controls/context';
import { formatSavedAt } from '../controls/drafts';
import { Icon } from '../controls/icons';
import type { NoticesState } from '../controls/notices';
import { RestoreBackupDialog } from '../security/RestoreBackupDialog';
import { pickBackupFile, pickFolder } from '../security/pickers';
import { byteSize } from './auditFormat';

/** The label of the action that shows a file in the system's file explorer. */
export function revealLabelKey(platform: string): string {
  if (platform === 'macos') return 'backup.revealMac';
  if (platform === 'windows') return 'backup.revealWindows';
  return 'backup.revealOther';
}

export interface BackupPanelProps {
  notices: NoticesState;
  security: SecurityStatus;
  lastBackup: BackupFile | null;
  onBackup: (backup: BackupFile) => void;
  drafts: FormDraft[] | null;
  reloadDrafts: () => Promise<void>;
}

/** The settings' backup tab: the database file, backups, form drafts and the restore entry. */
export function BackupPanel({ notices, security, lastBackup, onBackup, drafts, reloadDrafts }: BackupPanelProps) {
  const { locale, databasePath, platform, appVersion, today } = useApp();
  const t = (key: string) => translate(locale, key);
  const [busy, setBusy] = useState(false);
  const [restorePath, setRestorePath] = useState<string | null>(null);
  const revealLabel = t(revealLabelKey(platform));

  const reveal = (path: string) => void notices.run(() => api.revealPath(path));

  const backUp = async (chooseFolder: boolean) => {
    if (busy) return;
    let folder: string | null = null;
    if (chooseFolder) {
      try {
        folder = await pickFolder(t('backup.pickFolder'));
      } catch (rejection) {
        notices.setError(errorText(rejection));
        return;
      }
      if (folder === null) return;
    }
    setBusy(true);
    const made = await notices.run(() => api.backupDatabase(folder));
    setBusy(false);
    if (made !== undefined) onBackup(made);
  };

  const clearDrafts = async () => {
    const cleared = await notices.run(() => api.clearFormDrafts());
    if (cleared === undefined) return;
    await reloadDrafts();
    notices.setMessage(t('backup.draftsCleared'));
  };

  const startRestore = async () => {
    let chosen: string | null;
    try {
      chosen = await pickBackupFile(t('restore.pick'), t('restore.fileLabel'));
    } catch (rejection) {
      notices.setError(errorText(rejection));
      return;
    }
    if (chosen !== null) setRestorePath(chosen);
  };

  return (
    <section className="card backup-panel">
      <div className="card-header">
        <h2>{t('backup.title')}</h2>
      </div>
      <div className="stack">
        <p className="row backup-path">
          <span>
            {t('backup.database')} : <span className="mono">{databasePath}</span>
          </span>
          <button type="button" className="btn small" onClick={() => reveal(databasePath)}>
            <Icon name="search" size={14} />
            {revealLabel}
          </button>
        </p>
        <div className="row">
          <button type="button" className="btn primary" disabled={busy} onClick={() => void backUp(true)}>
            <Icon name="download" size={16} />
            {t('backup.to')}
          </button>
          <button type="button" className="btn" disabled={busy} onClick={() => void backUp(false)}>
            {t('backup.quick')}
          </button>
        </div>
        <p className="muted">
          {t('backup.note')}
          {security.encrypted ? t('backup.noteEncrypted') : ''}
        </p>
        {lastBackup && (
          <div className="banner success last-backup" role="status">
            <Icon name="check-circle" size={18} />
            <div className="banner-body">
              <span className="mono block">{lastBackup.path}</span>
              <span className="block">
                sha256 <span className="mono">{lastBackup.sha256}</span> · {t('backup.size')} {byteSize(lastBackup.bytes, locale)}
                {lastBackup.encrypted ? t('backup.encrypted') : ''}
              </span>
            </div>
            <button type="button" className="btn small banner-action" onClick={() => reveal(lastBackup.path)}>
              <Icon name="search" size={14} />
              {revealLabel}
            </button>
          </div>
        )}

        <h3>{t('backup.draftsTitle')}</h3>
        <p className="muted">{t('backup.draftsText')}</p>
        {drafts === null ? (
          <p className="muted">{t('common.loading')}</p>
        ) : drafts.length === 0 ? (
          <p className="muted drafts-empty">{t('backup.noDrafts')}</p>
        ) : (
          <>
            <ul className="checklist drafts-list">
              {drafts.map((draft) => (
                <li key={draft.key}>
                  <Icon name="file" size={16} />
                  <span>
                    {draft.label || draft.key} — <span className="muted">{formatSavedAt(draft.updatedAt, locale, today)}</span>
                  </span>
                </li>
              ))}
            </ul>
            <div className="row">
              <button type="button" className="btn small danger" onClick={() => void clearDrafts()}>
                <Icon name="trash" size={14} />
                {t('backup.clearDrafts')}
              </button>
            </div>
          </>
        )}

        <h3>{t('backup.restoreTitle')}</h3>
        <p className="muted">{t('restore.intro')}</p>
        <div className="row">
          <button type="button" className="btn" onClick={() => void startRestore()}>
            <Icon name="restore" size={16} />
            {t('restore.start')}
          </button>
        </div>
        <p className="muted small backup-footer">
          v{appVersion} · {t('backup.noNetwork')}
        </p>
      </div>
      {restorePath !== null && (
        <RestoreBackupDialog
          initialPath={restorePath}
          currentEncrypted={security.encrypted}
          revealLabel={revealLabel}
          onReveal={reveal}
          onClose={() => setRestorePath(null)}
        />
      )}
    </section>
  );
}
