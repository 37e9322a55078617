import { useState, type ReactNode } from 'react';
import { maxDate, monthKeyOf, monthPeriod, addMonthsToKey } from '../../vodedud-core/dates';
import { money, parseMoney } from '../../vodedud-core/money';
import { rentSchedule } from '../../vodedud-core/rent';
import { api, errorText } from '../lib/api';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Tenant } from '../lib/wire/tenants';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import { FormError, type NoticesState } from '../controls/notices';
import {
  createLeaseSequence,
  leaseInputFromForm,
  withStartDate,
  withUnitChosen,
  type LeaseForm,
  type UnitChoice,
} from './model';
import { LateFeeFields } from './LateFeeFields';

/** The first rent the new lease will claim, as the banner's lines; none when it cannot be computed. */
export function firstRentPreview(
  form: LeaseForm,
  unit: UnitChoice | undefined,
  today: string,
  t: (key: string, params?: Record<string, unknown>) => string,
  locale: string,
): string[] | null {
  if (!unit || !form.startsOn || form.rentText.trim() === '') return null;
  try {
    const rent = parseMoney(form.rentText, unit.currency, locale).amountMinor;
    if (!(rent > 0)) return null;
    const tracking = form.chargeTrackingStartsOn || form.startsOn;
    const horizon = monthPeriod(addMonthsToKey(monthKeyOf(maxDate(form.startsOn, tracking)), 1)).end;
    const [first] = rentSchedule(
      {
        id: 'preview',
        propertyId: unit.propertyId,
        unitId: unit.unitId,
        currency: unit.currency,
        status: 'active',
        monthlyRentMinor: rent,
        startsOn: form.startsOn,
        endsOn: form.endsOn || null,
        chargeTrackingStartsOn: tracking,
        dueDay: Number(form.dueDay),
        prorateFirstMonth: form.prorateFirstMonth,
        prorateLastMonth: false,
      },
      { asOf: today, through: horizon },
    );
    if (!first) return null;
    const d = (iso: string) => formatDate(locale, iso);
    const lines = [
      t('lease.previewTitle') +
        ' : ' +
        formatMoney(money(first.amountMinor, first.currency), { locale }) +
        (first.prorated
          ? t('lease.previewProrated', { start: d(first.periodStart), end: d(first.periodEnd) })
          : t('lease.previewFull', { start: d(first.periodStart), end: d(first.periodEnd) })) +
        t('lease.previewDue', { due: d(first.dueDate) }),
    ];
    if (first.periodStart > form.startsOn) lines.push(t('lease.previewTracking', { start: d(first.periodStart) }));
    if (first.dueDate > monthPeriod(monthKeyOf(today)).end) lines.push(t('lease.previewLater'));
    return lines;
  } catch {
    return null;
  }
}

export function NewLeaseForm({
  draftNotice,
  form,
  setForm,
  units,
  tenants,
  notices,
  onCreated,
}: {
  form: LeaseForm;
  setForm: (form: LeaseForm) => void;
  units: UnitChoice[];
  tenants: Tenant[];
  notices: NoticesState;
  onCreated: () => void;
  draftNotice: ReactNode;
}) {
  const { t, today, locale, organization, syncRent } = useApp();
  const validation = useFormValidation('lease');
  const [busy, setBusy] = useState(false);
  const unit = units.find((u) => u.unitId === form.unitId);
  const currency = unit ? ` (${unit.currency})` : '';
  const preview = firstRentPreview(form, unit, today, t, locale);

  const submit = async () => {
    setBusy(true);
    const result = await notices.run(
      async () => {
        const { input } = leaseInputFromForm(form, units, locale);
        return createLeaseSequence(
          input,
          {
            today,
            standard: organization.accountingStandard,
            depositDescription: (tenantName) => t('lease.depositDescription', { tenantName }),
          },
          {
            createLease: api.createLease,
            insertCharges: api.insertCharges,
            syncRent: (leases) => syncRent(leases),
            newId: () => crypto.randomUUID(),
          },
        );
      },
      (r) => t('lease.created', { reference: r.lease.contractReference ?? '' }),
      validation,
    );
    setBusy(false);
    if (!result) return;
    const problems: string[] = [];
    if (result.depositError !== undefined) {
      problems.push(t('lease.depositRetryFailed', { reference: result.lease.contractReference ?? '' }));
    }
    if (result.rentError !== null) problems.push(t('lease.rentFailed') + errorText(result.rentError));
    if (problems.length > 0) notices.setError(problems.join(' '));
    onCreated();
  };

  return (
    <ValidatedForm validation={validation} onSubmit={() => void submit()} className="lease-form">
      {draftNotice}
      <FormError error={notices.error} />
      <fieldset>
        <legend>{t('lease.section.unitTenant')}</legend>
        <div className="form-grid">
          <FormField label={t('field.unitId')} name="unitId" className="span-2" hint={units.length === 0 ? t('lease.noVacantUnit') : undefined}>
            <select value={form.unitId} onChange={(e) => setForm(withUnitChosen(form, units.find((u) => u.unitId === e.target.value), e.target.value))}>
              <option value="">{t('lease.chooseUnit')}</option>
              {units.map((u) => (
                <option key={u.unitId} value={u.unitId}>
                  {u.propertyName} · {u.unitLabel} ({u.currency})
                </option>
              ))}
            </select>
          </FormField>
          <FormField label={t('field.tenantId')} name="tenantId" hint={tenants.length === 0 ? t('lease.noTenant') : undefined}>
            <select value={form.tenantId} onChange={(e) => setForm({ ...form, tenantId: e.target.value })}>
              <option value="">{t('lease.chooseTenant')}</option>
              {tenants.map((tenant) => (
                <option key={tenant.id} value={tenant.id}>
                  {tenant.lastName} {tenant.firstName}
                </option>
              ))}
            </select>
          </FormField>
        </div>
      </fieldset>
      <fieldset>
        <legend>{t('lease.section.term')}</legend>
        <div className="form-grid">
          <FormField label={t('lease.startsOn')} name="startsOn">
            <DateInput value={form.startsOn} onValue={(v) => setForm(withStartDate(form, v))} />
          </FormField>
          <FormField label={t('lease.endsOn')} name="endsOn" hint={t('lease.endsOnHint')}>
            <DateInput value={form.endsOn} min={form.startsOn || undefined} onValue={(v) => setForm({ ...form, endsOn: v })} />
          </FormField>
          <FormField label={t('lease.dueDay')} name="dueDay" hint={form.dueDay ? t('lease.dueDayHint', { dueDay: form.dueDay }) : undefined}>
            <input type="number" min={1} max={31} value={form.dueDay} onChange={(e) => setForm({ ...form, dueDay: e.target.value })} />
          </FormField>
          <FormField label={t('lease.trackingStart')} name="chargeTrackingStartsOn" hint={t('lease.trackingStartHint')}>
            <DateInput
              value={form.chargeTrackingStartsOn}
              min={form.startsOn || undefined}
              onValue={(v) => setForm({ ...form, chargeTrackingStartsOn: v, trackingEdited: true })}
            />
          </FormField>
        </div>
      </fieldset>
      <fieldset>
        <legend>{t('lease.section.financial')}</legend>
        <div className="form-grid">
          <FormField label={t('lease.rent') + currency} name="monthlyRentMinor">
            <input inputMode="decimal" value={form.rentText} onChange={(e) => setForm({ ...form, rentText: e.target.value })} />
          </FormField>
          <FormField label={t('lease.depositField') + currency} name="securityDepositMinor" hint={t('lease.depositHint')}>
            <input inputMode="decimal" value={form.depositText} onChange={(e) => setForm({ ...form, depositText: e.target.value })} />
          </FormField>
        </div>
        <label className="check">
          <input type="checkbox" checked={form.prorateFirstMonth} onChange={(e) => setForm({ ...form, prorateFirstMonth: e.target.checked })} />{' '}
          {t('lease.prorateFirst')} <span className="muted">{t('lease.prorateFirstHint')}</span>
        </label>
        {preview && (
          <div className="banner info rent-preview" role="note">
            <Icon name="info" size={16} />
            <div className="banner-body">
              {preview.map((line) => (
                <div key={line}>{line}</div>
              ))}
            </div>
          </div>
        )}
      </fieldset>
      <fieldset>
        <legend>{t('lease.section.lateFee')}</legend>
        <LateFeeFields
          enabled={form.lateFeeEnabled}
          rateText={form.lateFeeRateText}
          afterDays={form.lateFeeAfterDays}
          onChange={(change) => setForm({ ...form, ...change })}
        />
      </fieldset>
      <fieldset>
        <legend>{t('lease.section.notes')}</legend>
        <FormField label={t('lease.notes')} name="notes">
          <input value={form.notes} onChange={(e) => setForm({ ...form, notes: e.target.value })} />
        </FormField>
      </fieldset>
      <div className="form-actions">
        <button type="submit" className="btn primary" disabled={busy}>
          {t('lease.create')}
        </button>
      </div>
    </ValidatedForm>
  );
}
