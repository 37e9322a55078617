import { useState } from 'react';
import { FormField, useFormValidation, ValidatedForm, type FormValidation } from '../controls/forms';
import { FormError } from '../controls/notices';
import { translate } from '../lib/i18n';
import type { Locale } from '../lib/types';
import { allowedUnitTypesFor, unitTypeLabel } from './kinds';
import { StatusOptions } from './PropertyForm';
import { pt } from './texts';
import type { UnitRow } from './values';

export interface UnitFormProps {
  initial: UnitRow;
  currency: string;
  propertyType: string;
  locale: Locale;
  error?: string | null;
  onSubmit: (row: UnitRow, validation: FormValidation) => Promise<boolean>;
  onCancel: () => void;
}

export function UnitForm({ initial, currency, propertyType, locale, error, onSubmit, onCancel }: UnitFormProps) {
  const t = (key: string) => translate(locale, key);
  const allowed = allowedUnitTypesFor(propertyType);
  const [row, setRow] = useState<UnitRow>(() =>
    allowed.includes(initial.unitType) ? initial : { ...initial, unitType: allowed[0] ?? 'other' },
  );
  const [busy, setBusy] = useState(false);
  const validation = useFormValidation('unit', { locale });
  const set = (patch: Partial<UnitRow>) => setRow((current) => ({ ...current, ...patch }));
  const occupied = initial.occupancyStatus === 'occupied';

  const submit = async () => {
    setBusy(true);
    await onSubmit(row, validation);
    setBusy(false);
  };

  return (
    <ValidatedForm validation={validation} onSubmit={() => void submit()} className="stack unit-form">
      <div className="form">
        <FormField label={t('field.label')} name="label">
          <input value={row.label} onChange={(event) => set({ label: event.target.value })} />
        </FormField>
        <FormField label={t('common.status')} name="occupancyStatus">
          {occupied ? (
            <input disabled value={`${t('status.occupied')} — ${pt(locale, 'activeLease')}`} />
          ) : (
            <select value={row.occupancyStatus} onChange={(event) => set({ occupancyStatus: event.target.value })}>
              <StatusOptions locale={locale} />
            </select>
          )}
        </FormField>
        <FormField label={t('field.unitType')} name="unitType">
          {allowed.length === 1 ? (
            <input disabled value={unitTypeLabel(allowed[0]!, locale)} />
          ) : (
            <select value={row.unitType} onChange={(event) => set({ unitType: event.target.value })}>
              {allowed.map((type) => (
                <option key={type} value={type}>{unitTypeLabel(type, locale)}</option>
              ))}
            </select>
          )}
        </FormField>
        <FormField label={`${t('field.monthlyRentMinor')} (${currency})`} name="monthlyRentMinor">
          <input inputMode="decimal" value={row.rent} onChange={(event) => set({ rent: event.target.value })} />
        </FormField>
        <FormField label={`${t('field.securityDepositMinor')} (${currency})`} name="securityDepositMinor">
          <input inputMode="decimal" value={row.deposit} onChange={(event) => set({ deposit: event.target.value })} />
        </FormField>
        <FormField label="m²" name="surfaceM2">
          <input inputMode="decimal" value={row.surface} onChange={(event) => set({ surface: event.target.value })} />
        </FormField>
      </div>
      <FormError error={error} locale={locale} />
      <div className="actions">
        <button type="submit" className="btn primary" disabled={busy}>{t('common.save')}</button>
        <button type="button" className="btn" onClick={onCancel}>{t('common.cancel')}</button>
      </div>
    </ValidatedForm>
  );
}
