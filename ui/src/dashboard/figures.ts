// The rules the dashboard lays its figures out by: when a currency card is cut short, how the
// collection rate reads, and how the aging bars are sized and toned.
import type { AgingBucket } from '../../vodedud-core/accounting/statements';
import { formatPercent, translate, type Language } from '../lib/i18n';
import type { DashboardSummary } from '../lib/wire/journal';

/** The figures that, all at 0, leave nothing worth a full card. */
const SHORT_CARD_FIGURES = [
  'rentExpectedMinor',
  'collectedTotalMinor',
  'expensesMinor',
  'receivablesMinor',
  'depositsHeldMinor',
  'depositsDueMinor',
  'cashBalanceMinor',
  'prepaymentsMinor',
] as const satisfies readonly (keyof DashboardSummary)[];

/** A currency other than the reporting one with nothing in it over the period gets a one-line card. */
export function isShortCard(summary: DashboardSummary, reportingCurrency: string): boolean {
  if (summary.currency === reportingCurrency) return false;
  return SHORT_CARD_FIGURES.every((key) => summary[key] === 0);
}

/** The collection rate (sent as a percentage, 22.2) in the language, or null without rent expected. */
export function collectionRateText(language: Language, summary: DashboardSummary): string | null {
  if (!(summary.rentExpectedMinor > 0)) return null;
  return formatPercent(language, summary.rentCollectionRate / 100, 1);
}

/** A ratio as a percentage with one decimal; "—" when nothing is rentable. */
export function occupancyText(language: Language, rentable: number, rate: number): string {
  return rentable === 0 ? '\u2014' : formatPercent(language, rate, 1);
}

/** The width of a bucket's bar in percent of its currency's total: at least 2 when it holds an amount. */
export function agingBarWidth(amountMinor: number, totalMinor: number): number {
  if (amountMinor <= 0 || totalMinor <= 0) return 0;
  return Math.max(2, (amountMinor / totalMinor) * 100);
}

export type AgingTone = 'ok' | 'warn' | 'danger';

/** Current is fine, the first overdue bucket a warning, every later one a danger. */
export function agingTone(label: string): AgingTone {
  if (label === 'current') return 'ok';
  if (label.startsWith('1-')) return 'warn';
  return 'danger';
}

/** "Non échu", "1-30 jours", …, "90 jours et plus". */
export function agingBucketName(language: Language, bucket: AgingBucket): string {
  if (bucket.label === 'current') return translate(language, 'dash.bucket.current');
  if (bucket.toDays === null) return translate(language, 'dash.bucket.last', { bound: (bucket.fromDays ?? 1) - 1 });
  return translate(language, 'dash.bucket.days', { label: bucket.label });
}
