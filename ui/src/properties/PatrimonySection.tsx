// The asset information of one property on its card: what is filled in, the figures derived from
// it (cost basis, unrealised gain, gross yield on the potential rent) and the form that replaces
// the six stored values at once.
import { useState } from 'react';
import { minorToFieldText, parseOptionalAmount, withFieldCode } from '../../vodedud-core/formValues';
import { patrimonyCompleteness, patrimonyFigures } from '../../vodedud-core/patrimony';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { Badge, MoneyText } from '../controls/display';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import type { NoticesState } from '../controls/notices';
import { api } from '../lib/api';
import { formatDate, formatPercent, translate } from '../lib/i18n';
import type { Locale } from '../lib/types';
import type { PatrimonyInput, Property } from '../lib/wire/properties';

/** The form's texts: dates as stored, amounts as plain decimals; empty for no value. */
export interface PatrimonyFormValues {
  acquisitionDate: string;
  acquisitionCostMinor: string;
  acquisitionFeesMinor: string;
  worksMinor: string;
  currentValueMinor: string;
  valuationDate: string;
}

const AMOUNT_FIELDS = ['acquisitionCostMinor', 'acquisitionFeesMinor', 'worksMinor', 'currentValueMinor'] as const;

export function patrimonyFormValues(property: Property): PatrimonyFormValues {
  const amount = (value: number | null | undefined) => minorToFieldText(value ?? null, property.currency);
  return {
    acquisitionDate: property.acquisitionDate ?? '',
    acquisitionCostMinor: amount(property.acquisitionCostMinor),
    acquisitionFeesMinor: amount(property.acquisitionFeesMinor),
    worksMinor: amount(property.worksMinor),
    currentValueMinor: amount(property.currentValueMinor),
    valuationDate: property.valuationDate ?? '',
  };
}

/**
 * The input sent for the typed values: blank amounts and dates are null (clearing the stored
 * value); an amount the money library cannot read throws "INVARIANT:<code>:<field>".
 */
export function patrimonyInputOf(values: PatrimonyFormValues, currency: string, language?: string): PatrimonyInput {
  const date = (text: string) => (text.trim() === '' ? null : text.trim());
  const amount = (field: (typeof AMOUNT_FIELDS)[number]): number | null =>
    withFieldCode(field, () => parseOptionalAmount(values[field].trim(), currency, language));
  return {
    acquisitionDate: date(values.acquisitionDate),
    acquisitionCostMinor: amount('acquisitionCostMinor'),
    acquisitionFeesMinor: amount('acquisitionFeesMinor'),
    worksMinor: amount('worksMinor'),
    currentValueMinor: amount('currentValueMinor'),
    valuationDate: date(values.valuationDate),
  };
}

export interface PatrimonySectionProps {
  property: Property;
  /** The potential monthly rent of the active units, minor units. */
  potentialMonthlyRentMinor: number;
  notices: NoticesState;
  onSaved: () => void | Promise<void>;
  locale: Locale;
}

export function PatrimonySection({ property, potentialMonthlyRentMinor, notices, onSaved, locale }: PatrimonySectionProps) {
  const { today } = useApp();
  const t = (key: string, params?: { [name: string]: unknown }) => translate(locale, key, params);
  const [editing, setEditing] = useState(false);
  const [values, setValues] = useState<PatrimonyFormValues>(() => patrimonyFormValues(property));
  const [busy, setBusy] = useState(false);
  const validation = useFormValidation('patrimony', { locale });
  const completeness = patrimonyCompleteness(property);
  const figures = patrimonyFigures(property, potentialMonthlyRentMinor * 12, 0);
  const headingId = `patrimony-heading-${property.id}`;
  const currency = property.currency;
  const money = (amount: number | null | undefined) =>
    amount === null || amount === undefined ? t('patrimony.unknown') : <MoneyText amountMinor={amount} currency={currency} />;
  const set = (field: keyof PatrimonyFormValues, value: string) => setValues((current) => ({ ...current, [field]: value }));

  const open = () => {
    setValues(patrimonyFormValues(property));
    validation.reset();
    setEditing(true);
  };

  const submit = async () => {
    setBusy(true);
    const saved = await notices.run(
      async () => {
        const input = patrimonyInputOf(values, currency, locale);
        return api.updatePropertyPatrimony(property.id, input);
      },
      t('patrimony.saved'),
      validation,
    );
    setBusy(false);
    if (saved !== undefined) {
      setEditing(false);
      await onSaved();
    }
  };

  const amountField = (field: (typeof AMOUNT_FIELDS)[number], labelKey: string, hintKey?: string) => (
    <FormField label={`${t(labelKey)} (${currency})`} name={field} hint={hintKey ? t(hintKey) : undefined}>
      <input inputMode="decimal" value={values[field]} onChange={(event) => set(field, event.target.value)} />
    </FormField>
  );

  return (
    <section id={`patrimony-${property.id}`} className="patrimony-section" aria-labelledby={headingId}>
      <div className="patrimony-head">
        <h4 id={headingId}>{t('patrimony.title')}</h4>
        <Badge tone={completeness.filled === completeness.total ? 'ok' : 'warn'}>
          {t('patrimony.completeness', { filled: completeness.filled, total: completeness.total })}
        </Badge>
        {!editing && (
          <button type="button" className="btn small" onClick={open}>
            <Icon name="pencil" size={14} /> {t(completeness.filled > 0 ? 'patrimony.edit' : 'patrimony.complete')}
          </button>
        )}
      </div>
      <p className="muted">{t('patrimony.why')}</p>
      {editing ? (
        <ValidatedForm validation={validation} onSubmit={() => void submit()} className="stack" legend={false}>
          <div className="form">
            <FormField label={t('patrimony.field.acquisitionDate')} name="acquisitionDate">
              <DateInput value={values.acquisitionDate} max={today} onValue={(value) => set('acquisitionDate', value)} />
            </FormField>
            {amountField('acquisitionCostMinor', 'patrimony.field.acquisitionCost')}
            {amountField('acquisitionFeesMinor', 'patrimony.field.acquisitionFees', 'patrimony.field.acquisitionFeesHint')}
            {amountField('worksMinor', 'patrimony.field.works', 'patrimony.field.worksHint')}
            {amountField('currentValueMinor', 'patrimony.field.currentValue')}
            <FormField label={t('patrimony.field.valuationDate')} name="valuationDate">
              <DateInput value={values.valuationDate} max={today} onValue={(value) => set('valuationDate', value)} />
            </FormField>
          </div>
          <div className="actions">
            <button type="submit" className="btn primary" disabled={busy}>{t('patrimony.save')}</button>
            <button type="button" className="btn" disabled={busy} onClick={() => setEditing(false)}>{t('common.cancel')}</button>
          </div>
        </ValidatedForm>
      ) : (
        <dl className="patrimony-facts">
          <div>
            <dt>{t('patrimony.field.acquisitionCost')}</dt>
            <dd>{money(property.acquisitionCostMinor)}</dd>
            {property.acquisitionDate && <dd className="muted">{formatDate(locale, property.acquisitionDate)}</dd>}
          </div>
          <div>
            <dt>{t('patrimony.field.acquisitionFees')}</dt>
            <dd>{money(property.acquisitionFeesMinor)}</dd>
            {property.worksMinor !== null && property.worksMinor !== undefined && property.worksMinor !== 0 && (
              <dd className="muted">
                {t('patrimony.field.works')} : <MoneyText amountMinor={property.worksMinor} currency={currency} />
              </dd>
            )}
          </div>
          <div>
            <dt>{t('patrimony.costBasis')}</dt>
            <dd>{money(figures.costBasisMinor)}</dd>
            <dd className="muted">{t('patrimony.costBasisHint')}</dd>
          </div>
          <div>
            <dt>{t('patrimony.field.currentValue')}</dt>
            <dd>{money(property.currentValueMinor)}</dd>
            {property.valuationDate && <dd className="muted">{formatDate(locale, property.valuationDate)}</dd>}
          </div>
          <div>
            <dt>{t('patrimony.unrealizedGain')}</dt>
            <dd>{money(figures.unrealizedGainMinor)}</dd>
          </div>
          <div>
            <dt>{t('patrimony.grossYield')}</dt>
            <dd>{figures.grossYield === null ? t('patrimony.unknown') : formatPercent(locale, figures.grossYield, 1)}</dd>
            {figures.grossYieldBasis && (
              <dd className="muted">{`${t(`patrimony.basis.${figures.grossYieldBasis}`)}, ${t('patrimony.potentialRentBasis')}`}</dd>
            )}
          </div>
        </dl>
      )}
    </section>
  );
}
