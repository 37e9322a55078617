// The accounting screen: the journal of a period with its trial balance and the chart of
// accounts of the organization's standard, and the journal's export to CSV.
import { useMemo, useState, type ReactNode } from 'react';
import { chartOfAccounts } from '../../vodedud-core/accounting/charts';
import { statementLinesOfSums, trialBalance, type StatementLine } from '../../vodedud-core/accounting/statements';
import { money } from '../../vodedud-core/money';
import { useLongWork, WorkButton } from '../controls/busy';
import { useApp } from '../controls/context';
import { askSavePath } from '../controls/dialogs';
import { Card, classes } from '../controls/display';
import { Icon } from '../controls/icons';
import { useLoader } from '../controls/loader';
import { ErrorBanner, Notices, useNotices } from '../controls/notices';
import { api, errorText } from '../lib/api';
import { formatDate, formatMoney, type Language } from '../lib/i18n';
import { journalRowsOf } from '../lib/journalTable';
import type { JournalFilter, JournalRow } from '../lib/wire/journal';
import { PeriodBar } from '../reports/PeriodBar';
import { PERIOD_MODES, usePeriodPicker } from '../reports/periodPicker';
import { accountCodesOf, journalFileName, shownAccount } from './journal';

export const ACCOUNTING_TABS = ['journal', 'trial', 'chart'] as const;
/** Entries shown at once in the journal tab; an entry's lines are never split between pages. */
export const JOURNAL_PAGE_SIZE = 100;
type Tab = (typeof ACCOUNTING_TABS)[number];

export function AccountingScreen() {
  const app = useApp();
  const { t, locale, today, organization } = app;
  const ownerId = app.ownerFilter || null;
  const standard = organization.accountingStandard;
  const picker = usePeriodPicker(today, locale, 'month', organization.fiscalYearStartMonth ?? 1);
  const { start, end } = picker.period;
  const period = useMemo(() => ({ start, end }), [start, end]);
  const [tab, setTab] = useState<Tab>('journal');
  const notices = useNotices();

  const filter: JournalFilter = useMemo(
    () => ({ from: start, to: end, ...(ownerId ? { ownerId } : {}) }),
    [start, end, ownerId],
  );
  // One page of the period's entries at a time: a year of a large book is hundreds of thousands
  // of lines, which the page would take seconds to receive and lay out. A new filter starts again
  // from its first page.
  const [paging, setPaging] = useState({ filter, offset: 0 });
  const offset = paging.filter === filter ? paging.offset : 0;
  const journal = useLoader(async () => {
    const page = await api.listJournal(filter, { offset, limit: JOURNAL_PAGE_SIZE });
    return { rows: journalRowsOf(page), total: page.total, offset };
  }, [filter, offset]);
  const shown = journal.error === null ? journal.data : undefined;

  // The export runs once at a time; its button shows the work until the notice is there.
  const work = useLongWork();
  const exportJournal = () =>
    work.start('journal', async (report) => {
      notices.setError(null);
      notices.setMessage(null);
      try {
        const name = journalFileName(organization.name, picker.period, ownerId ? app.ownerFilterName : null);
        const path = await askSavePath(name, 'CSV', 'csv');
        if (path === null) return;
        report(t('accounting.exporting'));
        const done = await api.exportJournalCsv(filter, path, accountCodesOf(standard));
        notices.setMessage(t('accounting.exported', { count: done.rows, path: done.path }));
      } catch (error) {
        notices.setError(errorText(error));
      }
    });

  return (
    <div className="stack accounting">
      <PeriodBar picker={picker} modes={PERIOD_MODES}>
        <WorkButton work={work} name="journal" icon="download" title={t('accounting.exportTitle')} onClick={() => void exportJournal()} locale={locale}>
          {t('accounting.export')}
        </WorkButton>
      </PeriodBar>
      <Notices notices={notices} locale={locale} />
      {journal.error !== null && <ErrorBanner error={journal.error} locale={locale} />}
      <div className="tabs" role="tablist">
        {ACCOUNTING_TABS.map((key) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={classes('tab', tab === key && 'active')}
            onClick={() => setTab(key)}
          >
            {t(`accounting.tab.${key}`)}
          </button>
        ))}
      </div>
      <div role="tabpanel" className="stack">
        {tab === 'journal' && (
          <JournalTab
            rows={shown?.rows ?? []}
            standard={standard}
            loading={journal.loading && journal.error === null}
            pager={(live: boolean) =>
              shown && shown.total > JOURNAL_PAGE_SIZE ? (
                <JournalPager
                  offset={shown.offset}
                  total={shown.total}
                  live={live}
                  onOffset={(next) => setPaging({ filter, offset: next })}
                />
              ) : null
            }
          />
        )}
        {tab === 'trial' && <PeriodTrialBalance period={period} ownerId={ownerId} standard={standard} />}
        {tab === 'chart' && <ChartTab standard={standard} />}
      </div>
    </div>
  );
}

function amountOrEmpty(language: Language, minor: number, currency: string): string {
  return minor === 0 ? '' : formatMoney(money(minor, currency), { locale: language });
}

/**
 * The pager of the journal tab: the range of entries shown and the previous and next pages. Its
 * buttons stay usable while a page loads, so the focus stays on them from page to page.
 */
function JournalPager({
  offset,
  total,
  live,
  onOffset,
}: {
  offset: number;
  total: number;
  /** The one pager of the card whose range is announced when it changes. */
  live: boolean;
  onOffset: (offset: number) => void;
}) {
  const { t } = useApp();
  const range = { first: offset + 1, last: Math.min(offset + JOURNAL_PAGE_SIZE, total), total };
  return (
    <div className="journal-pager">
      <button
        type="button"
        className="btn small"
        aria-label={t('accounting.previous')}
        title={t('accounting.previous')}
        disabled={offset === 0}
        onClick={() => onOffset(Math.max(0, offset - JOURNAL_PAGE_SIZE))}
      >
        <Icon name="chevron-left" size={14} />
      </button>
      <span className="muted" aria-live={live ? 'polite' : undefined}>
        {t('accounting.range', range)}
      </span>
      <button
        type="button"
        className="btn small"
        aria-label={t('accounting.next')}
        title={t('accounting.next')}
        disabled={offset + JOURNAL_PAGE_SIZE >= total}
        onClick={() => onOffset(offset + JOURNAL_PAGE_SIZE)}
      >
        <Icon name="chevron-right" size={14} />
      </button>
    </div>
  );
}

function JournalTab({
  rows,
  standard,
  loading,
  pager,
}: {
  rows: readonly JournalRow[];
  standard: string;
  loading: boolean;
  /** The pager above the table (announced) or below it. */
  pager: (live: boolean) => ReactNode;
}) {
  const { t, locale } = useApp();
  return (
    <Card title={t('accounting.journalTitle', { standard })}>
      {pager(true)}
      {rows.length === 0 ? (
        <p className="muted">{t(loading ? 'common.loading' : 'common.none')}</p>
      ) : (
        <div className="table-wrap">
          <table className="journal-table">
            <thead>
              <tr>
                <th>{t('common.date')}</th>
                <th>{t('accounting.account')}</th>
                <th>{t('common.description')}</th>
                <th className="num">{t('accounting.debit')}</th>
                <th className="num">{t('accounting.credit')}</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row, index) => {
                const account = shownAccount(standard, locale, row);
                return (
                  <tr key={`${row.entryId}-${index}`}>
                    <td>{formatDate(locale, row.entryDate)}</td>
                    <td>
                      <span className="num">{account.code}</span> {account.name}
                      {account.postedCode !== null && (
                        <div className="muted sub-line">{t('accounting.postedCode', { code: account.postedCode })}</div>
                      )}
                    </td>
                    <td>
                      {row.description}
                      <div className="muted sub-line">
                        {t('source.' + row.sourceType)}
                        {row.memo ? ` — ${row.memo}` : ''}
                      </div>
                    </td>
                    <td className="num">{amountOrEmpty(locale, row.debitMinor, row.currency)}</td>
                    <td className="num">{amountOrEmpty(locale, row.creditMinor, row.currency)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      {rows.length > 0 && pager(false)}
    </Card>
  );
}

/** The trial balance of the period over the journal's sums (every line of the period, not one page of them). */
function PeriodTrialBalance({
  period,
  ownerId,
  standard,
}: {
  period: { start: string; end: string };
  ownerId: string | null;
  standard: string;
}) {
  const { t, locale } = useApp();
  const sums = useLoader(async () => statementLinesOfSums(await api.journalSums(period)), [period]);
  if (sums.error !== null) return <ErrorBanner error={sums.error} locale={locale} />;
  if (sums.data === undefined)
    return (
      <Card>
        <p className="muted">{t('common.loading')}</p>
      </Card>
    );
  return <TrialBalanceTab lines={sums.data} period={period} standard={standard} ownerId={ownerId} />;
}

export function TrialBalanceTab({
  lines,
  period,
  standard,
  ownerId,
}: {
  lines: readonly StatementLine[];
  period: { start: string; end: string };
  standard: string;
  ownerId: string | null;
}) {
  const { t, locale } = useApp();
  const balances = useMemo(
    () => trialBalance(lines, period, standard, { ownerId }),
    [lines, period, standard, ownerId],
  );
  if (balances.length === 0) {
    return (
      <Card>
        <p className="muted">{t('common.none')}</p>
      </Card>
    );
  }
  return (
    <>
      {balances.map((balance) => {
        const code = balance.currency;
        const fmt = (minor: number, signed = false) => formatMoney(money(minor, code), { locale, signed });
        return (
          <Card key={code} title={t('accounting.trialTitle', { currency: code })}>
            <div className="table-wrap">
              <table className="statement-table trial-balance">
                <thead>
                  <tr>
                    <th>{t('accounting.account')}</th>
                    <th className="num">{t('accounting.debit')}</th>
                    <th className="num">{t('accounting.credit')}</th>
                    <th className="num">{t('accounting.balance')}</th>
                  </tr>
                </thead>
                <tbody>
                  {balance.rows.map((row) => (
                    <tr key={row.role}>
                      <td>
                        <span className="num">{row.code}</span> {row.name[locale]}
                      </td>
                      <td className="num">{fmt(row.debitMinor)}</td>
                      <td className="num">{fmt(row.creditMinor)}</td>
                      <td className="num">{fmt(row.balanceMinor, true)}</td>
                    </tr>
                  ))}
                  <tr className="total">
                    <td>{t('accounting.total')}</td>
                    <td className="num">{fmt(balance.totalDebitMinor)}</td>
                    <td className="num">{fmt(balance.totalCreditMinor)}</td>
                    <td className="num trial-check">
                      {balance.totalDebitMinor === balance.totalCreditMinor ? '✓' : '✗'}
                    </td>
                  </tr>
                </tbody>
              </table>
            </div>
          </Card>
        );
      })}
    </>
  );
}

function ChartTab({ standard }: { standard: string }) {
  const { t, locale } = useApp();
  const accounts = useMemo(
    () => [...chartOfAccounts(standard)].sort((a, b) => (a.code < b.code ? -1 : a.code > b.code ? 1 : 0)),
    [standard],
  );
  return (
    <Card title={t('accounting.chartTitle', { standard })}>
      <div className="table-wrap">
        <table>
          <thead>
            <tr>
              <th>{t('accounting.code')}</th>
              <th>{t('accounting.name')}</th>
              <th>{t('accounting.role')}</th>
              <th>{t('accounting.type')}</th>
            </tr>
          </thead>
          <tbody>
            {accounts.map((account) => (
              <tr key={account.role}>
                <td className="num">{account.code}</td>
                <td>{account.name[locale]}</td>
                <td>
                  <code>{account.role}</code>
                </td>
                <td>{t(`accounting.type.${account.type}`)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Card>
  );
}
