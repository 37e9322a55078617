// Makes a stored audit event readable without knowing every action in advance: labels with a
// readable fallback, the value of each detail rendered by its key and type, the summary line,
// instants and the zone description in the organization's zone, and the CSV text of an export.
import { formatDate, formatMoney, formatNumber, hasTranslation, translate } from '../lib/i18n';
import type { AuditEvent } from '../lib/wire/audit';
import { categoryTitle, propertyTypeLabel, unitTypeLabel } from '../properties/kinds';

export type AuditLocale = 'fr' | 'en';
export type ValueKind =
  | 'text' | 'money' | 'number' | 'list' | 'bool' | 'technical' | 'hash' | 'path' | 'id' | 'date' | 'instant' | 'free';
export interface RenderedValue {
  kind: ValueKind;
  text: string;
  copy?: string;
}
export interface DetailPair {
  key: string;
  label: string;
  value: RenderedValue;
}
type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
type JsonObject = { [key: string]: Json };

const ARROW = ' → ';
const DASH = '—';

/** The key's text when the French table holds it, else null (so that the caller's fallback applies). */
export function translateIfKnown(locale: AuditLocale, key: string, params?: { [name: string]: unknown }): string | null {
  return hasTranslation(key) ? translate(locale, key, params as never) : null;
}

/** "monthlyRentMinor" → "Monthly rent"; "re_keyed" → "Re keyed". */
export function readableFallback(key: string): string {
  const words = key
    .replace(/Minor$/, '')
    .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
    .replace(/_/g, ' ')
    .toLowerCase();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export function entityLabel(type: string, locale: AuditLocale): string {
  return translateIfKnown(locale, `audit.entity.${type}`) ?? readableFallback(type);
}

export function actionLabel(type: string, action: string, locale: AuditLocale): string {
  return translateIfKnown(locale, `audit.${type}.${action}`) ?? `${entityLabel(type, locale)} · ${action.replace(/_/g, ' ')}`;
}

/** The details' members in the order they stand in the text; anything but an object gives none. */
export function parseDetails(detailsJson: string): [string, Json][] {
  try {
    const value: unknown = JSON.parse(detailsJson);
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return [];
    return Object.entries(value as JsonObject);
  } catch {
    return [];
  }
}

const isCurrencyCode = (value: unknown): value is string => typeof value === 'string' && /^[A-Z]{3}$/.test(value);

export function eventCurrency(details: [string, Json][], entityCurrency: string | null): string | null {
  const own = details.find(([key]) => key === 'currency')?.[1];
  if (isCurrencyCode(own)) return own;
  return entityCurrency ?? null;
}

export function moneyText(amountMinor: number, currency: string | null, locale: AuditLocale): string {
  if (isCurrencyCode(currency)) {
    try {
      return formatMoney({ amountMinor, currency }, { locale });
    } catch {
      // An amount or currency the money library refuses: shown as a plain number below.
    }
  }
  return `${formatNumber(locale, amountMinor)} ${translateIfKnown(locale, 'audit.value.unknownCurrency') ?? ''}`.trim();
}

/** The first `head` and last `tail` characters around "…" (no ellipsis when `tail` is 0). */
export function shorten(text: string, head: number, tail: number): string {
  const chars = Array.from(text);
  if (chars.length <= head + tail + 1) return text;
  if (tail === 0) return chars.slice(0, head).join('');
  return chars.slice(0, head).join('') + '…' + chars.slice(chars.length - tail).join('');
}

export function byteSize(bytes: number, locale: AuditLocale): string {
  const units = locale === 'en' ? ['B', 'KB', 'MB', 'GB'] : ['o', 'Ko', 'Mo', 'Go'];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${formatNumber(locale, value, unit === 0 ? 0 : 1)} ${units[unit]}`;
}

const isObject = (value: unknown): value is JsonObject => value !== null && typeof value === 'object' && !Array.isArray(value);
const textOf = (value: Json | undefined): string => (value === null || value === undefined ? '' : typeof value === 'object' ? JSON.stringify(value) : String(value));

function structureSummary(value: JsonObject, locale: AuditLocale): string {
  const head = [
    typeof value.category === 'string' ? categoryTitle(value.category, locale) : null,
    typeof value.propertyType === 'string' ? propertyTypeLabel(value.propertyType, locale) : null,
  ].filter((part): part is string => Boolean(part)).join(' · ');
  const units = Array.isArray(value.units) ? value.units : [];
  let text = `${head} — ${translateIfKnown(locale, 'audit.value.unitsCount', { count: units.length }) ?? ''}`;
  if (units.length > 0) {
    const listed = units.map((unit) => {
      const u = isObject(unit) ? unit : {};
      return [
        typeof u.label === 'string' ? u.label : null,
        typeof u.unitType === 'string' ? unitTypeLabel(u.unitType, locale) : null,
      ].filter((part): part is string => Boolean(part)).join(' · ');
    });
    text += ` (${listed.join(', ')})`;
  }
  return text;
}

export function updateResultText(result: string | null | undefined, locale: AuditLocale): string {
  if (result === null || result === undefined) return '';
  if (result === 'up_to_date') return translateIfKnown(locale, 'audit.value.result.up_to_date') ?? result;
  if (result.startsWith('available:')) {
    return translateIfKnown(locale, 'audit.value.result.available', { version: result.slice('available:'.length) }) ?? result;
  }
  if (result.startsWith('error:')) {
    return translateIfKnown(locale, 'audit.value.result.error', { detail: result.slice('error:'.length).trim() }) ?? result;
  }
  return result;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const HEX64 = /^[0-9a-f]{64}$/i;
const CIVIL_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const INSTANT_START = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}/;
const PATH_KEYS = ['path', 'backupPath', 'safetyBackup', 'from', 'to', 'legacyRenamedTo', 'url', 'endpoint', 'sourceLabel'];
const FREE_KEYS = ['name', 'label', 'description', 'reason', 'note'];

function isCivilDate(text: string): boolean {
  const m = CIVIL_DATE.exec(text);
  if (!m) return false;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(y, mo - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === mo - 1 && date.getUTCDate() === d;
}

function changeValue(field: string, value: Json | undefined, currency: string | null, locale: AuditLocale): string {
  if (value === null || value === undefined || value === '') return DASH;
  if (field.endsWith('Minor') && typeof value === 'number') return moneyText(value, currency, locale);
  if (typeof value === 'string' && isCivilDate(value)) return formatDate(locale, value);
  return textOf(value);
}

function lookup(locale: AuditLocale, key: string, fallback: string): string {
  return translateIfKnown(locale, key) ?? fallback;
}

/** The text rules of a value that is neither null, number, boolean, list nor object. */
function renderText(key: string, text: string, entityType: string, locale: AuditLocale): RenderedValue {
  if (key === 'error') return { kind: 'technical', text };
  if (key === 'sha256' || key === 'backupSha256' || HEX64.test(text)) return { kind: 'hash', text: shorten(text, 10, 6), copy: text };
  if (PATH_KEYS.includes(key)) return { kind: 'path', text };
  if ((key.endsWith('Id') || key === 'id') && UUID.test(text)) return { kind: 'id', text: text.slice(0, 8), copy: text };
  const looked = (prefix: string) => ({ kind: 'text' as const, text: lookup(locale, prefix + text, text) });
  if (key === 'kind') return looked('audit.value.kind.');
  if (key === 'profile' || key === 'previousProfile') return looked('audit.value.profile.');
  if (key === 'feeBase') return looked('mandates.base.');
  if (key === 'reportingFrequency') return looked('mandates.frequency.');
  if (key === 'trigger') return looked('audit.value.trigger.');
  if (key === 'checksum') return looked('audit.value.checksum.');
  if (key === 'result') return { kind: 'text', text: updateResultText(text, locale) };
  if (key === 'method') return looked('method.');
  if (key === 'entity' && entityType === 'import') return looked('audit.value.import.');
  if (key === 'category') {
    if (entityType === 'expense') return looked('expense.');
    if (entityType === 'charge') return looked('category.');
    return { kind: 'text', text: categoryTitle(text, locale) };
  }
  if (key === 'unitType') return { kind: 'text', text: unitTypeLabel(text, locale) };
  if (isCivilDate(text)) return { kind: 'date', text: formatDate(locale, text) };
  if (INSTANT_START.test(text)) return { kind: 'instant', text };
  if (FREE_KEYS.includes(key)) return { kind: 'free', text };
  return { kind: 'text', text };
}

const keyLabel = (key: string, locale: AuditLocale) => translateIfKnown(locale, `audit.key.${key}`) ?? readableFallback(key);

/** One detail value under its key, or null when the pair is not shown. The first rule that applies decides. */
export function renderValue(key: string, value: Json | undefined, entityType: string, currency: string | null, locale: AuditLocale): RenderedValue | null {
  if (key === 'since' && value === null) return { kind: 'text', text: translateIfKnown(locale, 'audit.value.sinceOrigin') ?? '' };
  if (value === null || value === undefined || value === '') return null;
  if (key.endsWith('Minor') && typeof value === 'number') return { kind: 'money', text: moneyText(value, currency, locale) };
  if (key === 'feeBasisPoints' && typeof value === 'number') return { kind: 'number', text: `${formatNumber(locale, value / 100, 2)} %` };
  if (key === 'depositsTransferred' && Array.isArray(value)) {
    if (value.length === 0) return null;
    const texts = value.map((item) => {
      const o = isObject(item) ? item : {};
      const amount = typeof o.amountMinor === 'number' ? o.amountMinor : 0;
      return moneyText(amount, typeof o.currency === 'string' ? o.currency : null, locale);
    });
    return { kind: 'list', text: texts.join(', ') };
  }
  if (key === 'bytes' && typeof value === 'number') return { kind: 'number', text: byteSize(value, locale) };
  if (typeof value === 'boolean') return { kind: 'bool', text: translate(locale, value ? 'common.yes' : 'common.no') };
  if (typeof value === 'number') return { kind: 'number', text: formatNumber(locale, value) };
  if ((key === 'city' || key === 'region') && isObject(value) && 'to' in value) {
    const from = textOf(value.from);
    const to = textOf(value.to);
    if (from === to) return null;
    return { kind: 'text', text: (from || DASH) + ARROW + (to || DASH) };
  }
  if (key === 'propertyType' && isObject(value)) {
    return { kind: 'text', text: `${propertyTypeLabel(textOf(value.from), locale)}${ARROW}${propertyTypeLabel(textOf(value.to), locale)}` };
  }
  if ((key === 'before' || key === 'after') && isObject(value)) return { kind: 'text', text: structureSummary(value, locale) };
  if (key === 'unitTypes' && Array.isArray(value)) {
    const texts = value.map((item) => {
      const o = isObject(item) ? item : {};
      return `${textOf(o.label)} : ${unitTypeLabel(textOf(o.from), locale)}${ARROW}${unitTypeLabel(textOf(o.to), locale)}`;
    });
    return { kind: 'list', text: texts.join(' ; ') };
  }
  if (key === 'changes' && Array.isArray(value)) {
    if (value.length === 0) return null;
    const texts = value.map((item) => {
      const o = isObject(item) ? item : {};
      const field = textOf(o.field);
      const label = translateIfKnown(locale, `audit.field.${field}`) ?? readableFallback(field);
      return `${label} : ${changeValue(field, o.from, currency, locale)}${ARROW}${changeValue(field, o.to, currency, locale)}`;
    });
    return { kind: 'list', text: texts.join(' ; ') };
  }
  if (key === 'leaseDecisions' && Array.isArray(value)) {
    if (value.length === 0) return null;
    const texts = value.map((item) => {
      const o = isObject(item) ? item : {};
      const decision = textOf(o.decision);
      return `${textOf(o.leaseId).slice(0, 8)} ${lookup(locale, `audit.value.decision.${decision}`, decision)}`.trim();
    });
    return { kind: 'list', text: texts.join(' ; ') };
  }
  if (key === 'fields' && Array.isArray(value)) {
    if (value.length === 0) return null;
    return { kind: 'list', text: value.map((name) => lookup(locale, `field.${textOf(name)}`, readableFallback(textOf(name)))).join(', ') };
  }
  if (Array.isArray(value)) {
    if (value.length === 0) return null;
    return { kind: 'list', text: value.map((item) => textOf(item)).join(', ') };
  }
  if (isObject(value)) {
    const parts = Object.entries(value)
      .filter(([, member]) => member !== null)
      .map(([name, member]) => `${keyLabel(name, locale)} : ${textOf(member)}`);
    return parts.length === 0 ? null : { kind: 'text', text: parts.join(' ; ') };
  }
  return renderText(key, String(value), entityType, locale);
}

/** An instant in the zone (the machine's when the platform refuses it); an unreadable text unchanged. */
export function formatInstant(text: string, locale: AuditLocale, zone: string | null): string {
  const time = Date.parse(text);
  if (!INSTANT_START.test(text) || Number.isNaN(time)) return text;
  const options: Intl.DateTimeFormatOptions = {
    year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
  };
  const tag = locale === 'en' ? 'en-GB' : 'fr-FR';
  try {
    return new Intl.DateTimeFormat(tag, { ...options, timeZone: zone ?? undefined }).format(time);
  } catch {
    return new Intl.DateTimeFormat(tag, options).format(time);
  }
}

/** "Africa/Porto-Novo, UTC+1"; the bare name when no offset can be had. */
export function zoneDescription(zone: string, now: Date = new Date()): string {
  try {
    const part = new Intl.DateTimeFormat('en-GB', { timeZone: zone, timeZoneName: 'shortOffset' })
      .formatToParts(now)
      .find((p) => p.type === 'timeZoneName');
    if (!part) return zone;
    return `${zone}, ${part.value.replace('GMT', 'UTC')}`;
  } catch {
    return zone;
  }
}

export function detailPairs(event: AuditEvent, locale: AuditLocale, zone: string | null): DetailPair[] {
  const details = parseDetails(event.detailsJson);
  const currency = eventCurrency(details, event.entityCurrency);
  const pairs: DetailPair[] = [];
  for (const [key, raw] of details) {
    if (key === 'currency') continue;
    const value = renderValue(key, raw, event.entityType, currency, locale);
    if (!value) continue;
    if (value.kind === 'instant') value.text = formatInstant(value.text, locale, zone);
    pairs.push({ key, label: keyLabel(key, locale), value });
  }
  if (event.entityId) {
    const id = event.entityId;
    pairs.push({
      key: 'entityId',
      label: translate(locale, 'audit.key.entityId'),
      value: UUID.test(id) ? { kind: 'id', text: id.slice(0, 8), copy: id } : { kind: 'text', text: id },
    });
  }
  return pairs;
}

const IMPORT_COUNTS = ['owners', 'properties', 'units', 'tenants', 'leases', 'charges', 'payments', 'expenses', 'removed'];

export function summaryLine(event: AuditEvent, locale: AuditLocale): string {
  const entries = parseDetails(event.detailsJson);
  const d: JsonObject = Object.fromEntries(entries);
  const currency = eventCurrency(entries, event.entityCurrency);
  const facts: string[] = [];
  const amountKey = ['amountMinor', 'refundedMinor', 'monthlyRentMinor', 'withheldMinor'].find((k) => typeof d[k] === 'number');
  if (amountKey) facts.push(moneyText(d[amountKey] as number, currency, locale));
  if (typeof d.receipt === 'string') facts.push(translate(locale, 'audit.receiptFact', { number: d.receipt }));
  const kindLabel = typeof d.kind === 'string' ? lookup(locale, `audit.value.kind.${d.kind}`, d.kind) : null;
  if (typeof d.number === 'string') facts.push(kindLabel ? `${kindLabel} ${d.number}` : d.number);
  else if (kindLabel) facts.push(kindLabel);
  const named = (['name', 'label', 'description'] as const).map((k) => d[k]).find((v) => typeof v === 'string' && v.trim() !== '');
  if (typeof named === 'string') facts.push(named);
  else if (event.entityLabel && !facts.some((fact) => fact.includes(event.entityLabel!))) facts.push(event.entityLabel);
  if (event.entityType === 'expense' && typeof d.category === 'string') facts.push(renderText('category', d.category, 'expense', locale).text);
  if (event.entityType === 'import') {
    if (event.action === 'batch_undone' && typeof d.entity === 'string') facts.push(lookup(locale, `audit.value.import.${d.entity}`, d.entity));
    for (const key of IMPORT_COUNTS) {
      const n = d[key];
      if (typeof n === 'number' && n > 0) facts.push(`${formatNumber(locale, n)} ${lookup(locale, `audit.key.${key}`, key).toLowerCase()}`);
    }
  }
  if (event.entityType === 'charge' && typeof d.inserted === 'number') {
    facts.push(`${formatNumber(locale, d.inserted)} ${translate(locale, 'audit.key.inserted').toLowerCase()}`);
  }
  if (typeof d.result === 'string') facts.push(updateResultText(d.result, locale));
  if (typeof d.version === 'string' && event.entityType === 'updates') facts.push(d.version);
  const kept = facts.filter((fact) => fact.trim() !== '').slice(0, 4);
  const label = actionLabel(event.entityType, event.action, locale);
  return kept.length > 0 ? `${label} — ${kept.join(', ')}` : label;
}

/** The export: U+FEFF, a header row and one row per event, cells joined by ";", rows ended by LF. */
export function auditCsv(events: readonly AuditEvent[], locale: AuditLocale, zone: string | null): string {
  const cell = (text: string) => (/[;"\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text);
  const header = ['when', 'zone', 'entity', 'event', 'details', 'id', 'code'].map((k) => translate(locale, `audit.csv.${k}`));
  const described = zone ? zoneDescription(zone) : '';
  const rows = events.map((event) => [
    formatInstant(event.occurredAt, locale, zone),
    described,
    entityLabel(event.entityType, locale),
    summaryLine(event, locale),
    detailPairs(event, locale, zone)
      .filter((pair) => pair.key !== 'entityId')
      .map((pair) => `${pair.label} : ${pair.value.copy ?? pair.value.text}`)
      .join(' | '),
    event.entityId ?? '',
    `${event.entityType}/${event.action}`,
  ]);
  return '\uFEFF' + [header, ...rows].map((row) => row.map(cell).join(';')).join('\n') + '\n';
}
