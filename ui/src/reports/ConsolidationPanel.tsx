// The consolidation panel: per-currency figures added into the organization's reporting
// currency at the latest rate known on a date, with the rates used and the currencies left out.

import { useMemo, type ReactNode } from 'react';
import {
  consolidate,
  fxRateEntries,
  type Consolidation,
  type ConsolidationRow,
} from '../../vodedud-core/accounting/consolidation';
import { api, errorText } from '../lib/api';
import { formatDate, formatNumber } from '../lib/i18n';
import { Card, ErrorBanner, StatCard, useApp, useLoader } from '../controls';
import { Icon } from '../controls/icons';

export interface ConsolidationMetric {
  key: string;
  label: ReactNode;
  tone?: string;
}

export interface ConsolidationPanelProps {
  rows: readonly ConsolidationRow[];
  metrics: readonly ConsolidationMetric[];
  asOf: string;
}

/** Rates are shown with at most six decimals. */
const RATE_FRACTION_DIGITS = 6;

/**
 * Shows nothing when every row is already in the reporting currency. Otherwise a card with one
 * figure per metric, one line per rate used and a warning per currency without a rate. When the
 * rates cannot be listed the card says so instead of showing totals that would leave every
 * foreign currency out.
 */
export function ConsolidationPanel({ rows, metrics, asOf }: ConsolidationPanelProps) {
  const { organization, locale, t } = useApp();
  const reporting = organization.reportingCurrency;
  const rates = useLoader(async () => await api.listFxRates(), []);

  const keys = metrics.map((metric) => metric.key);
  const keysText = keys.join('\u0000');
  const outcome = useMemo((): { result: Consolidation } | { error: string } | null => {
    if (rates.data === undefined) return null;
    try {
      return { result: consolidate(rows, keys, reporting, fxRateEntries(rates.data), asOf) };
    } catch (error) {
      return { error: errorText(error) };
    }
    // keys is rebuilt on every render; its text stands for it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rows, keysText, reporting, rates.data, asOf]);

  if (rows.every((row) => row.currency === reporting)) return null;

  const title = t('consolidation.title', { currency: reporting });
  const description = t('consolidation.description', { date: formatDate(locale, asOf) });

  let body: ReactNode;
  if (rates.error !== null) {
    body = <ErrorBanner error={rates.error} locale={locale} />;
  } else if (outcome === null) {
    body = <p className="muted">{t('common.loading')}</p>;
  } else if ('error' in outcome) {
    body = <ErrorBanner error={outcome.error} locale={locale} />;
  } else {
    const { result } = outcome;
    body = (
      <>
        <div className="grid cols-4">
          {metrics.map((metric) => (
            <StatCard
              key={metric.key}
              label={metric.label}
              tone={metric.tone}
              amountMinor={result.totals[metric.key]}
              currency={reporting}
            />
          ))}
        </div>
        {result.rates.map((used) => (
          <p key={used.currency} className="muted consolidation-rate">
            {t('consolidation.rate', {
              currency: used.currency,
              rate: formatNumber(locale, used.rate, RATE_FRACTION_DIGITS),
              reporting,
              date: formatDate(locale, used.rateAsOf),
            })}
          </p>
        ))}
        {result.missing.map((currency) => (
          <div key={currency} className="banner warn consolidation-missing" role="note">
            <Icon name="alert" size={18} />
            <div className="banner-body">
              {t('consolidation.missing', { currency, reporting, date: formatDate(locale, asOf) })}
            </div>
          </div>
        ))}
      </>
    );
  }

  return (
    <Card title={title} description={description}>
      {body}
    </Card>
  );
}
