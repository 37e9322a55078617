import type { ReactNode } from 'react';
import { money } from '../../vodedud-core/money';
import { formatMoney, translate } from '../lib/i18n';
import type { Locale } from '../lib/types';
import { useApp, useLanguage } from './context';
import { Icon } from './icons';

/** The class names given, the empty and false ones left out. */
export function classes(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(' ');
}

export interface MoneyTextProps {
  amountMinor: number;
  currency: string;
  signed?: boolean;
}

/** An amount in the language of the frame, with tabular figures. */
export function MoneyText({ amountMinor, currency, signed = false }: MoneyTextProps) {
  const { locale } = useApp();
  return <span className="num">{formatMoney(money(amountMinor, currency), { locale, signed })}</span>;
}

export type Tone = 'ok' | 'warn' | 'danger' | 'info';

export interface StatCardProps {
  label: ReactNode;
  amountMinor?: number;
  currency?: string;
  value?: ReactNode;
  sub?: ReactNode;
  tone?: 'danger' | 'success' | string;
  title?: string;
}

export function StatCard({ label, amountMinor, currency, value, sub, tone, title }: StatCardProps) {
  const showMoney = amountMinor !== undefined && amountMinor !== null && currency !== undefined && currency !== null && currency !== '';
  return (
    <div className={classes('stat', tone)} title={title}>
      <div className="label">
        {label}
        {title && <Icon name="info" size={13} className="stat-info" />}
      </div>
      <div className="value">{showMoney ? <MoneyText amountMinor={amountMinor} currency={currency} /> : value}</div>
      {sub !== undefined && sub !== null && <div className="sub">{sub}</div>}
    </div>
  );
}

export function Badge({ children, tone }: { children?: ReactNode; tone?: Tone | string }) {
  return <span className={classes('badge', tone)}>{children}</span>;
}

/** The tone of a status badge. */
export function statusTone(status: string): Tone {
  switch (status) {
    case 'paid':
    case 'active':
    case 'occupied':
      return 'ok';
    case 'overdue':
    case 'cancelled':
      return 'danger';
    case 'partially_paid':
    case 'ended':
      return 'warn';
    default:
      return 'info';
  }
}

/** The badge of a status; `label` replaces the shared text where the noun needs its own (a lease). */
export function StatusBadge({ status, locale, label }: { status: string; locale?: Locale; label?: string }) {
  const language = useLanguage(locale);
  return <Badge tone={statusTone(status)}>{label ?? translate(language, `status.${status}`)}</Badge>;
}

export interface EmptyStateProps {
  children?: ReactNode;
  icon?: string;
  title?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ children, icon = 'inbox', title, action }: EmptyStateProps) {
  return (
    <div className="empty">
      <div className="empty-icon">
        <Icon name={icon} size={22} />
      </div>
      {title !== undefined && title !== null && <strong>{title}</strong>}
      {children !== undefined && children !== null && <p>{children}</p>}
      {action}
    </div>
  );
}

export interface CardProps {
  title?: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  actions?: ReactNode;
}

export function Card({ title, description, children, actions }: CardProps) {
  const hasTitle = title !== undefined && title !== null && title !== '';
  const hasActions = actions !== undefined && actions !== null && actions !== false;
  return (
    <section className="card">
      {(hasTitle || hasActions) && (
        <div className="card-header">
          {hasTitle ? <h2>{title}</h2> : <span />}
          {hasActions && actions}
        </div>
      )}
      {description !== undefined && description !== null && description !== '' && <p className="card-description">{description}</p>}
      {children}
    </section>
  );
}

/** The items of one owner, or all items when no owner is given. */
export function filterByOwner<T extends { ownerId?: string | null }>(items: readonly T[], ownerId?: string | null): T[] {
  if (!ownerId) return [...items];
  return items.filter((item) => item.ownerId === ownerId);
}
