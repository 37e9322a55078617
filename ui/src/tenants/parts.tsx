// Pieces shared by the tenant directory and the tenant file: the reliability badge, the tenant
// form and the computation of a tenant's file from its facts.
import { useState, type ReactNode } from 'react';
import {
  computeTenantFile,
  withSettledRents,
  type CurrencyTotals,
  type ReliabilityScore,
  type ReliabilitySummary,
  type TenantFile,
} from '../../vodedud-core/tenants/tenantFile';
import { listFactsAsTenantFacts } from '../../vodedud-core/tenants/facts';
import type { Tenant, TenantFacts, TenantListFacts } from '../lib/wire/tenants';
import { useApp } from '../controls/context';
import { classes } from '../controls/display';
import { FormField, useFormValidation, ValidatedForm, type FormValidation } from '../controls/forms';
import { Icon } from '../controls/icons';
import { FormError, type NoticesState } from '../controls/notices';
import { badgeKey, cleanPhoneText, emptyTenantForm, type TenantForm } from './model';

/** The reliability badge: its key as style class, a shield, the badge name and the score. */
export function ReliabilityBadge({
  summary,
  size = 'small',
}: {
  summary: Pick<ReliabilitySummary, 'score' | 'badge'>;
  size?: 'small' | 'large';
}) {
  const { t } = useApp();
  const key = badgeKey(summary);
  const name = t(`reliability.badge.${key}`);
  const label = summary.score === null ? t('reliability.newLabel') : t('reliability.badgeLabel', { badge: name, score: summary.score });
  return (
    <span className={classes('reliability-badge', key, size)} aria-label={label} title={label} role="img">
      <Icon name="shield" size={size === 'small' ? 13 : 18} />
      <span>{name}</span>
      {summary.score !== null && <span className="num">{summary.score}</span>}
    </span>
  );
}

export function TenantFormFields({ form, onChange }: { form: TenantForm; onChange: (form: TenantForm) => void }) {
  const { t } = useApp();
  return (
    <div className="form-grid">
      <FormField label={t('field.lastName')} name="lastName">
        <input value={form.lastName} onChange={(e) => onChange({ ...form, lastName: e.target.value })} />
      </FormField>
      <FormField label={t('field.firstName')} name="firstName">
        <input value={form.firstName} onChange={(e) => onChange({ ...form, firstName: e.target.value })} />
      </FormField>
      <FormField label={t('tenants.email')} name="email">
        <input type="email" value={form.email} onChange={(e) => onChange({ ...form, email: e.target.value })} />
      </FormField>
      <FormField label={t('tenants.phone')} name="phoneE164">
        <input
          type="tel"
          placeholder="+22997000000"
          value={form.phoneE164}
          onChange={(e) => onChange({ ...form, phoneE164: cleanPhoneText(e.target.value) })}
        />
      </FormField>
      <FormField label={t('tenants.notes')} name="notes" className="span-2">
        <input value={form.notes} onChange={(e) => onChange({ ...form, notes: e.target.value })} />
      </FormField>
    </div>
  );
}

/**
 * A tenant form with its validation, submit and cancel buttons. It keeps its own state from
 * `initial`, or shows `form` and reports every change through `onChange` when both are given.
 */
export function TenantFormBox({
  initial = emptyTenantForm,
  form: shownForm,
  onChange,
  submitLabel,
  onSubmit,
  onCancel,
  notices,
  showError = true,
  children,
}: {
  initial?: TenantForm;
  form?: TenantForm;
  onChange?: (form: TenantForm) => void;
  submitLabel: string;
  onSubmit: (form: TenantForm, validation: FormValidation) => Promise<boolean>;
  onCancel: () => void;
  notices: NoticesState;
  showError?: boolean;
  children?: ReactNode;
}) {
  const { t } = useApp();
  const [ownForm, setOwnForm] = useState<TenantForm>(initial);
  const form = shownForm ?? ownForm;
  const setForm = onChange ?? setOwnForm;
  const validation = useFormValidation('tenant');
  const [busy, setBusy] = useState(false);
  return (
    <ValidatedForm
      validation={validation}
      className="tenant-form"
      onSubmit={async () => {
        setBusy(true);
        const done = await onSubmit(form, validation);
        setBusy(false);
        if (done) setForm(emptyTenantForm);
      }}
    >
      {children}
      {showError && <FormError error={notices.error} />}
      <TenantFormFields form={form} onChange={setForm} />
      <div className="form-actions">
        <button type="submit" className="btn primary" disabled={busy}>
          {submitLabel}
        </button>
        <button type="button" className="btn" onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </div>
    </ValidatedForm>
  );
}

/** What the directory shows of a tenant's file: its score and badge, and what it owes now. */
export interface ListFile {
  reliability: ReliabilityScore;
  totals: readonly Pick<CurrencyTotals, 'currency' | 'outstandingMinor' | 'outstandingAgeDays'>[];
}

export interface DirectoryRow {
  tenant: Tenant;
  file: ListFile | null;
  outstanding: number;
}

export function fileOf(facts: TenantFacts | undefined, today: string): TenantFile | null {
  if (!facts) return null;
  try {
    return computeTenantFile({ ...facts, asOf: today });
  } catch {
    return null;
  }
}

/**
 * The directory's view of a tenant's file, from the charges with what was paid on them and the
 * rents the core counted instead of listing (asked for up to `lastAssessedDueDate(today)`).
 */
export function listFileOf(facts: TenantListFacts | undefined, today: string): ListFile | null {
  const file = facts ? fileOf(listFactsAsTenantFacts(facts), today) : null;
  if (!facts || !file) return null;
  return { reliability: withSettledRents(file.reliability, facts.settledRents ?? []), totals: file.totals };
}

