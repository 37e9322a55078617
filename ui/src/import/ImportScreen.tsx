// The import screen: choose what to import and the file, map its columns, review every row,
// then see what was saved; the history of batches sits below the steps.

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  buildCsvTemplate,
  buildImportBatchInChunks,
  buildTemplateModel,
  columnsFor,
  importEntities,
  importEntityInfo,
  isRequired,
  matchColumns,
  parseDelimitedText,
  pickDataSheet,
  type CheckResult,
  type DateFormat,
  type ImportEntity,
  type ImportSnapshot,
  type NumberFormat,
  type ReviewStatus,
} from '../../vodedud-core/import';
import { askSavePath } from '../controls/dialogs';
import { useApp } from '../controls/context';
import { Badge, StatCard, classes } from '../controls/display';
import { Icon } from '../controls/icons';
import { Notices, useNotices } from '../controls/notices';
import { api, errorText } from '../lib/api';
import { errorMessage } from '../lib/errors';
import { formatNumber } from '../lib/i18n';
import { formatInstant } from '../settings/auditFormat';
import type { Country } from '../lib/wire/geography';
import type { ImportBatchReport, ImportBatchSummary } from '../lib/wire/import';
import type { ImportTemplateModel, WorkbookSheet } from '../lib/wire/import_files';
import { ImportBatchesPanel, reportCounters } from './ImportBatchesPanel';
import {
  batchToSend,
  buildImportReport,
  columnLabel,
  extensionOf,
  fileNameOf,
  importBlockers,
  isWorkbookPath,
  pickImportFile,
  reportFileName,
  reviewRowLimit,
  reviewSummary,
} from './importTexts';

type Step = 'file' | 'columns' | 'review' | 'done';
const STEPS: readonly Step[] = ['file', 'columns', 'review', 'done'];

type RowFilter = 'all' | ReviewStatus;
const FILTERS: readonly RowFilter[] = ['all', 'create', 'duplicate', 'ignored', 'error'];

const ENTITY_ICONS: Record<ImportEntity, string> = {
  owners: 'users',
  properties: 'building',
  tenants: 'users',
  leases: 'file',
  history: 'book',
  expenses: 'arrow-up-circle',
};

const TEMPLATE_DATE_FORMATS = { fr: 'dd/mm/yyyy', en: 'yyyy-mm-dd' } as const;

const STATUS_TONES: Record<ReviewStatus, string> = { create: 'ok', duplicate: 'warn', ignored: 'info', error: 'danger' };

interface FileTable {
  headers: string[];
  rows: string[][];
  lines: number[];
  numeric?: boolean[][];
}

interface ChosenFile {
  path: string;
  name: string;
  source:
    | { kind: 'workbook'; sheets: WorkbookSheet[]; sheet: number }
    | { kind: 'csv'; encoding: string; delimiter: string };
  table: FileTable;
}

/** What a long step is doing: reading the file, checking its rows, or applying the batch. */
type Progress =
  | { kind: 'reading' }
  | { kind: 'checking'; checked: number; total: number }
  | { kind: 'importing'; applied: number; total: number };

type RentSync = { state: 'idle' } | { state: 'running' } | { state: 'done'; inserted: number } | { state: 'failed'; error: string };

/** How often the import step asks how far the batch under way has got. */
const PROGRESS_POLL_MS = 250;

/** The rows a batch sends, every list of it counted. */
const batchRows = (batch: Partial<Record<string, unknown>>) =>
  Object.values(batch).reduce<number>((n, list) => n + (Array.isArray(list) ? list.length : 0), 0);

const hasData = (table: FileTable) => table.headers.length > 0 && table.rows.length > 0;

export function ImportScreen() {
  const app = useApp();
  const { t, locale, organization, today, syncRent } = app;
  const manager = organization.usageProfile === 'manager';
  const notices = useNotices();
  const { setError, setMessage } = notices;

  const offered = useMemo(() => importEntities.filter((e) => manager || !importEntityInfo[e].managerOnly), [manager]);
  const [step, setStep] = useState<Step>('file');
  const [entity, setEntity] = useState<ImportEntity>('properties');
  const [numberFormat, setNumberFormat] = useState<NumberFormat>(locale);
  const [dateFormat, setDateFormat] = useState<DateFormat>(locale);
  const [file, setFile] = useState<ChosenFile | null>(null);
  const [mapping, setMapping] = useState<Record<string, number | null>>({});
  const [check, setCheck] = useState<CheckResult | null>(null);
  const [skipErrors, setSkipErrors] = useState(false);
  const [busy, setBusy] = useState(false);
  const [report, setReport] = useState<ImportBatchReport | null>(null);
  const [rentSync, setRentSync] = useState<RentSync>({ state: 'idle' });
  const [rowFilter, setRowFilter] = useState<RowFilter>('all');
  const [countries, setCountries] = useState<Country[] | null>(null);
  const [batches, setBatches] = useState<ImportBatchSummary[] | null>(null);
  const [progress, setProgress] = useState<Progress | null>(null);

  const stepsRef = useRef<HTMLOListElement | null>(null);
  const firstRender = useRef(true);
  const count = (n: number) => formatNumber(locale, n, 0);

  useEffect(() => {
    if (!offered.includes(entity)) setEntity('properties');
  }, [offered, entity]);

  useEffect(() => {
    setNumberFormat(locale);
    setDateFormat(locale);
  }, [locale]);

  useEffect(() => {
    api.listCountries().then(setCountries, () => setCountries([]));
  }, []);

  const loadBatches = useCallback(async () => {
    try {
      setBatches(await api.listImportBatches());
    } catch (rejection) {
      setBatches([]);
      setError(errorText(rejection));
    }
  }, [setError]);

  useEffect(() => {
    void loadBatches();
  }, [loadBatches]);

  // Each step change brings the new step into view with the focus on the list of steps.
  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    document.querySelector('main')?.scrollTo?.({ top: 0 });
    window.scrollTo?.({ top: 0 });
    stepsRef.current?.focus();
  }, [step]);

  // While the batch is applied, the core's count of its rows tells how far it has got; one
  // question at a time, the next asked a moment after the answer.
  const importing = progress?.kind === 'importing';
  useEffect(() => {
    if (!importing) return undefined;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = () => {
      api.importBatchProgress().then(
        (now) => {
          if (live && now.total > 0)
            setProgress((shown) => (shown?.kind === 'importing' ? { kind: 'importing', applied: now.applied, total: now.total } : shown));
        },
        () => undefined,
      ).finally(() => {
        if (live) timer = setTimeout(ask, PROGRESS_POLL_MS);
      });
    };
    timer = setTimeout(ask, PROGRESS_POLL_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [importing]);

  const entityTitle = importEntityInfo[entity].title[locale];
  const columns = useMemo(() => columnsFor(entity, manager), [entity, manager]);
  const missingRequired = columns.filter((c) => isRequired(c, manager) && (mapping[c.key] === null || mapping[c.key] === undefined));

  const fail = (rejection: unknown) => setError(errorText(rejection));

  // ---- file step ----

  const downloadTemplate = async (kind: 'xlsx' | 'csv') => {
    setError(null);
    const model = buildTemplateModel(entity, locale, manager);
    try {
      const path = await askSavePath(`${model.fileName}.${kind}`, kind === 'xlsx' ? 'Excel' : 'CSV', kind);
      if (!path) return;
      if (kind === 'xlsx') {
        const { entity: _entity, fileName: _fileName, ...rest } = model;
        await api.writeImportTemplate(path, {
          ...rest,
          dateFormat: TEMPLATE_DATE_FORMATS[locale],
          listsName: t('import.template.listsSheet'),
        } as ImportTemplateModel);
      } else {
        await api.writeTextFile(path, buildCsvTemplate(entity, locale, manager));
      }
      setMessage(t('import.template.saved', { path }));
    } catch (rejection) {
      fail(rejection);
    }
  };

  const openFile = async () => {
    if (busy) return;
    setError(null);
    setMessage(null);
    try {
      const path = await pickImportFile(t('import.pickFile.title'), t('import.pickFile.filter'));
      if (!path) return;
      setBusy(true);
      setProgress({ kind: 'reading' });
      let chosen: ChosenFile;
      if (isWorkbookPath(path)) {
        const workbook = await api.readImportWorkbook(path);
        const sheet = pickDataSheet(workbook.sheets.map((s) => s.name));
        const data = workbook.sheets[sheet];
        chosen = {
          path,
          name: fileNameOf(path),
          source: { kind: 'workbook', sheets: workbook.sheets, sheet },
          table: data ? { headers: data.headers, rows: data.rows, lines: data.lines, numeric: data.numeric } : { headers: [], rows: [], lines: [] },
        };
        if (!hasData(chosen.table) && workbook.sheets.length <= 1) throw t('import.empty');
      } else {
        const read = await api.readImportFile(path);
        const table = parseDelimitedText(read.text, 'auto');
        chosen = {
          path,
          name: fileNameOf(path),
          source: { kind: 'csv', encoding: read.encoding, delimiter: table.delimiter },
          table: { headers: table.headers, rows: table.rows, lines: table.lines },
        };
        if (!hasData(chosen.table)) throw t('import.empty');
      }
      setFile(chosen);
      setMapping(matchColumns(entity, chosen.table.headers, manager));
      setCheck(null);
      setStep('columns');
    } catch (rejection) {
      fail(rejection);
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };

  const chooseSheet = (index: number) => {
    if (!file || file.source.kind !== 'workbook') return;
    const data = file.source.sheets[index];
    const table = { headers: data.headers, rows: data.rows, lines: data.lines, numeric: data.numeric };
    setFile({ ...file, source: { ...file.source, sheet: index }, table });
    setMapping(matchColumns(entity, table.headers, manager));
    setCheck(null);
  };

  const newImport = () => {
    setFile(null);
    setCheck(null);
    setReport(null);
    setRentSync({ state: 'idle' });
    setError(null);
    setMessage(null);
    setStep('file');
  };

  // ---- columns step ----

  const runCheck = async () => {
    if (!file) return;
    setError(null);
    setBusy(true);
    setProgress({ kind: 'checking', checked: 0, total: file.table.rows.length });
    try {
      const snapshot: ImportSnapshot = await api.importSnapshot(entity);
      const calling = countries?.find((c) => c.iso2 === organization.countryCode)?.phone ?? null;
      // Checked a slice at a time, so that the window keeps answering and shows how far it is.
      const result = await buildImportBatchInChunks(
        file.table,
        {
          entity,
          mapping,
          numberFormat,
          dateFormat,
          locale,
          today,
          accountingStandard: organization.accountingStandard,
          manager,
          defaults: {
            countryCode: organization.countryCode,
            currency: organization.reportingCurrency,
            callingCode: calling ? `+${calling.replace(/^\+/, '')}` : null,
          },
          sourceLabel: file.name,
        },
        snapshot,
        { onProgress: (checked, total) => setProgress({ kind: 'checking', checked, total }) },
      );
      setCheck(result);
      setSkipErrors(false);
      setRowFilter(result.counts.error > 0 ? 'error' : 'all');
      setStep('review');
    } catch (rejection) {
      fail(rejection);
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };

  // ---- review and done steps ----

  const blockers = check ? importBlockers(check, skipErrors, locale) : [];

  const runRentSync = async () => {
    setRentSync({ state: 'running' });
    try {
      const outcome = await syncRent();
      setRentSync({ state: 'done', inserted: outcome.inserted });
    } catch (rejection) {
      setRentSync({ state: 'failed', error: errorText(rejection) });
    }
  };

  const runImport = async () => {
    if (!check || blockers.length > 0) return;
    setError(null);
    setBusy(true);
    const sent = batchToSend(check.batch);
    setProgress({ kind: 'importing', applied: 0, total: batchRows(sent) });
    try {
      const answer = await api.importBatch(sent);
      setReport(answer);
      setRentSync({ state: 'idle' });
      setStep('done');
      void loadBatches();
      if (check.entity === 'leases' && Number(answer.leases ?? 0) > Number(answer.leasesEnded ?? 0)) void runRentSync();
    } catch (rejection) {
      fail(rejection);
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };

  const downloadReport = async () => {
    if (!check) return;
    setError(null);
    try {
      const name = reportFileName(t('import.report.fileName', { entity: '{entity}' }), check.batch.sourceLabel, entity);
      const path = await askSavePath(name, 'CSV', 'csv');
      if (!path) return;
      await api.writeTextFile(path, buildImportReport(check, locale, step === 'done'));
      setMessage(t('import.report.saved', { path }));
    } catch (rejection) {
      fail(rejection);
    }
  };

  // ---- rendering ----

  const stepIndex = STEPS.indexOf(step);
  const heading = (key: string) => <h2>{t(key)}</h2>;
  const progressLine =
    progress === null ? null : (
      <div className="import-progress" role="status">
        {progress.kind === 'checking' ? (
          <>
            <span>{t('import.checking', { checked: count(progress.checked), total: count(progress.total) })}</span>
            <progress max={Math.max(progress.total, 1)} value={progress.checked} />
          </>
        ) : progress.kind === 'importing' ? (
          <>
            <span>{t('import.importing', { applied: count(progress.applied), total: count(progress.total) })}</span>
            <progress max={Math.max(progress.total, 1)} value={progress.applied} />
          </>
        ) : (
          <span>{t('import.reading')}</span>
        )}
      </div>
    );
  // The batch shown on the done step, as the history lists it now (it may have been undone since).
  const doneBatch = report ? batches?.find((b) => b.id === report.batchId) ?? null : null;

  return (
    <div className="screen import-screen">
      <Notices notices={notices} locale={locale} />
      <ol className="import-steps" aria-label={t('import.steps')} ref={stepsRef} tabIndex={-1}>
        {STEPS.map((s, index) => (
          <li
            key={s}
            className={classes('import-step', index === stepIndex && 'active', index < stepIndex && 'done')}
            aria-current={index === stepIndex ? 'step' : undefined}
          >
            {index < stepIndex && <Icon name="check" size={14} />}
            {t(`import.step.${s}`)}
          </li>
        ))}
      </ol>

      {step === 'file' && (
        <section className="card import-card" aria-labelledby="import-step-heading">
          <div className="card-header" id="import-step-heading">
            {heading('import.choose.title')}
          </div>
          <p className="card-description">{t(manager ? 'import.choose.orderManager' : 'import.choose.order')}</p>
          <div className="choice-cards import-entities">
            {offered.map((e) => (
              <button
                key={e}
                type="button"
                className={classes('choice-card', e === entity && 'active')}
                aria-pressed={e === entity}
                onClick={() => setEntity(e)}
              >
                <span className="choice-icon">
                  <Icon name={ENTITY_ICONS[e]} size={22} />
                </span>
                <span className="choice-text">
                  <strong>{importEntityInfo[e].title[locale]}</strong>
                  <span className="muted">{importEntityInfo[e].description[locale]}</span>
                </span>
              </button>
            ))}
          </div>
          <div className="form import-formats">
            <div className="field">
              <label htmlFor="import-number-format">{t('import.numberFormat')}</label>
              <select id="import-number-format" value={numberFormat} onChange={(ev) => setNumberFormat(ev.target.value as NumberFormat)}>
                <option value="fr">{t('import.numberFormat.fr')}</option>
                <option value="en">{t('import.numberFormat.en')}</option>
              </select>
            </div>
            <div className="field">
              <label htmlFor="import-date-format">{t('import.dateFormat')}</label>
              <select
                id="import-date-format"
                value={dateFormat}
                aria-describedby="import-formats-hint"
                onChange={(ev) => setDateFormat(ev.target.value as DateFormat)}
              >
                <option value="fr">{t('import.dateFormat.fr')}</option>
                <option value="en">{t('import.dateFormat.en')}</option>
                <option value="iso">{t('import.dateFormat.iso')}</option>
              </select>
              <p className="field-hint" id="import-formats-hint">
                {t('import.formatsHint')}
              </p>
            </div>
          </div>
          <div className="row import-actions">
            <button type="button" className="btn primary" disabled={busy} aria-busy={progress?.kind === 'reading' || undefined} onClick={() => void openFile()}>
              <Icon name="file" size={16} />
              {progress?.kind === 'reading' ? t('import.reading') : t('import.pickFile')}
            </button>
            <button type="button" className="btn" onClick={() => void downloadTemplate('xlsx')}>
              <Icon name="download" size={16} />
              {t('import.template.xlsx')}
            </button>
            <button type="button" className="btn" onClick={() => void downloadTemplate('csv')}>
              <Icon name="download" size={16} />
              {t('import.template.csv')}
            </button>
          </div>
          <p className="muted import-hint">{t('import.template.hint')}</p>
          <p className="muted import-hint">{t('import.accepted')}</p>
        </section>
      )}

      {step === 'columns' && file && (
        <section className="card import-card">
          <div className="card-header">
            {heading('import.columns.title')}
            <button type="button" className="btn" onClick={newImport}>
              {t('import.changeFile')}
            </button>
          </div>
          <p className="card-description">
            {file.source.kind === 'workbook'
              ? t('import.columns.workbook', {
                  file: file.name,
                  sheet: file.source.sheets[file.source.sheet]?.name ?? '',
                  rows: file.table.rows.length,
                })
              : t('import.columns.csv', {
                  file: file.name,
                  rows: file.table.rows.length,
                  delimiter: file.source.delimiter === '\t' ? t('import.delimiter.tab') : file.source.delimiter,
                  encoding: file.source.encoding,
                })}
          </p>
          {file.source.kind === 'workbook' && file.source.sheets.length > 1 && (
            <div className="field import-sheet">
              <label htmlFor="import-sheet">{t('import.sheet')}</label>
              <select id="import-sheet" value={file.source.sheet} onChange={(ev) => chooseSheet(Number(ev.target.value))}>
                {file.source.sheets.map((s, index) => (
                  <option key={index} value={index}>
                    {s.name}
                  </option>
                ))}
              </select>
            </div>
          )}
          {extensionOf(file.path) === 'xls' && (
            <div className="callout warn">
              <Icon name="alert" size={16} />
              <span>{t('import.xlsHint')}</span>
            </div>
          )}
          {!hasData(file.table) && (
            <div className="callout warn" role="alert">
              <Icon name="alert" size={16} />
              <span>{t('import.empty')}</span>
            </div>
          )}
          <p className="muted">{t('import.columns.legend')}</p>
          <div className="table-wrap">
            <table className="import-table import-mapping">
              <thead>
                <tr>
                  <th scope="col">{t('import.col.field')}</th>
                  <th scope="col">{t('import.col.column')}</th>
                  <th scope="col">{t('import.col.sample')}</th>
                </tr>
              </thead>
              <tbody>
                {columns.map((column) => {
                  const index = mapping[column.key];
                  const sample = typeof index === 'number' ? file.table.rows[0]?.[index] ?? '' : '';
                  const id = `import-map-${column.key}`;
                  return (
                    <tr key={column.key}>
                      <th scope="row">
                        <label htmlFor={id}>
                          {column.label[locale]}
                          {isRequired(column, manager) ? ' *' : ''}
                        </label>
                        {column.help && <span className="cell-sub">{column.help[locale]}</span>}
                      </th>
                      <td>
                        <select
                          id={id}
                          className="input"
                          value={typeof index === 'number' ? String(index) : ''}
                          onChange={(ev) =>
                            setMapping({ ...mapping, [column.key]: ev.target.value === '' ? null : Number(ev.target.value) })
                          }
                        >
                          <option value="">{t('import.notImported')}</option>
                          {file.table.headers.map((header, i) => (
                            <option key={i} value={String(i)}>
                              {header.trim() === '' ? t('import.columnN', { n: i + 1 }) : header}
                            </option>
                          ))}
                        </select>
                      </td>
                      <td className="import-sample">{sample.trim() === '' ? '—' : sample}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
          {missingRequired.length > 0 && (
            <div className="callout warn" role="status">
              <Icon name="alert" size={16} />
              <span>{t('import.requiredMissing', { fields: missingRequired.map((c) => c.label[locale]).join(', ') })}</span>
            </div>
          )}
          <div className="row import-actions">
            <button type="button" className="btn" onClick={() => setStep('file')}>
              <Icon name="chevron-left" size={16} />
              {t('import.back')}
            </button>
            <button
              type="button"
              className="btn primary"
              disabled={busy || missingRequired.length > 0 || !hasData(file.table)}
              onClick={() => void runCheck()}
            >
              {t('import.check')}
              <Icon name="chevron-right" size={16} />
            </button>
          </div>
          {progressLine}
        </section>
      )}

      {step === 'review' && check && (
        <ReviewStep
          check={check}
          entityTitle={entityTitle}
          rowFilter={rowFilter}
          setRowFilter={setRowFilter}
          skipErrors={skipErrors}
          setSkipErrors={setSkipErrors}
          blockers={blockers}
          busy={busy}
          progress={progressLine}
          heading={heading('import.review.title')}
          onBack={() => setStep('columns')}
          onImport={() => void runImport()}
          onReport={() => void downloadReport()}
        />
      )}

      {step === 'done' && report && (
        <section className="card import-card">
          <div className="card-header">{heading('import.done.title')}</div>
          <p className="card-description">
            {report.sourceLabel} — {entityTitle}
          </p>
          <div className="grid counts import-counts">
            {reportCounters
              .filter((key) => Number(report[key] ?? 0) > 0)
              .map((key) => (
                <StatCard key={key} label={t(`import.count.${key}`)} value={count(Number(report[key]))} />
              ))}
          </div>
          {rentSync.state === 'running' && <p className="muted" role="status">{t('import.done.rentRunning')}</p>}
          {rentSync.state === 'done' && rentSync.inserted > 0 && (
            <div className="banner success" role="status">
              <Icon name="check-circle" size={18} />
              <div className="banner-body">{t('import.done.rentSynced', { count: rentSync.inserted })}</div>
            </div>
          )}
          {rentSync.state === 'failed' && (
            <div className="banner warn" role="alert">
              <Icon name="alert" size={18} />
              <div className="banner-body">{t('import.done.rentFailed', { message: errorMessage(rentSync.error, locale) })}</div>
              <button type="button" className="btn small banner-action" onClick={() => void runRentSync()}>
                {t('import.done.retry')}
              </button>
            </div>
          )}
          {doneBatch?.undoneAt ? (
            <div className="callout warn import-done-undone" role="status">
              <Icon name="alert" size={16} />
              <span>{t('import.done.undone', { date: formatInstant(doneBatch.undoneAt, locale, organization.timeZone || null) })}</span>
            </div>
          ) : (
          <div className="callout">
            <Icon name="info" size={16} />
            <span>
              {t(
                entity === 'leases'
                  ? 'import.done.undo.leases'
                  : entity === 'history' || entity === 'expenses'
                    ? 'import.done.undo.operations'
                    : 'import.done.undo.batch',
              )}{' '}
              {t('audit.importHint')}
            </span>
          </div>
          )}
          <div className="row import-actions">
            <button type="button" className="btn primary" onClick={newImport}>
              <Icon name="plus" size={16} />
              {t('import.newImport')}
            </button>
            <button type="button" className="btn" onClick={() => void downloadReport()}>
              <Icon name="download" size={16} />
              {t('import.report.download')}
            </button>
          </div>
        </section>
      )}

      <ImportBatchesPanel batches={batches} onChanged={loadBatches} notices={notices} />
    </div>
  );
}

interface ReviewStepProps {
  check: CheckResult;
  entityTitle: string;
  rowFilter: RowFilter;
  setRowFilter: (filter: RowFilter) => void;
  skipErrors: boolean;
  setSkipErrors: (skip: boolean) => void;
  blockers: string[];
  busy: boolean;
  progress: ReactNode;
  heading: ReactNode;
  onBack: () => void;
  onImport: () => void;
  onReport: () => void;
}

function ReviewStep(props: ReviewStepProps) {
  const { t, locale } = useApp();
  const { check, rowFilter, blockers, busy } = props;
  const { counts } = check;
  const shown = rowFilter === 'all' ? check.rows : check.rows.filter((row) => row.status === rowFilter);
  const visible = shown.slice(0, reviewRowLimit);
  const summary = reviewSummary(check, locale);
  const count = (n: number) => formatNumber(locale, n, 0);
  const filterCount = (filter: RowFilter) => count(filter === 'all' ? counts.total : counts[filter]);

  return (
    <section className="card import-card">
      <div className="card-header">{props.heading}</div>
      <p className="card-description">
        {check.batch.sourceLabel} — {props.entityTitle}
      </p>
      <div className={classes('callout', counts.error > 0 && 'warn', 'import-summary')}>
        <Icon name={counts.error > 0 ? 'alert' : 'info'} size={16} />
        <div>
          <strong>{t('import.review.summary')}</strong>
          <ul>
            {summary.map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
        </div>
      </div>
      <div className="grid counts import-stats">
        <StatCard label={t('import.stat.create')} value={count(counts.create)} />
        <StatCard label={t('import.stat.duplicate')} value={count(counts.duplicate)} sub={t('import.stat.duplicateSub')} />
        <StatCard label={t('import.stat.ignored')} value={count(counts.ignored)} />
        <StatCard label={t('import.stat.error')} value={count(counts.error)} tone={counts.error > 0 ? 'danger' : undefined} />
      </div>
      <div className="row import-filters" role="group" aria-label={t('import.filter.label')}>
        {FILTERS.map((filter) => (
          <button
            key={filter}
            type="button"
            className={classes('btn small', rowFilter === filter && 'primary')}
            aria-pressed={rowFilter === filter}
            onClick={() => props.setRowFilter(filter)}
          >
            {t(`import.filter.${filter}`)} ({filterCount(filter)})
          </button>
        ))}
        <button type="button" className="btn small import-report-button" onClick={props.onReport}>
          <Icon name="download" size={14} />
          {t('import.report.download')}
        </button>
      </div>
      {visible.length === 0 ? (
        <p className="muted">{t('import.noRows')}</p>
      ) : (
        <div className="table-wrap">
          <table className="import-table import-review">
            <thead>
              <tr>
                <th scope="col" className="num">{t('import.col.line')}</th>
                <th scope="col">{t('import.col.status')}</th>
                <th scope="col">{t('import.col.content')}</th>
                <th scope="col">{t('import.col.details')}</th>
              </tr>
            </thead>
            <tbody>
              {visible.map((row) => (
                <tr key={row.line} data-line={row.line} data-status={row.status}>
                  <td className="num">{row.line}</td>
                  <td>
                    <Badge tone={STATUS_TONES[row.status]}>{t(`import.status.${row.status}`)}</Badge>
                  </td>
                  <td>{row.summary}</td>
                  <td>
                    {row.issues.length === 0 ? (
                      '—'
                    ) : (
                      <ul className="import-issues">
                        {row.issues.map((issue, i) => (
                          <li key={i} className={issue.severity}>
                            <Icon name={issue.severity === 'error' ? 'alert' : 'info'} size={14} />
                            <span className="sr-only">{t(issue.severity === 'error' ? 'import.issue.error' : 'import.issue.notice')}</span>
                            {issue.field && <span className="tag">{columnLabel(check.entity, issue.field, locale)}</span>}
                            <span>{issue.message}</span>
                          </li>
                        ))}
                      </ul>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {shown.length > reviewRowLimit && <p className="muted">{t('import.moreRows', { count: count(shown.length - reviewRowLimit) })}</p>}
      {counts.create > 0 && counts.error > 0 && (
        <div className="field check import-skip">
          <label>
            <input type="checkbox" checked={props.skipErrors} onChange={(ev) => props.setSkipErrors(ev.target.checked)} />
            {t('import.skipErrors', { create: count(counts.create), errors: count(counts.error) })}
          </label>
        </div>
      )}
      <div className="row import-actions">
        <button type="button" className="btn" onClick={props.onBack}>
          <Icon name="chevron-left" size={16} />
          {t('import.back')}
        </button>
        <button type="button" className="btn primary" disabled={busy || blockers.length > 0} onClick={props.onImport}>
          {t('import.execute', { count: count(counts.create) })}
        </button>
      </div>
      {props.progress}
      {blockers.length === 0 ? (
        <p className="muted">{t('import.allOrNothing')}</p>
      ) : (
        <div className="callout warn import-blockers" role="status">
          <Icon name="alert" size={16} />
          <div>
            <strong>{t('import.blockedBecause')}</strong>
            <ul>
              {blockers.map((blocker) => (
                <li key={blocker}>{blocker}</li>
              ))}
            </ul>
          </div>
        </div>
      )}
    </section>
  );
}
