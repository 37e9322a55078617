import { useEffect, useRef, useState } from 'react';
import { useLongWork, WorkButton } from '../controls/busy';
import { api, errorText } from '../lib/api';
import { formatNumber, translate } from '../lib/i18n';
import type { AuditEvent, AuditPage } from '../lib/wire/audit';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { askSavePath } from '../controls/dialogs';
import { EmptyState } from '../controls/display';
import { Icon } from '../controls/icons';
import { auditCsv, detailPairs, entityLabel, formatInstant, summaryLine, zoneDescription, type AuditLocale } from './auditFormat';
import { copyText } from './copyText';

export const AUDIT_PAGE_SIZE = 100;
export const AUDIT_EXPORT_LIMIT = 100_000;

/** "journal-audit-" and the name with every run of characters other than A-Z, a-z, 0-9, "_" and "-" as one "_". */
export function auditExportName(organizationName: string): string {
  return `journal-audit-${organizationName.replace(/[^A-Za-z0-9_-]+/g, '_')}.csv`;
}

/** The range shown by the pager: first and last position (from 1) of the page. */
export function auditRange(offset: number, total: number): { first: number; last: number; total: number } {
  return { first: offset + 1, last: Math.min(offset + AUDIT_PAGE_SIZE, total), total };
}

interface AuditPanelProps {
  setError: (error: string | null) => void;
  setMessage: (message: string | null) => void;
}

/** The audit log of the settings: filters, pages of 100 events, copy buttons and the CSV export. */
export function AuditPanel({ setError, setMessage }: AuditPanelProps) {
  const { locale, organization } = useApp();
  const language: AuditLocale = locale === 'en' ? 'en' : 'fr';
  const t = (key: string, params?: { [name: string]: unknown }) => translate(language, key, params as never);
  const zone = organization.timeZone || null;
  const [entityType, setEntityType] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [offset, setOffset] = useState(0);
  const [page, setPage] = useState<AuditPage | null>(null);
  const [copied, setCopied] = useState<string | null>(null);
  const request = useRef(0);

  useEffect(() => {
    const mine = ++request.current;
    api
      .listAuditEvents({ entityType: entityType || null, from: from || null, to: to || null, offset, limit: AUDIT_PAGE_SIZE })
      .then(
        (answer) => {
          if (mine === request.current) setPage(answer);
        },
        (rejection) => {
          if (mine === request.current) setError(errorText(rejection));
        },
      );
    return () => {
      // A later filter, or leaving the panel, drops this answer.
      request.current += 1;
    };
  }, [entityType, from, to, offset, setError]);

  const filter = (set: (value: string) => void) => (value: string) => {
    set(value);
    setOffset(0);
  };
  const total = page?.total ?? 0;

  const copy = async (value: string) => {
    if (await copyText(value)) {
      setCopied(value);
      setTimeout(() => setCopied((current) => (current === value ? null : current)), 1500);
    }
  };

  // The export runs once at a time; its button tells each stage until the notice is there.
  const work = useLongWork();
  const exportCsv = () =>
    work.start('audit', async (report) => {
      setError(null);
      try {
        const path = await askSavePath(auditExportName(organization.name), 'CSV', 'csv');
        if (path === null) return;
        report(t('audit.exportReading', { total: formatNumber(language, Math.min(total, AUDIT_EXPORT_LIMIT)) }));
        const all = await api.listAuditEvents({ entityType: entityType || null, from: from || null, to: to || null, offset: 0, limit: AUDIT_EXPORT_LIMIT });
        report(t('audit.exportWriting', { rows: formatNumber(language, all.events.length) }));
        await api.writeTextFile(path, auditCsv(all.events, language, zone));
        const rows = all.events.length;
        setMessage(rows < all.total ? t('audit.exportTruncated', { rows, total: all.total }) : t('audit.exported', { rows, path }));
      } catch (rejection) {
        setError(errorText(rejection));
      }
    });

  const row = (event: AuditEvent) => {
    const pairs = detailPairs(event, language, zone);
    const shown = pairs.filter((pair) => pair.value.kind !== 'technical');
    const technical = pairs.filter((pair) => pair.value.kind === 'technical');
    return (
      <tr key={event.id}>
        <td className="audit-time">{formatInstant(event.occurredAt, language, zone)}</td>
        <td>
          <div className="audit-summary">{summaryLine(event, language)}</div>
          {event.entityLabel && <div className="muted">{event.entityLabel}</div>}
        </td>
        <td>
          {shown.length > 0 && (
            <dl className="audit-details">
              {shown.map((pair) => (
                <div key={pair.key} className="audit-pair">
                  <dt>{pair.label}</dt>
                  <dd className={`audit-${pair.value.kind}`} title={pair.value.copy}>
                    {pair.value.text}
                    {pair.value.copy !== undefined && (
                      <button
                        type="button"
                        className="btn ghost tiny"
                        aria-label={`${t('common.copy')} — ${pair.label}`}
                        title={t('common.copy')}
                        data-copied={copied === pair.value.copy ? 'true' : undefined}
                        onClick={() => void copy(pair.value.copy!)}
                      >
                        <Icon name={copied === pair.value.copy ? 'check' : 'copy'} size={12} />
                      </button>
                    )}
                  </dd>
                </div>
              ))}
            </dl>
          )}
          {technical.map((pair) => (
            <details key={pair.key} className="audit-technical">
              <summary>{t('audit.technical')}</summary>
              <pre>{pair.value.text}</pre>
            </details>
          ))}
        </td>
      </tr>
    );
  };

  const range = auditRange(offset, total);
  return (
    <section className="card audit-panel">
      <div className="card-header">
        <h2>{t('audit.title')}</h2>
        <WorkButton work={work} name="audit" icon="download" disabled={total === 0} onClick={() => void exportCsv()} locale={language}>
          {t('audit.export')}
        </WorkButton>
      </div>
      <p className="card-description">{t('audit.description', { zone: zone ? zoneDescription(zone) : '' })}</p>
      <div className="form-row audit-filters">
        <label className="field">
          <span className="field-label">{t('audit.filterEntity')}</span>
          <select value={entityType} onChange={(event) => filter(setEntityType)(event.target.value)}>
            <option value="">{t('audit.filterAll')}</option>
            {(page?.entityTypes ?? []).map((type) => (
              <option key={type} value={type}>{entityLabel(type, language)}</option>
            ))}
          </select>
        </label>
        <label className="field">
          <span className="field-label">{t('audit.filterFrom')}</span>
          <DateInput value={from} onValue={filter(setFrom)} max={to || undefined} placeholder={t('list.anyDate')} />
        </label>
        <label className="field">
          <span className="field-label">{t('audit.filterTo')}</span>
          <DateInput value={to} onValue={filter(setTo)} min={from || undefined} placeholder={t('list.anyDate')} />
        </label>
        {(entityType !== '' || from !== '' || to !== '') && (
          <button
            type="button"
            className="btn ghost"
            onClick={() => {
              setEntityType('');
              setFrom('');
              setTo('');
              setOffset(0);
            }}
          >
            {t('audit.reset')}
          </button>
        )}
      </div>
      {page && page.events.length === 0 ? (
        <EmptyState>{t('audit.none')}</EmptyState>
      ) : (
        <div className="table-wrap">
          <table className="audit-table">
            <colgroup>
              <col className="audit-when" />
              <col className="audit-event" />
              <col />
            </colgroup>
            <thead>
              <tr>
                <th>{t('audit.colWhen')}</th>
                <th>{t('audit.colEvent')}</th>
                <th>{t('audit.colDetails')}</th>
              </tr>
            </thead>
            <tbody>{(page?.events ?? []).map(row)}</tbody>
          </table>
        </div>
      )}
      {total > AUDIT_PAGE_SIZE && (
        <div className="audit-pager">
          <button
            type="button"
            className="btn small"
            aria-label={t('audit.previous')}
            disabled={offset === 0}
            onClick={() => setOffset(Math.max(0, offset - AUDIT_PAGE_SIZE))}
          >
            <Icon name="chevron-left" size={14} />
          </button>
          <span className="muted" aria-live="polite">{t('audit.range', range)}</span>
          <button
            type="button"
            className="btn small"
            aria-label={t('audit.next')}
            disabled={offset + AUDIT_PAGE_SIZE >= total}
            onClick={() => setOffset(offset + AUDIT_PAGE_SIZE)}
          >
            <Icon name="chevron-right" size={14} />
          </button>
        </div>
      )}
    </section>
  );
}
