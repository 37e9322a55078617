// A new mandate of an owner, or an amendment: a new dated mandate that ends the current one the
// day before its start.
import { useState } from 'react';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import { FormError } from '../controls/notices';
import { api, errorText } from '../lib/api';
import { blankToNull, feeBases, mandateBasisPoints, reportingFrequencies } from './model';

export interface MandateFormProps {
  ownerId: string;
  onSaved: (message: string) => void;
  onCancel: () => void;
}

export function MandateForm({ ownerId, onSaved, onCancel }: MandateFormProps) {
  const { t, today } = useApp();
  const [form, setForm] = useState({
    reference: '', signedOn: '', startsOn: today, rate: '', feeBase: 'collected_excluding_deposits', reportingFrequency: 'monthly', notes: '',
  });
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const validation = useFormValidation('mandate');
  const set = (patch: Partial<typeof form>) => setForm((current) => ({ ...current, ...patch }));

  const submit = async () => {
    setError(null);
    setBusy(true);
    try {
      const feeBasisPoints = mandateBasisPoints(form.rate);
      await api.createMandate({
        ownerId,
        reference: blankToNull(form.reference),
        signedOn: blankToNull(form.signedOn),
        startsOn: form.startsOn,
        feeBasisPoints,
        feeBase: form.feeBase,
        reportingFrequency: form.reportingFrequency,
        notes: blankToNull(form.notes),
      });
      onSaved(t('mandates.saved'));
    } catch (reason) {
      if (!validation.capture(reason)) setError(errorText(reason));
    } finally {
      setBusy(false);
    }
  };

  return (
    <ValidatedForm validation={validation} onSubmit={() => void submit()} className="form mandate-form">
      <p className="muted">{t('mandates.newHint')}</p>
      <div className="owner-grid">
        <FormField label={t('mandates.reference')} name="reference">
          <input placeholder="MG-2026-001" value={form.reference} onChange={(e) => set({ reference: e.target.value })} />
        </FormField>
        <FormField label={t('mandates.signedOn')} name="signedOn">
          <DateInput max={today} value={form.signedOn} onValue={(signedOn) => set({ signedOn })} />
        </FormField>
        <FormField label={t('mandates.startsOn')} name="startsOn">
          <DateInput value={form.startsOn} onValue={(startsOn) => set({ startsOn })} />
        </FormField>
        <FormField label={t('mandates.rate')} name="feeBasisPoints">
          <input inputMode="decimal" placeholder="8" value={form.rate} onChange={(e) => set({ rate: e.target.value })} />
        </FormField>
        <FormField label={t('mandates.base')} name="feeBase">
          <select value={form.feeBase} onChange={(e) => set({ feeBase: e.target.value })}>
            {feeBases.map((base) => (
              <option key={base} value={base}>{t('mandates.base.' + base)}</option>
            ))}
          </select>
        </FormField>
        <FormField label={t('mandates.frequency')} name="reportingFrequency">
          <select value={form.reportingFrequency} onChange={(e) => set({ reportingFrequency: e.target.value })}>
            {reportingFrequencies.map((frequency) => (
              <option key={frequency} value={frequency}>{t('mandates.frequency.' + frequency)}</option>
            ))}
          </select>
        </FormField>
        <FormField label={t('mandates.notes')} name="notes" className="wide">
          <input value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
        </FormField>
      </div>
      <FormError error={error} />
      <div className="row">
        <button type="submit" className="btn primary" disabled={busy}>
          <Icon name="check" size={14} /> {t('mandates.save')}
        </button>
        <button type="button" className="btn" onClick={onCancel}>{t('common.cancel')}</button>
      </div>
    </ValidatedForm>
  );
}
