import { useState } from 'react';
import { api } from '../lib/api';
import type { Lease } from '../lib/wire/leases';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { FormError, type NoticesState } from '../controls/notices';
import { leaseEditFormFromLease, leaseUpdateFromForm, type LeaseEditForm } from './model';
import { LateFeeFields } from './LateFeeFields';

export function LeaseEditRow({ lease, notices, onDone, onCancel }: { lease: Lease; notices: NoticesState; onDone: () => void; onCancel: () => void }) {
  const { t, locale } = useApp();
  const [form, setForm] = useState<LeaseEditForm>(() => leaseEditFormFromLease(lease));
  const validation = useFormValidation('lease');
  const submit = async () => {
    const saved = await notices.run(() => api.updateLease(lease.id, leaseUpdateFromForm(form, lease, locale)), t('lease.updated'), validation);
    if (saved) onDone();
  };
  const currency = ` (${lease.currency})`;
  return (
    <ValidatedForm validation={validation} onSubmit={() => void submit()} className="lease-form">
      <FormError error={notices.error} />
      <h3>{t('lease.editTerm')}</h3>
      <div className="form-grid">
        <FormField label={t('lease.dueDayShort')} name="dueDay">
          <input type="number" min={1} max={31} value={form.dueDay} onChange={(e) => setForm({ ...form, dueDay: e.target.value })} />
        </FormField>
        <FormField label={t('lease.endsOn')} name="endsOn" hint={t('lease.editEndsHint')}>
          <DateInput value={form.endsOn} min={lease.startsOn} onValue={(v) => setForm({ ...form, endsOn: v })} />
        </FormField>
      </div>
      <label className="check">
        <input type="checkbox" checked={form.prorateLastMonth} onChange={(e) => setForm({ ...form, prorateLastMonth: e.target.checked })} />{' '}
        {t('lease.prorateLast')}
      </label>
      <h3>{t('lease.editFinancial')}</h3>
      <div className="form-grid">
        <FormField label={t('lease.rent') + currency} name="monthlyRentMinor" hint={t('lease.editRentHint')}>
          <input inputMode="decimal" value={form.rentText} onChange={(e) => setForm({ ...form, rentText: e.target.value })} />
        </FormField>
        <FormField label={t('lease.depositField') + currency} name="securityDepositMinor">
          <input inputMode="decimal" value={form.depositText} onChange={(e) => setForm({ ...form, depositText: e.target.value })} />
        </FormField>
      </div>
      <h3>{t('lease.lateFee')}</h3>
      <LateFeeFields
        enabled={form.lateFeeEnabled}
        rateText={form.lateFeeRateText}
        afterDays={form.lateFeeAfterDays}
        onChange={(change) => setForm({ ...form, ...change })}
      />
      <FormField label={t('tenants.notes')} name="notes">
        <input value={form.notes} onChange={(e) => setForm({ ...form, notes: e.target.value })} />
      </FormField>
      <div className="form-actions">
        <button type="submit" className="btn primary">
          {t('common.save')}
        </button>
        <button type="button" className="btn" onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </div>
    </ValidatedForm>
  );
}
