// The history of import batches under the import screen, with the undo of a batch of owners,
// properties or tenants and the reason the user gives for it.

import { Fragment, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { importEntityInfo, type ImportEntity } from '../../vodedud-core/import';
import { useApp } from '../controls/context';
import { Badge, EmptyState } from '../controls/display';
import type { NoticesState } from '../controls/notices';
import { api, errorText } from '../lib/api';
import { errorMessage, parseFieldError } from '../lib/errors';
import { formatNumber } from '../lib/i18n';
import type { ImportBatchReport, ImportBatchSummary } from '../lib/wire/import';
import { formatInstant } from '../settings/auditFormat';

/** The counters of an import report, in the order they are shown. */
export const reportCounters = [
  'owners', 'properties', 'units', 'tenants', 'leases', 'leasesEnded', 'deposits', 'charges', 'payments', 'expenses', 'journalEntries',
] as const;

const MIN_REASON = 5;

function blockedKey(blocker: string | null): string | null {
  if (blocker === 'IMPORT_UNDO_UNSUPPORTED:leases') return 'import.history.blocked.leases';
  if (blocker === 'IMPORT_UNDO_UNSUPPORTED:history' || blocker === 'IMPORT_UNDO_UNSUPPORTED:expenses') return 'import.history.blocked.operations';
  if (blocker?.startsWith('IMPORT_UNDO_IN_USE')) return 'import.history.blocked.inUse';
  return null;
}

export interface ImportBatchesPanelProps {
  batches: ImportBatchSummary[] | null;
  onChanged: () => void | Promise<void>;
  notices: NoticesState;
}

export function ImportBatchesPanel({ batches, onChanged, notices }: ImportBatchesPanelProps) {
  const { t, locale, organization } = useApp();
  const zone = organization.timeZone || null;
  const [open, setOpen] = useState<ImportBatchSummary | null>(null);
  const [reason, setReason] = useState('');
  const [reasonError, setReasonError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const reasonRef = useRef<HTMLInputElement | null>(null);
  const tableRef = useRef<HTMLTableElement | null>(null);
  const undoButtons = useRef(new Map<string, HTMLButtonElement>());
  const focusTable = useRef(false);

  useEffect(() => {
    if (open) reasonRef.current?.focus();
  }, [open]);

  useEffect(() => {
    if (focusTable.current && batches) {
      focusTable.current = false;
      tableRef.current?.focus();
    }
  }, [batches]);

  const when = (instant: string) => formatInstant(instant, locale, zone);
  const entityTitle = (entity: string) =>
    Object.prototype.hasOwnProperty.call(importEntityInfo, entity) ? importEntityInfo[entity as ImportEntity].title[locale] : entity;
  const result = (report: ImportBatchReport | null) => {
    if (!report) return '—';
    const parts = reportCounters
      .filter((key) => key !== 'leasesEnded' && key !== 'journalEntries')
      .filter((key) => typeof report[key] === 'number' && report[key] > 0)
      .map((key) => `${formatNumber(locale, report[key], 0)} ${t(`import.count.${key}`).toLowerCase()}`);
    return parts.length > 0 ? parts.join(', ') : '—';
  };

  const close = () => {
    const id = open?.id;
    setOpen(null);
    setReason('');
    setReasonError(null);
    if (id) undoButtons.current.get(id)?.focus();
  };

  const confirm = async () => {
    if (!open || busy) return;
    const trimmed = reason.trim();
    if ([...trimmed].length < MIN_REASON) {
      setReasonError(t('error.TOO_SHORT', { min: MIN_REASON }));
      return;
    }
    setReasonError(null);
    setBusy(true);
    notices.setError(null);
    try {
      await api.undoImportBatch({ batchId: open.id, reason: trimmed });
      notices.setMessage(t('import.history.undoneMessage', { file: open.sourceLabel }));
      setOpen(null);
      setReason('');
      focusTable.current = true;
      await onChanged();
    } catch (rejection) {
      const text = errorText(rejection);
      if (parseFieldError(text)?.field === 'reason') setReasonError(errorMessage(text, locale));
      else notices.setError(text);
    } finally {
      setBusy(false);
    }
  };

  const onReasonKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void confirm();
    }
  };

  // Escape closes the panel from its field and from its buttons alike, unless the undo runs.
  const onPanelKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Escape' || busy) return;
    event.preventDefault();
    event.stopPropagation();
    close();
  };

  const panel = (batch: ImportBatchSummary) => (
    <div className="inline-panel import-undo" role="group" aria-labelledby="import-undo-title" onKeyDown={onPanelKey}>
      <h3 id="import-undo-title">{t('import.history.undoTitle', { file: batch.sourceLabel })}</h3>
      <p>{t('import.history.undoExplain')}</p>
      <div className={reasonError ? 'field has-error' : 'field'}>
        <label htmlFor="import-undo-reason">
          {t('field.reason')} <span className="req" aria-hidden="true">*</span>
        </label>
        <input
          id="import-undo-reason"
          ref={reasonRef}
          value={reason}
          required
          aria-required="true"
          aria-invalid={reasonError ? true : undefined}
          aria-describedby={reasonError ? 'import-undo-reason-hint import-undo-reason-error' : 'import-undo-reason-hint'}
          onChange={(event) => setReason(event.target.value)}
          onKeyDown={onReasonKey}
        />
        <p className="field-hint" id="import-undo-reason-hint">
          {t('import.history.reasonHint')}
        </p>
        {reasonError && (
          <p className="field-error" id="import-undo-reason-error" role="alert">
            {reasonError}
          </p>
        )}
      </div>
      <div className="row">
        <button type="button" className="btn danger-solid" disabled={busy} onClick={() => void confirm()}>
          {t('import.history.confirmUndo')}
        </button>
        <button type="button" className="btn" disabled={busy} onClick={close}>
          {t('import.history.keep')}
        </button>
      </div>
    </div>
  );

  return (
    <section className="card import-history" aria-labelledby="import-history-title">
      <div className="card-header">
        <h2 id="import-history-title">{t('import.history.title')}</h2>
      </div>
      <p className="card-description">{t('import.history.description')}</p>
      {batches === null ? null : batches.length === 0 ? (
        <EmptyState icon="inbox">{t('import.history.empty')}</EmptyState>
      ) : (
        <div className="table-wrap">
          <table className="import-history-table" ref={tableRef} tabIndex={-1}>
            <thead>
              <tr>
                <th>{t('import.history.col.date')}</th>
                <th>{t('import.history.col.entity')}</th>
                <th>{t('import.history.col.file')}</th>
                <th>{t('import.history.col.result')}</th>
                <th>{t('import.history.col.state')}</th>
              </tr>
            </thead>
            <tbody>
              {batches.map((batch) => {
                const blocked = blockedKey(batch.blocker);
                return (
                  <Fragment key={batch.id}>
                  <tr data-batch={batch.id}>
                    <td className="nowrap">{when(batch.createdAt)}</td>
                    <td>{entityTitle(batch.entity)}</td>
                    <td className="import-file-cell">{batch.sourceLabel}</td>
                    <td>{result(batch.report)}</td>
                    <td>
                      {batch.undoneAt ? (
                        <>
                          <Badge tone="warn">{t('import.history.undone', { date: when(batch.undoneAt) })}</Badge>
                          {batch.undoReason && <span className="cell-sub">{t('import.history.reasonShown', { reason: batch.undoReason })}</span>}
                        </>
                      ) : batch.undoable ? (
                        <button
                          type="button"
                          className="btn small danger"
                          ref={(element) => {
                            if (element) undoButtons.current.set(batch.id, element);
                            else undoButtons.current.delete(batch.id);
                          }}
                          aria-label={t('import.history.undoLabel', { file: batch.sourceLabel, date: when(batch.createdAt) })}
                          aria-expanded={open?.id === batch.id}
                          onClick={() => {
                            setOpen(batch);
                            setReason('');
                            setReasonError(null);
                          }}
                        >
                          {t('import.history.undo')}
                        </button>
                      ) : (
                        <>
                          <Badge tone="ok">{t('import.history.saved')}</Badge>
                          {blocked && <span className="cell-sub">{t(blocked)}</span>}
                        </>
                      )}
                    </td>
                  </tr>
                  {open?.id === batch.id && (
                    // The undo panel opens right under its batch, not below the whole list.
                    <tr className="import-undo-row">
                      <td colSpan={5}>{panel(open)}</td>
                    </tr>
                  )}
                  </Fragment>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
