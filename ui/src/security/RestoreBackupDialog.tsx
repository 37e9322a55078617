import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { api, errorText } from '../lib/api';
import { whileFileReplaced } from '../lib/fileChange';
import { translate } from '../lib/i18n';
import type { BackupInspection, BackupSummary, RestoreOutcome } from '../lib/wire/restore';
import { useLanguage, useOptionalApp } from '../controls/context';
import { classes } from '../controls/display';
import { Icon, type IconName } from '../controls/icons';
import { byteSize, formatInstant } from '../settings/auditFormat';
import { AlertBox } from './AlertBox';
import { CheckBox, PasswordField } from './fields';
import { pickBackupFile } from './pickers';
import { useFocusInside } from '../controls/focus';

export interface RestoreBackupDialogProps {
  initialPath: string;
  currentEncrypted: boolean;
  revealLabel: string;
  onReveal: (path: string) => void;
  onClose: () => void;
}

export type RestorePhase = 'reading' | 'locked' | 'review' | 'running' | 'done';
export type CheckTone = 'ok' | 'warn' | 'danger';

export interface CheckLine {
  tone: CheckTone;
  key: string;
}

export interface CompareRow {
  key: string;
  backup: string;
  current: string;
  differs: boolean;
}

/** How the dialog reloads the interface after a restore (replaceable in tests). */
export const restoreReload = { run: (): void => window.location.reload() };

/** A backup can be restored when it was read, its checksum does not contradict it and this version can open it. */
export function isRestorable(inspection: BackupInspection | null): boolean {
  const backup = inspection?.backup;
  const summary = backup?.summary;
  if (!backup || !summary) return false;
  return backup.checksum !== 'mismatch' && summary.schemaVersion <= backup.supportedSchemaVersion;
}

/** The check lines of an inspection, in their order; none without a summary. */
export function restoreChecks(inspection: BackupInspection | null, currentEncrypted: boolean): CheckLine[] {
  const backup = inspection?.backup;
  const summary = backup?.summary;
  if (!backup || !summary) return [];
  const checksumTone: CheckTone = backup.checksum === 'verified' ? 'ok' : backup.checksum === 'missing' ? 'warn' : 'danger';
  const lines: CheckLine[] = [
    { tone: checksumTone, key: `restore.check.${backup.checksum}` },
    { tone: 'ok', key: 'restore.check.integrity' },
  ];
  if (summary.schemaVersion === backup.supportedSchemaVersion) lines.push({ tone: 'ok', key: 'restore.check.sameVersion' });
  else if (summary.schemaVersion < backup.supportedSchemaVersion) lines.push({ tone: 'warn', key: 'restore.check.olderVersion' });
  else lines.push({ tone: 'danger', key: 'restore.check.newerVersion' });
  if (backup.encrypted) lines.push({ tone: 'ok', key: 'restore.check.encrypted' });
  else if (currentEncrypted) lines.push({ tone: 'warn', key: 'restore.check.plainOverEncrypted' });
  return lines;
}

/** The side-by-side rows of the backup and the current database. */
export function compareRows(
  inspection: BackupInspection | null,
  dateTime: (value: string | null) => string,
): CompareRow[] {
  const backup = inspection?.backup;
  const summary = backup?.summary;
  const current = inspection?.current;
  if (!backup || !summary || !current) return [];
  const backupActivity = dateTime(summary.lastActivity);
  const currentActivity = dateTime(current.lastActivity);
  const rows: CompareRow[] = [
    {
      key: 'restore.row.organization',
      backup: summary.organization ?? '—',
      current: current.organization ?? '—',
      differs: summary.organization !== current.organization,
    },
    { key: 'restore.row.modified', backup: dateTime(backup.modifiedAt), current: '—', differs: false },
    { key: 'restore.row.lastActivity', backup: backupActivity, current: currentActivity, differs: backupActivity !== currentActivity },
  ];
  const counts: [string, keyof BackupSummary][] = [
    ['restore.row.properties', 'properties'],
    ['restore.row.units', 'units'],
    ['restore.row.tenants', 'tenants'],
    ['restore.row.activeLeases', 'activeLeases'],
    ['restore.row.payments', 'payments'],
    ['restore.row.expenses', 'expenses'],
  ];
  for (const [key, field] of counts) {
    const a = Number(summary[field]);
    const b = Number(current[field]);
    rows.push({ key, backup: String(a), current: String(b), differs: a !== b });
  }
  return rows;
}

/** Inspects a chosen backup, asks its password when needed, compares it and restores it on agreement. */
export function RestoreBackupDialog({ initialPath, currentEncrypted, revealLabel, onReveal, onClose }: RestoreBackupDialogProps) {
  const language = useLanguage();
  const app = useOptionalApp();
  const focusInside = useFocusInside<HTMLDivElement>();
  const zone = app?.organization.timeZone || null;
  const t = (key: string) => translate(language, key);
  const [path, setPath] = useState(initialPath);
  const [password, setPassword] = useState('');
  const [inspection, setInspection] = useState<BackupInspection | null>(null);
  const [phase, setPhase] = useState<RestorePhase>('reading');
  const [outcome, setOutcome] = useState<RestoreOutcome | null>(null);
  const [acknowledged, setAcknowledged] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const headingId = useId();
  const sequence = useRef(0);
  const phaseRef = useRef(phase);
  phaseRef.current = phase;
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  const inspect = async (target: string, typed: string | null) => {
    const turn = ++sequence.current;
    setError(null);
    setPhase('reading');
    try {
      const answer = await api.inspectBackup(target, typed);
      if (turn !== sequence.current) return;
      setInspection(answer);
      setPhase(answer.backup.locked ? 'locked' : 'review');
    } catch (rejection) {
      if (turn !== sequence.current) return;
      setError(errorText(rejection));
      setPhase(typed !== null && typed !== '' ? 'locked' : 'review');
    }
  };

  useEffect(() => {
    setPath(initialPath);
    setPassword('');
    setInspection(null);
    setAcknowledged(false);
    void inspect(initialPath, null);
    // A new initial path starts a new inspection; the password never outlives the file it was typed for.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [initialPath]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (phaseRef.current === 'running' || phaseRef.current === 'done') return;
      onCloseRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => () => setPassword(''), []);

  const chooseOther = async () => {
    const chosen = await pickBackupFile(t('restore.pick'), t('restore.fileLabel'));
    if (chosen === null) return;
    setPath(chosen);
    setPassword('');
    setInspection(null);
    setAcknowledged(false);
    await inspect(chosen, null);
  };

  const submitPassword = (event: FormEvent) => {
    event.preventDefault();
    if (path === '' || password === '') return;
    void inspect(path, password);
  };

  const restore = async () => {
    if (path === '') return;
    setError(null);
    setPhase('running');
    try {
      const encrypted = inspection?.backup.encrypted === true;
      const answer = await whileFileReplaced(() => api.restoreBackup(path, encrypted ? password : null, acknowledged));
      setPassword('');
      setOutcome(answer);
      setPhase('done');
    } catch (rejection) {
      setError(errorText(rejection));
      setPhase('review');
    }
  };

  const dateTime = (value: string | null) => (value ? formatInstant(value, language, zone) : '—');
  const backup = inspection?.backup ?? null;
  const summary = backup?.summary ?? null;
  const current = inspection?.current ?? null;
  const restorable = isRestorable(inspection);
  const running = phase === 'running';
  const done = phase === 'done';
  const checks = restoreChecks(inspection, currentEncrypted);
  const rows = compareRows(inspection, dateTime);

  return (
    <div
      className="modal-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget && !running && !done) onCloseRef.current();
      }}
    >
      <div className="modal wide restore-dialog" role="dialog" ref={focusInside} aria-modal="true" aria-labelledby={headingId}>
        <div className="modal-head">
          <span className={classes('modal-icon', done ? 'info' : 'warn')}>
            <Icon name={done ? 'check-circle' : 'restore'} size={20} />
          </span>
          <h2 id={headingId}>{t(done ? 'restore.doneTitle' : 'restore.title')}</h2>
        </div>
        <div className="stack modal-body">
          {backup && (
            <p className="restore-file">
              <span className="mono">{backup.path}</span> · {byteSize(backup.bytes, language)}
            </p>
          )}
          {error !== null && (
<AlertBox error={error} locale={language} />
          )}
          {phase === 'reading' && (
            <p className="muted" role="status">
              {t('restore.reading')}
            </p>
          )}
          {phase === 'locked' && (
            <form className="stack" onSubmit={submitPassword}>
              <div>
                <strong>{t('restore.lockedTitle')}</strong>
                <p>{t('restore.lockedBody')}</p>
              </div>
              <PasswordField label={t('restore.password')} value={password} onChange={setPassword} autoFocus autoComplete="off" />
              <div className="modal-footer">
                <button type="button" className="btn" onClick={() => onCloseRef.current()}>
                  {t('common.cancel')}
                </button>
                <button type="button" className="btn" onClick={() => void chooseOther()}>
                  {t('restore.other')}
                </button>
                <button type="submit" className="btn primary" disabled={password === ''}>
                  {t('restore.open')}
                </button>
              </div>
            </form>
          )}
          {(phase === 'review' || running) && backup && summary && current && (
            <>
              <h3>{t('restore.checks')}</h3>
              <ul className="checklist restore-checks">
                {checks.map((line) => (
                  <li key={line.key} className={classes('restore-check', line.tone)}>
                    <Icon name={(line.tone === 'ok' ? 'check' : 'alert') as IconName} size={16} />
                    <span>{t(line.key)}</span>
                  </li>
                ))}
              </ul>
              <div className="table-wrap">
                <table className="restore-compare">
                  <caption>{t('restore.compare')}</caption>
                  <thead>
                    <tr>
                      <th scope="col">{t('restore.compare')}</th>
                      <th scope="col">{t('restore.column.backup')}</th>
                      <th scope="col">{t('restore.column.current')}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {rows.map((row) => (
                      <tr key={row.key}>
                        <th scope="row">{t(row.key)}</th>
                        <td className={classes(row.differs && 'differs')}>{row.backup}</td>
                        <td className={classes(row.differs && 'differs')}>{row.current}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
              {restorable && (
                <div className="callout warn">
                  <Icon name="alert" size={16} />
                  <div>{t('restore.warning')}</div>
                </div>
              )}
              {/* The acknowledgement stays beside the buttons it enables, in view while the body scrolls. */}
              <div className="restore-confirm">
                {restorable && (
                  <CheckBox label={t('restore.acknowledge')} checked={acknowledged} disabled={running} onChange={setAcknowledged} />
                )}
                {running && (
                  <p className="muted" role="status">
                    {t('restore.running')}
                  </p>
                )}
                <div className="modal-footer">
                  <button type="button" className="btn" disabled={running} onClick={() => onCloseRef.current()}>
                    {t('common.cancel')}
                  </button>
                  <button type="button" className="btn" disabled={running} onClick={() => void chooseOther()}>
                    {t('restore.other')}
                  </button>
                  <button
                    type="button"
                    className="btn primary"
                    disabled={!restorable || !acknowledged || running}
                    onClick={() => void restore()}
                  >
                    {t('restore.confirm')}
                  </button>
                </div>
              </div>
            </>
          )}
          {phase === 'review' && !(backup && summary) && (
            <div className="modal-footer">
              <button type="button" className="btn" onClick={() => onCloseRef.current()}>
                {t('common.cancel')}
              </button>
              <button type="button" className="btn primary" onClick={() => void chooseOther()}>
                {t('restore.other')}
              </button>
            </div>
          )}
          {done && outcome && (
            <>
              <p>{t('restore.doneBody')}</p>
              <p className="row restore-safety">
                <span className="mono">{outcome.safetyBackup.path}</span>
                <button type="button" className="btn small" onClick={() => onReveal(outcome.safetyBackup.path)}>
                  <Icon name="search" size={14} />
                  {revealLabel}
                </button>
              </p>
              {outcome.encrypted && (
                <div className="callout">
                  <Icon name="lock" size={16} />
                  <div>{t('restore.doneEncrypted')}</div>
                </div>
              )}
              <div className="modal-footer">
                <button type="button" className="btn primary" autoFocus onClick={() => restoreReload.run()}>
                  {t('restore.reload')}
                </button>
              </div>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
