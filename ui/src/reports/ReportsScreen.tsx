// The reports screen: from the journal's sums, the income statement, the cash flow and the
// balance sheet of a period, the rent roll of today and the indicators of each property, for
// the whole portfolio or one property, with their consolidation into the reporting currency.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { accountForRole } from '../../vodedud-core/accounting/charts';
import type { ConsolidationRow } from '../../vodedud-core/accounting/consolidation';
import {
  balanceSheet,
  cashFlowStatement,
  incomeStatement,
  rentRoll,
  statementLinesOfSums,
  type AccountLine,
  type StatementLine,
} from '../../vodedud-core/accounting/statements';
import { money } from '../../vodedud-core/money';
import { useApp } from '../controls/context';
import { Card, classes, StatCard } from '../controls/display';
import { useLoader } from '../controls/loader';
import { ErrorBanner } from '../controls/notices';
import { api } from '../lib/api';
import { formatDate, formatMoney, formatPercent, translate, type Language } from '../lib/i18n';
import type { Property } from '../lib/wire/properties';
import { ConsolidationPanel } from './ConsolidationPanel';
import { propertyKpis } from './kpi';
import { PeriodBar } from './PeriodBar';
import { usePeriodPicker, type PeriodMode } from './periodPicker';

export const REPORT_TABS = ['income', 'cashflow', 'balance', 'rentRoll', 'kpi'] as const;
type Tab = (typeof REPORT_TABS)[number];
const REPORT_MODES: readonly PeriodMode[] = ['month', 'quarter', 'year', 'custom'];
/** The most charges the rent roll reads; a list at this length may leave older ones out. */
export const RENT_ROLL_CHARGE_LIMIT = 5000;
const OPEN_STATUSES = ['due', 'partially_paid', 'overdue'];

const rowsOf = (records: readonly object[]) => records as unknown as readonly ConsolidationRow[];

export function ReportsScreen() {
  const app = useApp();
  const { t, locale, today, organization } = app;
  const ownerId = app.ownerFilter || null;
  const standard = organization.accountingStandard;
  const picker = usePeriodPicker(today, locale, 'year', organization.fiscalYearStartMonth ?? 1);
  const { start, end } = picker.period;
  const period = useMemo(() => ({ start, end }), [start, end]);
  const [tab, setTab] = useState<Tab>('income');
  const [propertyId, setPropertyId] = useState('');

  // A new owner filter brings the choice back to the whole portfolio.
  useEffect(() => setPropertyId(''), [ownerId]);

  // The journal summed by the core for the statements of the period (before it and within it),
  // asked again when the period changes: the lines themselves grow with the book.
  const journal = useLoader(async () => ({ period, lines: statementLinesOfSums(await api.journalSums(period)) }), [period]);
  const properties = useLoader(async () => await api.listProperties(), []);
  const leases = useLoader(async () => await api.listLeases(), []);
  const tenants = useLoader(async () => await api.listTenants(), []);
  const charges = useLoader(
    async () => await api.listCharges({ statuses: OPEN_STATUSES, limit: RENT_ROLL_CHARGE_LIMIT, ownerId }),
    [ownerId],
  );

  const kept = useMemo(
    () => (properties.data ?? []).filter((p) => !ownerId || p.ownerId === ownerId),
    [properties.data, ownerId],
  );
  const chosen = kept.filter((p) => propertyId === '' || p.id === propertyId);
  // Sums of another period answer nothing about this one: until this period's come, none show.
  const current = journal.data?.period === period ? journal.data : undefined;
  const lines = useMemo(() => current?.lines ?? [], [current]);
  const journalLoading = current === undefined && journal.error === null;
  const filter = useMemo(() => ({ propertyId: propertyId || null, ownerId }), [propertyId, ownerId]);

  const income = useMemo(() => incomeStatement(lines, period, standard, filter), [lines, period, standard, filter]);
  const cash = useMemo(() => cashFlowStatement(lines, period, filter), [lines, period, filter]);
  const balance = useMemo(() => balanceSheet(lines, period.end, standard, filter), [lines, period.end, standard, filter]);

  return (
    <div className="stack reports">
      <PeriodBar picker={picker} modes={REPORT_MODES}>
        <label className="inline-select">
          <span className="sr-only">{t('common.property')}</span>
          <select value={propertyId} onChange={(event) => setPropertyId(event.target.value)}>
            <option value="">{t('reports.wholePortfolio')}</option>
            {kept.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        </label>
      </PeriodBar>
      {journal.error !== null && <ErrorBanner error={journal.error} locale={locale} />}
      <div className="tabs" role="tablist">
        {REPORT_TABS.map((key) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={classes('tab', tab === key && 'active')}
            onClick={() => setTab(key)}
          >
            {t(`reports.tab.${key}`)}
          </button>
        ))}
      </div>
      <div role="tabpanel" className="stack">
        {tab === 'income' && (
          <>
            <ConsolidationPanel
              rows={rowsOf(
                income.map((s) => ({
                  currency: s.currency,
                  revenue: s.totalRevenueMinor,
                  noi: s.netOperatingIncomeMinor,
                  net: s.netResultMinor,
                })),
              )}
              metrics={[
                { key: 'revenue', label: t('consolidation.revenue') },
                { key: 'noi', label: t('consolidation.noi') },
                { key: 'net', label: t('consolidation.netResult') },
              ]}
              asOf={period.end}
            />
            {income.length === 0 ? (
              <NoneCard loading={journalLoading} />
            ) : (
              income.map((s) => (
                <Card key={s.currency} title={t('reports.incomeTitle', { currency: s.currency, standard })}>
                  <table className="statement-table">
                    <tbody>
                      <Heading>{t('reports.revenue')}</Heading>
                      <AccountRows lines={s.revenue} currency={s.currency} />
                      <Total label={t('reports.totalRevenue')} minor={s.totalRevenueMinor} currency={s.currency} />
                      <Heading>{t('reports.operatingExpenses')}</Heading>
                      <AccountRows lines={s.operatingExpenses} currency={s.currency} />
                      <Total label={t('reports.noi')} minor={s.netOperatingIncomeMinor} currency={s.currency} signed />
                      {s.nonOperatingExpenses.length > 0 && (
                        <>
                          <Heading>{t('reports.nonOperating')}</Heading>
                          <AccountRows lines={s.nonOperatingExpenses} currency={s.currency} />
                        </>
                      )}
                      <Total label={t('reports.netResult')} minor={s.netResultMinor} currency={s.currency} signed />
                    </tbody>
                  </table>
                </Card>
              ))
            )}
          </>
        )}
        {tab === 'cashflow' && (
          <>
            <ConsolidationPanel
              rows={rowsOf(cash.map((s) => ({ currency: s.currency, closing: s.closingCashMinor })))}
              metrics={[{ key: 'closing', label: t('consolidation.closingCash') }]}
              asOf={period.end}
            />
            {cash.length === 0 ? (
              <NoneCard loading={journalLoading} />
            ) : (
              cash.map((s) => (
                <Card key={s.currency} title={t('reports.cashflowTitle', { currency: s.currency })}>
                  <div className="grid cols-4">
                    <StatCard label={t('reports.openingCash')} amountMinor={s.openingCashMinor} currency={s.currency} />
                    <StatCard
                      label={t('reports.operatingCash')}
                      tone={s.netOperatingMinor >= 0 ? 'success' : 'danger'}
                      amountMinor={s.netOperatingMinor}
                      currency={s.currency}
                    />
                    <StatCard label={t('reports.financingCash')} amountMinor={s.netFinancingMinor} currency={s.currency} />
                    <StatCard label={t('reports.closingCash')} amountMinor={s.closingCashMinor} currency={s.currency} />
                  </div>
                  <div className="table-wrap">
                    <table>
                      <thead>
                        <tr>
                          <th>{t('reports.kind')}</th>
                          <th>{t('reports.category')}</th>
                          <th className="num">{t('reports.inflows')}</th>
                          <th className="num">{t('reports.outflows')}</th>
                        </tr>
                      </thead>
                      <tbody>
                        {s.inflows.map((item) => (
                          <tr key={`in-${item.sourceType}`}>
                            <td>{t('source.' + item.sourceType)}</td>
                            <td>{t('cashflow.' + item.category)}</td>
                            <td className="num">{fmt(locale, item.amountMinor, s.currency)}</td>
                            <td />
                          </tr>
                        ))}
                        {s.outflows.map((item) => (
                          <tr key={`out-${item.sourceType}`}>
                            <td>{t('source.' + item.sourceType)}</td>
                            <td>{t('cashflow.' + item.category)}</td>
                            <td />
                            <td className="num">{fmt(locale, item.amountMinor, s.currency)}</td>
                          </tr>
                        ))}
                        {s.byAccount.map((account) => {
                          const chart = accountForRole(standard, account.role);
                          return (
                            <tr key={`acc-${account.role}`} className="muted-row">
                              <td colSpan={2}>
                                {chart.code} {chart.name[locale]}
                              </td>
                              <td className="num">{fmt(locale, account.openingMinor, s.currency)}</td>
                              <td className="num">{fmt(locale, account.closingMinor, s.currency)}</td>
                            </tr>
                          );
                        })}
                      </tbody>
                    </table>
                  </div>
                </Card>
              ))
            )}
          </>
        )}
        {tab === 'balance' && (
          <>
            <ConsolidationPanel
              rows={rowsOf(
                balance.map((s) => ({
                  currency: s.currency,
                  assets: s.totalAssetsMinor,
                  liabilities: s.totalLiabilitiesMinor + s.totalEquityMinor,
                })),
              )}
              metrics={[
                { key: 'assets', label: t('consolidation.assets') },
                { key: 'liabilities', label: t('consolidation.liabilities') },
              ]}
              asOf={period.end}
            />
            {balance.length === 0 ? (
              <NoneCard loading={journalLoading} />
            ) : (
              balance.map((s) => (
                <Card
                  key={s.currency}
                  title={t('reports.balanceTitle', { date: formatDate(locale, period.end), currency: s.currency })}
                >
                  <div className="grid cols-2">
                    <table className="statement-table">
                      <caption>{t('reports.assets')}</caption>
                      <tbody>
                        <AccountRows lines={s.assets} currency={s.currency} />
                        <Total label={t('reports.totalAssets')} minor={s.totalAssetsMinor} currency={s.currency} />
                      </tbody>
                    </table>
                    <table className="statement-table">
                      <caption>{t('reports.liabilitiesEquity')}</caption>
                      <tbody>
                        <AccountRows lines={s.liabilities} currency={s.currency} />
                        <AccountRows lines={s.equity} currency={s.currency} />
                        <tr>
                          <td>{t('reports.cumulativeResult')}</td>
                          <td className="num">{fmt(locale, s.cumulativeResultMinor, s.currency, true)}</td>
                        </tr>
                        <Total
                          label={`${t('reports.totalLiabilities')} ${s.balanced ? '✓' : '✗'}`}
                          minor={s.totalLiabilitiesMinor + s.totalEquityMinor}
                          currency={s.currency}
                        />
                      </tbody>
                    </table>
                  </div>
                </Card>
              ))
            )}
          </>
        )}
        {tab === 'rentRoll' && (
          <RentRollTab
            properties={chosen}
            leases={leases.data ?? []}
            tenants={tenants.data ?? []}
            charges={charges.data ?? []}
          />
        )}
        {tab === 'kpi' && (
          <KpiTab properties={chosen} leases={leases.data ?? []} lines={lines} period={period} ownerId={ownerId} />
        )}
      </div>
    </div>
  );
}

function fmt(language: Language, minor: number, currency: string, signed = false): string {
  return formatMoney(money(minor, currency), { locale: language, signed });
}

/** "Nothing here", or "loading" while the journal has not answered yet. */
function NoneCard({ loading }: { loading: boolean }) {
  const { t } = useApp();
  return (
    <Card>
      <p className="muted">{t(loading ? 'common.loading' : 'common.none')}</p>
    </Card>
  );
}

function Heading({ children }: { children: ReactNode }) {
  return (
    <tr className="statement-heading">
      <th colSpan={2}>{children}</th>
    </tr>
  );
}

function AccountRows({ lines, currency }: { lines: readonly AccountLine[]; currency: string }) {
  const { locale } = useApp();
  return (
    <>
      {lines.map((line) => (
        <tr key={line.role}>
          <td>
            <span className="num">{line.code}</span> {line.name[locale]}
          </td>
          <td className="num">{fmt(locale, line.amountMinor, currency)}</td>
        </tr>
      ))}
    </>
  );
}

function Total({ label, minor, currency, signed = false }: { label: string; minor: number; currency: string; signed?: boolean }) {
  const { locale } = useApp();
  return (
    <tr className="total">
      <td>{label}</td>
      <td className="num">{fmt(locale, minor, currency, signed)}</td>
    </tr>
  );
}

function RentRollTab({
  properties,
  leases,
  tenants,
  charges,
}: {
  properties: readonly Property[];
  leases: readonly import('../lib/wire/leases').Lease[];
  tenants: readonly import('../lib/wire/tenants').Tenant[];
  charges: readonly import('../lib/wire/charges').Charge[];
}) {
  const { t, locale, today } = useApp();
  const rows = useMemo(
    () =>
      rentRoll({
        units: properties.flatMap((p) =>
          p.units.map((u) => ({
            id: u.id,
            propertyId: p.id,
            label: `${p.name} · ${u.label}`,
            occupancyStatus: u.occupancyStatus,
            currency: p.currency,
          })),
        ),
        leases,
        tenants: tenants.map((tenant) => ({ id: tenant.id, displayName: `${tenant.firstName} ${tenant.lastName}`.trim() })),
        charges,
        asOf: today,
      }),
    [properties, leases, tenants, charges, today],
  );
  const dash = '\u2014';
  return (
    <Card title={t('reports.rentRollTitle', { date: formatDate(locale, today) })}>
      {charges.length >= RENT_ROLL_CHARGE_LIMIT && (
        <p className="banner warn" role="note">
          {t('list.truncated', { count: RENT_ROLL_CHARGE_LIMIT })}
        </p>
      )}
      {rows.length === 0 ? (
        <p className="muted">{t('common.none')}</p>
      ) : (
        <div className="table-wrap">
          <table>
            <thead>
              <tr>
                <th>{t('common.unit')}</th>
                <th>{t('common.status')}</th>
                <th>{t('common.tenant')}</th>
                <th className="num">{t('reports.rent')}</th>
                <th className="num">{t('reports.due')}</th>
                <th>{t('reports.lease')}</th>
                <th className="num">{t('reports.outstanding')}</th>
                <th className="num">{t('reports.overdue')}</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.unitId}>
                  <td>{row.unitLabel}</td>
                  <td>{t('status.' + row.occupancyStatus)}</td>
                  <td>{row.tenantName ?? dash}</td>
                  <td className="num">{row.monthlyRentMinor === null ? dash : fmt(locale, row.monthlyRentMinor, row.currency)}</td>
                  <td className="num">{row.dueDay ?? dash}</td>
                  <td>
                    {row.leaseStartsOn === null
                      ? dash
                      : `${formatDate(locale, row.leaseStartsOn)} → ${row.leaseEndsOn ? formatDate(locale, row.leaseEndsOn) : '∞'}`}
                  </td>
                  <td className="num">{fmt(locale, row.outstandingMinor, row.currency)}</td>
                  <td className="num">{fmt(locale, row.overdueMinor, row.currency)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Card>
  );
}

function KpiTab({
  properties,
  leases,
  lines,
  period,
  ownerId,
}: {
  properties: readonly Property[];
  leases: readonly import('../lib/wire/leases').Lease[];
  lines: readonly StatementLine[];
  period: { start: string; end: string };
  ownerId: string | null;
}) {
  const app = useApp();
  const { t, locale, organization } = app;
  const kpis = useMemo(
    () => propertyKpis(properties, leases, lines, period, organization.accountingStandard, ownerId),
    [properties, leases, lines, period, organization.accountingStandard, ownerId],
  );
  const unknown = kpis.filter((k) => k.figures.grossYield === null || k.figures.unrealizedGainMinor === null);
  const open = (id: string) => app.navigate('properties', { propertyId: id, section: 'patrimony' });
  const complete = (id: string) => (
    <button type="button" className="btn link" onClick={() => open(id)}>
      {t('patrimony.complete')}
    </button>
  );
  const percent = (ratio: number | null, basis: string | null, id: string) =>
    ratio === null ? (
      complete(id)
    ) : (
      <>
        {formatPercent(locale, ratio, 1)}
        {basis && <div className="muted sub-line">{t('patrimony.basis.' + basis)}</div>}
      </>
    );
  return (
    <Card title={t('kpi.title')}>
      {unknown.length > 0 && (
        <div className="banner warn" role="note">
          <div className="banner-body">
            {translate(locale, unknown.length === 1 ? 'patrimony.reportsUnknown.one' : 'patrimony.reportsUnknown.other', {
              count: unknown.length,
            })}
            {' — '}
            {unknown.map((k, index) => (
              <span key={k.property.id}>
                {index > 0 && ', '}
                <button type="button" className="btn link" onClick={() => open(k.property.id)}>
                  {k.property.name}
                </button>
              </span>
            ))}
          </div>
        </div>
      )}
      {kpis.length === 0 ? (
        <p className="muted">{t('common.none')}</p>
      ) : (
        <div className="table-wrap">
          <table className="kpi-table">
            <thead>
              <tr>
                <th>{t('common.property')}</th>
                <th className="num">{t('kpi.annualRent')}</th>
                <th className="num">{t('kpi.noi')}</th>
                <th className="num">{t('kpi.costBasis')}</th>
                <th className="num">{t('kpi.value')}</th>
                <th className="num">{t('patrimony.grossYield')}</th>
                <th className="num">{t('patrimony.capRate')}</th>
                <th className="num">{t('kpi.gain')}</th>
              </tr>
            </thead>
            <tbody>
              {kpis.map(({ property, annualRentMinor, annualIncomeMinor, figures }) => {
                const code = property.currency;
                const value = (property as Property).currentValueMinor;
                return (
                  <tr key={property.id}>
                    <td>{property.name}</td>
                    <td className="num">{fmt(locale, annualRentMinor, code)}</td>
                    <td className="num">{fmt(locale, annualIncomeMinor, code, true)}</td>
                    <td className="num">
                      {figures.costBasisMinor === null ? complete(property.id) : fmt(locale, figures.costBasisMinor, code)}
                    </td>
                    <td className="num">{value === null || value === undefined ? complete(property.id) : fmt(locale, value, code)}</td>
                    <td className="num">{percent(figures.grossYield, figures.grossYieldBasis, property.id)}</td>
                    <td className="num">{percent(figures.capRate, figures.capRateBasis, property.id)}</td>
                    <td className="num">
                      {figures.unrealizedGainMinor === null
                        ? complete(property.id)
                        : fmt(locale, figures.unrealizedGainMinor, code, true)}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      <p className="muted">{t('kpi.note')}</p>
    </Card>
  );
}
