// The dashboard: the figures of a period per currency, their consolidation into the reporting
// currency, the occupancy of the units and the aging of the receivables. On a single day the
// cash point view of that day takes the place of the per-currency figures.
import { useMemo } from 'react';
import { agingReport, occupancySummary, type ReceivableCharge } from '../../vodedud-core/accounting/statements';
import type { ConsolidationRow } from '../../vodedud-core/accounting/consolidation';
import { money } from '../../vodedud-core/money';
import { useApp } from '../controls/context';
import { Badge, Card, EmptyState, StatCard } from '../controls/display';
import { useLoader } from '../controls/loader';
import { ErrorBanner } from '../controls/notices';
import { api } from '../lib/api';
import { formatDate, formatMoney, type Language } from '../lib/i18n';
import type { DashboardSummary } from '../lib/wire/journal';
import type { Property } from '../lib/wire/properties';
import { CashPointView } from '../reports/CashPointView';
import { ConsolidationPanel, type ConsolidationMetric } from '../reports/ConsolidationPanel';
import { PeriodBar } from '../reports/PeriodBar';
import { PatrimonyReminder } from './PatrimonyReminder';
import { PERIOD_MODES, usePeriodPicker } from '../reports/periodPicker';
import {
  agingBarWidth,
  agingBucketName,
  agingTone,
  collectionRateText,
  isShortCard,
  occupancyText,
} from './figures';

/** The most open charges the aging reads; a list at this length may leave older ones out. */
export const AGING_CHARGE_LIMIT = 5000;
const OPEN_STATUSES = ['due', 'partially_paid', 'overdue'];

export function DashboardScreen() {
  const app = useApp();
  const { t, locale, today, organization } = app;
  const ownerId = app.ownerFilter || null;
  const picker = usePeriodPicker(today, locale, 'month', organization.fiscalYearStartMonth ?? 1);
  const { start, end } = picker.period;
  const dayMode = picker.mode === 'day';

  const summary = useLoader(
    async () => await api.dashboardSummary({ start, end }, today, ownerId),
    [start, end, today, ownerId],
  );
  // The summary brings the overdue statuses up to date: the aging is read once each summary has
  // answered (for the owner filter it was asked for), not before.
  const summaryAnswered = summary.data !== undefined || summary.error !== null;
  const charges = useLoader(
    async () =>
      summaryAnswered
        ? await api.listCharges({ statuses: OPEN_STATUSES, limit: AGING_CHARGE_LIMIT, ownerId })
        : undefined,
    [summary.data, summary.error],
  );
  const properties = useLoader(async () => await api.listProperties(), []);
  const kept = useMemo(
    () => (properties.data ?? []).filter((p) => !ownerId || p.ownerId === ownerId),
    [properties.data, ownerId],
  );

  const metrics: ConsolidationMetric[] = [
    { key: 'collectedTotalMinor', label: t('dash.collected'), tone: 'success' },
    { key: 'expensesMinor', label: t('dash.expenses') },
    { key: 'netOperatingMinor', label: t('consolidation.netOperating') },
    { key: 'cashBalanceMinor', label: t('dash.cash') },
    { key: 'receivablesMinor', label: t('consolidation.receivables') },
    { key: 'depositsHeldMinor', label: t('dash.deposits') },
  ];

  return (
    <div className="stack dashboard">
      <PeriodBar picker={picker} modes={PERIOD_MODES} />
      <PatrimonyReminder
        properties={kept}
        onComplete={(propertyId) => app.navigate('properties', { propertyId, section: 'patrimony' })}
      />
      {summary.error !== null && <ErrorBanner error={summary.error} locale={locale} />}
      {properties.data !== undefined && kept.length === 0 && (properties.data.length > 0 && ownerId ? (
        // A manager looking at one owner who holds nothing: that owner's empty state, not the welcome.
        <Card title={app.ownerFilterName || undefined}>
          <EmptyState
            icon="building"
            action={
              <button type="button" className="btn" onClick={() => app.setOwnerFilter('')}>
                {t('ownerFilter.clear')}
              </button>
            }
          >
            {t('ownerFilter.noProperty')}
          </EmptyState>
        </Card>
      ) : (
        <Card title={t('dash.welcome')}>
          <p>{t('dash.noProperty')}</p>
        </Card>
      ))}
      {dayMode ? (
        <CashPointView date={start} ownerId={ownerId} />
      ) : (
        summary.data !== undefined &&
        summary.error === null && (
          <>
            {summary.data.map((record) => (
              <CurrencyCard key={record.currency} summary={record} periodLabel={picker.label} periodEnd={end} />
            ))}
            <ConsolidationPanel rows={summary.data as unknown as readonly ConsolidationRow[]} metrics={metrics} asOf={end} />
          </>
        )
      )}
      <div className="grid cols-2">
        <OccupancyCard properties={kept} />
        <AgingCard charges={charges.data} error={charges.error} />
      </div>
    </div>
  );
}

function CurrencyCard({ summary, periodLabel, periodEnd }: { summary: DashboardSummary; periodLabel: string; periodEnd: string }) {
  const { t, locale, organization } = useApp();
  const code = summary.currency;
  const reporting = organization.reportingCurrency;
  if (isShortCard(summary, reporting)) {
    return (
      <Card title={code}>
        <p className="muted">{t('dash.noOperation')}</p>
      </Card>
    );
  }
  const amount = (minor: number) => formatMoney(money(minor, code), { locale });
  const rate = collectionRateText(locale as Language, summary);
  const endDate = formatDate(locale, periodEnd);
  return (
    <Card
      title={
        <>
          {code} {code === reporting && <Badge tone="info">{t('dash.reporting')}</Badge>}
        </>
      }
    >
      <div className="stack dash-figures">
        <h3 className="dash-row-title">{t('dash.rentRow', { period: periodLabel })}</h3>
        <div className="grid cols-4">
          <StatCard label={t('dash.expected')} amountMinor={summary.rentExpectedMinor} currency={code} title={t('dash.tip.rentExpected')} />
          <StatCard
            label={t('dash.rentSettled')}
            tone="success"
            amountMinor={summary.rentSettledMinor}
            currency={code}
            title={t('dash.tip.rentSettled')}
          />
          <StatCard
            label={t('dash.rentOutstanding')}
            tone={summary.rentOutstandingMinor > 0 ? 'danger' : undefined}
            amountMinor={summary.rentOutstandingMinor}
            currency={code}
            title={t('dash.tip.rentOutstanding')}
          />
          <StatCard
            label={t('dash.collectionRate')}
            value={rate ?? '\u2014'}
            sub={rate === null ? t('dash.noRentExpected') : undefined}
            title={t('dash.tip.collectionRate')}
          />
        </div>
        <h3 className="dash-row-title">{t('dash.flowRow', { period: periodLabel })}</h3>
        <div className="grid cols-4">
          <StatCard
            label={t('dash.collectedAll')}
            tone="success"
            amountMinor={summary.collectedTotalMinor}
            currency={code}
            sub={t('dash.inclRent', { amount: amount(summary.collectedRentMinor) })}
            title={t('dash.tip.collectedTotal')}
          />
          <StatCard label={t('dash.expenses')} amountMinor={summary.expensesMinor} currency={code} title={t('dash.tip.expenses')} />
          <StatCard
            label={t('dash.operatingResult')}
            tone={summary.netOperatingMinor < 0 ? 'danger' : 'success'}
            amountMinor={summary.netOperatingMinor}
            currency={code}
            title={t('dash.tip.netOperating')}
          />
          <StatCard
            label={t('dash.cash')}
            amountMinor={summary.cashBalanceMinor}
            currency={code}
            sub={t('dash.asOf', { date: endDate })}
            title={t('dash.tip.cash')}
          />
        </div>
        <h3 className="dash-row-title">{t('dash.positionRow', { date: endDate })}</h3>
        <div className="grid cols-4">
          <StatCard label={t('dash.receivables')} amountMinor={summary.receivablesMinor} currency={code} title={t('dash.tip.receivables')} />
          <StatCard
            label={t('dash.overdue')}
            tone={summary.overdueMinor > 0 ? 'danger' : undefined}
            amountMinor={summary.overdueMinor}
            currency={code}
            title={t('dash.tip.overdue')}
          />
          <StatCard
            label={t('dash.deposits')}
            amountMinor={summary.depositsHeldMinor}
            currency={code}
            sub={
              summary.depositsDueMinor > 0
                ? t('dash.toCollect', { amount: amount(summary.depositsDueMinor) })
                : t('dash.allDepositsCollected')
            }
            title={`${t('dash.tip.depositsHeld')} ${t('dash.tip.depositsDue')}`}
          />
          <StatCard label={t('dash.prepayments')} amountMinor={summary.prepaymentsMinor} currency={code} title={t('dash.tip.prepayments')} />
        </div>
      </div>
    </Card>
  );
}

function OccupancyCard({ properties }: { properties: readonly Property[] }) {
  const { t, locale } = useApp();
  const occupancy = occupancySummary(properties.flatMap((p) => p.units));
  return (
    <Card title={t('dash.occupancy')} description={t('dash.occupancyDescription')}>
      <div className="grid cols-3">
        <StatCard label={t('status.occupied')} value={<span className="num">{occupancy.occupied}</span>} />
        <StatCard label={t('status.vacant')} value={<span className="num">{occupancy.vacant}</span>} />
        <StatCard
          label={t('dash.occupancy')}
          value={occupancyText(locale as Language, occupancy.rentable, occupancy.occupancyRate)}
          sub={t('dash.unavailableCount', { count: occupancy.unavailable, status: t('status.unavailable').toLowerCase() })}
        />
      </div>
    </Card>
  );
}

function AgingCard({ charges, error }: { charges: readonly ReceivableCharge[] | undefined; error: string | null }) {
  const { t, locale, today } = useApp();
  const reports = useMemo(
    () => (charges ? agingReport(charges.filter((c) => c.category !== 'deposit'), today, [30, 60, 90]) : []),
    [charges, today],
  );
  const truncated = charges !== undefined && charges.length >= AGING_CHARGE_LIMIT;
  return (
    <Card title={t('dash.aging')} description={t('dash.agingDescription')}>
      {error !== null && <ErrorBanner error={error} locale={locale} />}
      {truncated && (
        <p className="banner warn" role="note">
          {t('list.truncated', { count: AGING_CHARGE_LIMIT })}
        </p>
      )}
      {charges !== undefined && reports.length === 0 && (
        <div className="empty">
          <strong>{t('dash.noReceivable')}</strong>
          <p>{t('dash.allSettled')}</p>
        </div>
      )}
      {reports.map((report) => (
        <div key={report.currency} className="aging">
          <div className="aging-head">
            <span>{report.currency}</span>
            <span />
            <span className="aging-amount">{formatMoney(money(report.totalMinor, report.currency), { locale })}</span>
          </div>
          {report.buckets.map((bucket) => (
            <div key={bucket.label} className="aging-row">
              <span className="aging-label">
                {agingBucketName(locale as Language, bucket)}
                {bucket.count !== 0 && ` · ${bucket.count}`}
              </span>
              <div className="aging-bar">
                <div
                  className={`aging-fill ${agingTone(bucket.label)}`}
                  style={{ width: `${agingBarWidth(bucket.amountMinor, report.totalMinor)}%` }}
                />
              </div>
              <span className="aging-amount">{formatMoney(money(bucket.amountMinor, report.currency), { locale })}</span>
            </div>
          ))}
        </div>
      ))}
    </Card>
  );
}
