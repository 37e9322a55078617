// The cash point view: the treasury of one day per currency, with its lists and the CSV export.
import { Fragment, useMemo } from 'react';
import { useLongWork, WorkButton } from '../controls/busy';
import { askSavePath } from '../controls/dialogs';
import { useApp } from '../controls/context';
import { Badge, Card, MoneyText, StatCard } from '../controls/display';
import { useLoader } from '../controls/loader';
import { ErrorBanner, Notices, useNotices } from '../controls/notices';
import { Icon } from '../controls/icons';
import { api } from '../lib/api';
import { formatDate, formatMoney, translate, type Language } from '../lib/i18n';
import { money } from '../../vodedud-core/money';
import type { DayOperations } from '../lib/wire/daybook';
import { cashPointCsv, cashPointCsvFileName, cashPointTotals } from './cashPoint';
import { saveCashPointPdf } from './cashPointPdf';

/**
 * Asks where to save the day's CSV and writes it. Answers the path written, or null when the
 * dialog was cancelled (nothing is written then).
 */
export async function saveCashPointCsv(
  locale: Language,
  operations: DayOperations,
  ownerName?: string | null,
  onWriting?: () => void,
): Promise<string | null> {
  const path = await askSavePath(cashPointCsvFileName(locale, operations.date, ownerName), 'CSV', 'csv');
  if (path === null) return null;
  onWriting?.();
  await api.writeTextFile(path, cashPointCsv(locale, operations));
  return path;
}

function joined(...parts: (string | null | undefined)[]): string {
  return parts
    .map((part) => (part ?? '').trim())
    .filter((part) => part !== '')
    .join(' · ');
}

export interface CashPointViewProps {
  date: string;
  ownerId: string | null;
}

export function CashPointView({ date, ownerId }: CashPointViewProps) {
  const app = useApp();
  const { t, locale, organization } = app;
  const notices = useNotices();
  const day = useLoader(async () => await api.dayOperations(date, ownerId), [date, ownerId]);
  const operations = day.error === null ? day.data : undefined;
  const totals = useMemo(() => (operations ? cashPointTotals(operations.date, operations) : []), [operations]);

  const method = (m: string | null | undefined) => (m ? t('method.' + m) : '\u2014');
  const amount = (minor: number, currency: string) => formatMoney(money(minor, currency), { locale });

  const ownerName = app.ownerFilter ? app.ownerFilterName : null;
  const exported = (path: string | null | undefined) => {
    if (typeof path === 'string') notices.setMessage(t('cashPoint.exported', { path }));
  };
  // One export at a time: its button shows the work until the notice is there.
  const work = useLongWork();
  const exportCsv = () => {
    if (!operations) return;
    void work.start('csv', async (report) =>
      exported(await notices.run(async () => await saveCashPointCsv(locale, operations, ownerName, () => report(t('cashPoint.writingCsv'))))),
    );
  };
  const exportPdf = () => {
    if (!operations) return;
    void work.start('pdf', async (report) =>
      exported(
        await notices.run(
          async () =>
            await saveCashPointPdf(
              operations,
              { organization, locale, today: app.today, appVersion: app.appVersion, ownerName },
              () => report(t('cashPoint.writingPdf')),
            ),
        ),
      ),
    );
  };

  return (
    <div className="stack cash-point">
      <div className="row">
        <WorkButton work={work} name="csv" icon="download" disabled={!operations} onClick={exportCsv} locale={locale}>
          {t('cashPoint.exportCsv')}
        </WorkButton>
        <WorkButton work={work} name="pdf" icon="download" disabled={!operations} onClick={exportPdf} locale={locale}>
          {t('cashPoint.exportPdf')}
        </WorkButton>
      </div>
      <Notices notices={notices} locale={locale} />
      {day.error !== null && <ErrorBanner error={day.error} locale={locale} />}
      {operations && totals.length === 0 && (
        <Card>
          <p className="muted">{t('cashPoint.empty')}</p>
        </Card>
      )}
      {operations &&
        totals.map((total) => {
          const code = total.currency;
          const receipts = operations.receipts.filter((r) => r.currency === code && r.receivedOn === operations.date);
          const reversals = operations.reversals.filter((r) => r.currency === code && r.occurredOn === operations.date);
          const paid = operations.expenses.filter((e) => e.currency === code && e.paidOn === operations.date);
          const due = operations.charges.filter(
            (c) => c.currency === code && c.dueDate === operations.date && c.amountMinor - c.amountPaidMinor > 0,
          );
          return (
            <Card
              key={code}
              title={
                <>
                  {t('cashPoint.title', { currency: code })}{' '}
                  {code === organization.reportingCurrency && <Badge tone="info">{t('cashPoint.reporting')}</Badge>}
                </>
              }
            >
              <div className="grid cols-4">
                <StatCard
                  label={t('cashPoint.receipts')}
                  tone="success"
                  amountMinor={total.receiptsMinor}
                  currency={code}
                  sub={translate(locale, total.receiptsCount === 1 ? 'cashPoint.receiptsSub.one' : 'cashPoint.receiptsSub.other', {
                    count: total.receiptsCount,
                  })}
                />
                <StatCard
                  label={t('cashPoint.reversals')}
                  tone={total.reversalsMinor !== 0 ? 'danger' : undefined}
                  amountMinor={total.reversalsMinor}
                  currency={code}
                />
                <StatCard label={t('cashPoint.expensesPaid')} amountMinor={total.expensesPaidMinor} currency={code} />
                <StatCard
                  label={t('cashPoint.net')}
                  tone={total.netMinor < 0 ? 'danger' : 'success'}
                  amountMinor={total.netMinor}
                  currency={code}
                  sub={t('cashPoint.netHint')}
                />
              </div>
              {total.byMethod.length > 0 && (
                <>
                  <h3>{t('cashPoint.byMethod')}</h3>
                  <div className="table-wrap">
                    <table>
                      <thead>
                        <tr>
                          <th>{t('cashPoint.col.method')}</th>
                          <th className="num">{t('cashPoint.col.count')}</th>
                          <th className="num">{t('cashPoint.col.amount')}</th>
                        </tr>
                      </thead>
                      <tbody>
                        {total.byMethod.map((m) => (
                          <tr key={m.method}>
                            <td>{method(m.method)}</td>
                            <td className="num">{m.count}</td>
                            <td className="num">{amount(m.amountMinor, code)}</td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </div>
                </>
              )}
              {receipts.length > 0 && (
                <>
                  <h3>{t('cashPoint.receiptList')}</h3>
                  <div className="table-wrap">
                    <table>
                      <thead>
                        <tr>
                          <th>{t('cashPoint.col.reference')}</th>
                          <th>{t('cashPoint.col.party')}</th>
                          <th>{t('cashPoint.col.method')}</th>
                          <th className="num">{t('cashPoint.col.amount')}</th>
                        </tr>
                      </thead>
                      <tbody>
                        {receipts.map((r) => (
                          <tr key={r.id}>
                            <td>
                              <button
                                type="button"
                                className="btn link"
                                title={t('cashPoint.open')}
                                onClick={() => app.navigate('payments', { paymentId: r.id, date: r.receivedOn })}
                              >
                                {r.receiptNumber || r.reference || '\u2014'}
                              </button>
                            </td>
                            <td>
                              {joined(r.tenantName, r.propertyName, r.unitLabel)}
                              {r.reversedOn && (
                                <>
                                  {' '}
                                  <Badge tone="danger">
                                    {t('cashPoint.laterReversed', { date: formatDate(locale, r.reversedOn) })}
                                  </Badge>
                                </>
                              )}
                            </td>
                            <td>{method(r.method)}</td>
                            <td className="num">{amount(r.amountMinor, code)}</td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </div>
                </>
              )}
              {reversals.length > 0 && (
                <>
                  <h3>{t('cashPoint.reversalList')}</h3>
                  <div className="table-wrap">
                    <table>
                      <thead>
                        <tr>
                          <th>{t('cashPoint.col.reference')}</th>
                          <th>{t('cashPoint.col.party')}</th>
                          <th>{t('cashPoint.col.method')}</th>
                          <th className="num">{t('cashPoint.col.amount')}</th>
                        </tr>
                      </thead>
                      <tbody>
                        {reversals.map((v) => (
                          <tr key={v.id}>
                            <td>
                              <button
                                type="button"
                                className="btn link"
                                title={t('cashPoint.open')}
                                onClick={() => app.navigate('payments', { paymentId: v.paymentId, date: v.receivedOn })}
                              >
                                {v.receiptNumber || '\u2014'}
                              </button>
                            </td>
                            <td>
                              {joined(v.tenantName, v.propertyName)}
                              <div className="muted sub-line">
                                {t('cashPoint.ofPayment', { date: formatDate(locale, v.receivedOn) })}
                                {v.reason.trim() !== '' && ` — ${v.reason.trim()}`}
                              </div>
                            </td>
                            <td>{method(v.method)}</td>
                            <td className="num">{amount(-v.amountMinor, code)}</td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </div>
                </>
              )}
              {paid.length > 0 && (
                <>
                  <h3>{t('cashPoint.expenseList')}</h3>
                  <div className="table-wrap">
                    <table>
                      <thead>
                        <tr>
                          <th>{t('cashPoint.kind.expense')}</th>
                          <th>{t('cashPoint.col.property')}</th>
                          <th>{t('cashPoint.col.method')}</th>
                          <th className="num">{t('cashPoint.col.amount')}</th>
                        </tr>
                      </thead>
                      <tbody>
                        {paid.map((e) => (
                          <tr key={e.id}>
                            <td>
                              <button
                                type="button"
                                className="btn link"
                                title={t('cashPoint.open')}
                                onClick={() => app.navigate('expenses', { expenseId: e.id, date: e.incurredOn })}
                              >
                                {e.description}
                              </button>
                              {e.vendor && <div className="muted sub-line">{e.vendor}</div>}
                            </td>
                            <td>{e.propertyName}</td>
                            <td>{method(e.paidWith)}</td>
                            <td className="num">{amount(-e.amountMinor, code)}</td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </div>
                </>
              )}
              {total.expensesIncurredCount !== 0 && (
                <p className="muted">
                  {t('cashPoint.incurred', {
                    amount: amount(total.expensesIncurredMinor, code),
                    count: total.expensesIncurredCount,
                  })}
                </p>
              )}
              {due.length > 0 && (
                <>
                  <h3>{t('cashPoint.chargeList')}</h3>
                  <div className="table-wrap">
                    <table>
                      <thead>
                        <tr>
                          <th>{t('cashPoint.kind.due')}</th>
                          <th>{t('cashPoint.col.party')}</th>
                          <th className="num">{t('cashPoint.col.amount')}</th>
                        </tr>
                      </thead>
                      <tbody>
                        {due.map((c) => (
                          <Fragment key={c.id}>
                            <tr>
                              <td>
                                <button
                                  type="button"
                                  className="btn link"
                                  title={t('cashPoint.open')}
                                  onClick={() => app.navigate('charges', { chargeId: c.id, date: c.dueDate })}
                                >
                                  {c.description}
                                </button>
                              </td>
                              <td>{joined(c.tenantName, c.propertyName, c.unitLabel)}</td>
                              <td className="num">
                                <MoneyText amountMinor={c.amountMinor} currency={code} />
                                <div className="muted sub-line">
                                  {t('cashPoint.outstanding', { amount: amount(c.amountMinor - c.amountPaidMinor, code) })}
                                </div>
                              </td>
                            </tr>
                          </Fragment>
                        ))}
                      </tbody>
                    </table>
                  </div>
                </>
              )}
            </Card>
          );
        })}
      <p className="muted">{t('cashPoint.rule')}</p>
    </div>
  );
}
