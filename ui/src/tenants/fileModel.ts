// The values behind the tenant file: the details form, the reliability sentences, the month
// names of the history, the delay and deposit texts of its tables, and the choice of the dialog
// that deletes or archives a tenant.
import { daysBetween, parseMonthKey } from '../../vodedud-core/dates';
import { RELIABILITY_RULES, type LeaseDeposit, type ReliabilitySummary } from '../../vodedud-core/tenants/tenantFile';
import type { Lease } from '../lib/wire/leases';
import type { Tenant, TenantDetails } from '../lib/wire/tenants';

type Translate = (key: string, params?: Record<string, unknown>) => string;

export const detailKeys = [
  'profession',
  'employer',
  'emergencyContactName',
  'emergencyContactPhone',
  'emergencyContactRelation',
  'guarantorName',
  'guarantorPhone',
  'guarantorAddress',
  'idDocumentType',
  'idDocumentNumber',
] as const;

export type DetailKey = (typeof detailKeys)[number];
export type DetailsForm = { [key in DetailKey]: string };

/** The groups of the details form, in order, each with its title key and its fields. */
export const detailGroups: readonly { readonly title: string; readonly fields: readonly DetailKey[] }[] = [
  { title: 'tenantFile.group.work', fields: ['profession', 'employer'] },
  { title: 'tenantFile.group.emergency', fields: ['emergencyContactName', 'emergencyContactPhone', 'emergencyContactRelation'] },
  { title: 'tenantFile.group.guarantor', fields: ['guarantorName', 'guarantorPhone', 'guarantorAddress'] },
  { title: 'tenantFile.group.identity', fields: ['idDocumentType', 'idDocumentNumber'] },
];

export const idDocumentTypes = ['national_id', 'passport', 'residence_permit', 'other'] as const;

export function detailsFormFromTenant(tenant: Partial<Pick<Tenant, DetailKey>>): DetailsForm {
  const form = {} as DetailsForm;
  for (const key of detailKeys) form[key] = tenant[key] ?? '';
  return form;
}

/** Every key of the details, trimmed, an empty text sent as null. */
export function detailsFromForm(form: DetailsForm): { [key in DetailKey]: string | null } {
  const out = {} as { [key in DetailKey]: string | null };
  for (const key of detailKeys) {
    const value = (form[key] ?? '').trim();
    out[key] = value === '' ? null : value;
  }
  return out satisfies TenantDetails;
}

export function hasAnyDetail(tenant: Partial<Pick<Tenant, DetailKey>>): boolean {
  return detailKeys.some((key) => (tenant[key] ?? '').trim() !== '');
}

/** The sentence beside the badge: how many rents were assessed and how they went. */
export function explainReliability(summary: ReliabilitySummary, t: Translate): string {
  if (summary.assessedRentCount === 0) return t('reliability.newHint', { days: RELIABILITY_RULES.assess });
  const assessed =
    summary.assessedRentCount === 1
      ? t('reliability.explain.assessed.one')
      : t('reliability.explain.assessed.other', { count: summary.assessedRentCount });
  const parts: string[] = [];
  const add = (count: number, key: string) => {
    if (count !== 0) parts.push(t(key, { count }));
  };
  add(summary.onTimeRentCount, 'reliability.explain.onTime');
  add(summary.lateShortCount, 'reliability.explain.lateShort');
  add(summary.lateLongCount, 'reliability.explain.lateLong');
  add(summary.lateBeyondCount, 'reliability.explain.lateBeyond');
  if (summary.unpaidRentCount === 1) parts.push(t('reliability.explain.unpaid.one'));
  else add(summary.unpaidRentCount, 'reliability.explain.unpaid.other');
  return t('reliability.explain.summary', { assessed, parts: parts.join(', ') });
}

/** How the score is calculated, with the rule's constants. */
export function reliabilityRuleText(t: Translate): string {
  const r = RELIABILITY_RULES;
  return t('reliability.rule', {
    onTime: r.onTime,
    grace: r.grace,
    assess: r.assess,
    short: r.short,
    shortDays: r.shortDays,
    long: r.long,
    longDays: r.longDays,
    beyond: r.beyond,
    unpaid: r.unpaid,
    goldScore: r.goldScore,
    goldCount: r.goldCount,
    silverScore: r.silverScore,
    silverCount: r.silverCount,
  });
}

/** The month formats, built once per language and style (a history shows two names a month). */
const monthFormats = new Map<string, Intl.DateTimeFormat>();

/** A month key "YYYY-MM" as its name: "mars 26" / "Mar 26" (short), "mars 2026" / "March 2026" (long). */
export function formatMonth(monthKey: string, locale: string, style: 'short' | 'long'): string {
  const { year, month } = parseMonthKey(monthKey);
  const instant = new Date(Date.UTC(year, month - 1, 1, 12));
  const cacheKey = `${locale === 'en' ? 'en' : 'fr'}:${style}`;
  let format = monthFormats.get(cacheKey);
  if (!format) {
    const options: Intl.DateTimeFormatOptions =
      style === 'short' ? { month: 'short', year: '2-digit', timeZone: 'UTC' } : { month: 'long', year: 'numeric', timeZone: 'UTC' };
    format = new Intl.DateTimeFormat(locale === 'en' ? 'en-GB' : 'fr-FR', options);
    monthFormats.set(cacheKey, format);
  }
  return format.format(instant);
}

/** The delay cell of a charge line: its text (or "—") and whether it is overdue. */
export function chargeDelay(
  line: { dueDate: string; settledOn: string | null; outstandingMinor: number },
  today: string,
  t: Translate,
): { text: string; overdue: boolean } {
  const overdue = line.settledOn === null && line.outstandingMinor > 0 && line.dueDate < today;
  let days: number | null = null;
  if (line.settledOn !== null) days = daysBetween(line.dueDate, line.settledOn);
  else if (overdue) days = daysBetween(line.dueDate, today);
  if (days === null) return { text: '—', overdue };
  if (days < 0) return { text: t('tenantFile.earlyDays', { days: -days }), overdue };
  if (days === 0) return { text: t('tenantFile.onDueDay'), overdue };
  return { text: t('tenantFile.delayDays', { days }), overdue };
}

/** The deposit cell of a lease in the file: "aucun", or the agreed amount and every figure above 0. */
export function depositParts(deposit: LeaseDeposit | undefined, t: Translate, amount: (minor: number) => string): string[] {
  if (!deposit || (deposit.agreedMinor === 0 && deposit.collectedMinor === 0)) return [t('tenantFile.deposit.none')];
  const parts = [t('tenantFile.deposit.agreed', { amount: amount(deposit.agreedMinor) })];
  const figures: [number, string][] = [
    [deposit.collectedMinor, 'collected'],
    [deposit.refundedMinor, 'refunded'],
    [deposit.withheldMinor, 'withheld'],
    [deposit.heldMinor, 'held'],
    [deposit.dueMinor, 'due'],
  ];
  for (const [value, name] of figures) if (value > 0) parts.push(t(`tenantFile.deposit.${name}`, { amount: amount(value) }));
  return parts;
}

export type TenantRemoval =
  | { kind: 'blocked'; lease: Pick<Lease, 'propertyName' | 'unitLabel'> }
  | { kind: 'archive' }
  | { kind: 'delete' };

/** Which dialog the delete button opens, from the tenant's leases. */
export function tenantRemovalOf(tenantId: string, leases: readonly Pick<Lease, 'tenantId' | 'status' | 'propertyName' | 'unitLabel'>[]): TenantRemoval {
  const own = leases.filter((lease) => lease.tenantId === tenantId);
  const active = own.find((lease) => lease.status === 'active');
  if (active) return { kind: 'blocked', lease: active };
  if (own.some((lease) => lease.status !== 'cancelled')) return { kind: 'archive' };
  return { kind: 'delete' };
}

/** The bars of the history: each segment's height in per cent of the busiest month. */
export function historyBars(
  months: readonly { month: string; onTime: number; late: number; unpaid: number; pending: number }[],
): { month: string; segments: { kind: 'onTime' | 'late' | 'unpaid' | 'pending'; count: number; percent: number }[] }[] {
  const largest = Math.max(1, ...months.map((m) => m.onTime + m.late + m.unpaid + m.pending));
  return months.map((m) => ({
    month: m.month,
    segments: (['onTime', 'late', 'unpaid', 'pending'] as const)
      .filter((kind) => m[kind] > 0)
      .map((kind) => ({ kind, count: m[kind], percent: (m[kind] / largest) * 100 })),
  }));
}

/** A number of days with exactly one decimal: "2,5" in French, "2.5" in English. */
export function oneDecimal(value: number, locale: string): string {
  const text = (Math.round(value * 10) / 10).toFixed(1);
  return locale === 'en' ? text : text.replace('.', ',');
}
