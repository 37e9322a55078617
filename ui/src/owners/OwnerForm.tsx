// The identity of an owner, to create or to edit. Optional texts are kept as typed and blanks sent
// as null; the core trims and checks.
import { useState } from 'react';
import { useApp } from '../controls/context';
import { CountrySelect } from '../controls/CountrySelect';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import { FormError } from '../controls/notices';
import { errorText } from '../lib/api';
import type { OwnerInput } from '../lib/wire/owners';
import { blankToNull, ownerKinds } from './model';

export interface OwnerFormProps {
  initial: OwnerInput;
  submitLabel: string;
  onSubmit: (input: OwnerInput) => Promise<unknown>;
  onCancel: () => void;
}

type OptionalKey = Exclude<keyof OwnerInput, 'kind' | 'name'>;

export function OwnerForm({ initial, submitLabel, onSubmit, onCancel }: OwnerFormProps) {
  const { t, locale } = useApp();
  const [input, setInput] = useState<OwnerInput>(initial);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const validation = useFormValidation('owner');
  const company = input.kind === 'company';

  const text = (key: OptionalKey) => (input[key] ?? '') as string;
  const setText = (key: OptionalKey) => (value: string) => setInput((current) => ({ ...current, [key]: blankToNull(value) }));

  const submit = async () => {
    setError(null);
    setBusy(true);
    try {
      await onSubmit(input);
    } catch (reason) {
      if (!validation.capture(reason)) setError(errorText(reason));
    } finally {
      setBusy(false);
    }
  };

  const field = (key: OptionalKey, label: string, extra: { type?: string; placeholder?: string; className?: string } = {}) => (
    <FormField label={label} name={key} className={extra.className}>
      <input
        type={extra.type ?? 'text'}
        placeholder={extra.placeholder}
        value={text(key)}
        onChange={(event) => setText(key)(event.target.value)}
      />
    </FormField>
  );

  return (
    <ValidatedForm validation={validation} onSubmit={() => void submit()} className="form owner-form">
      <div className="owner-grid">
        <FormField label={t('owners.kind')} name="kind">
          <select value={input.kind} onChange={(event) => setInput((current) => ({ ...current, kind: event.target.value }))}>
            {ownerKinds.map((kind) => (
              <option key={kind} value={kind}>{t('owners.kind.' + kind)}</option>
            ))}
          </select>
        </FormField>
        <FormField label={t(company ? 'owners.companyName' : 'owners.lastName')} name="name">
          <input value={input.name} onChange={(event) => setInput((current) => ({ ...current, name: event.target.value }))} />
        </FormField>
        {company ? field('legalForm', t('owners.legalForm'), { placeholder: 'SCI, SARL…' }) : field('firstName', t('owners.firstName'))}
        {field('registrationId', t('owners.registrationId'))}
        {field('email', t('owners.email'), { type: 'email' })}
        {field('phone', t('owners.phone'), { placeholder: '+229 01 97 00 00 00' })}
        {field('addressLine1', t('owners.address'))}
        {field('addressLine2', t('owners.address2'))}
        {field('city', t('owners.city'))}
        <FormField label={t('field.countryCode')} name="countryCode">
          <CountrySelect
            value={text('countryCode')}
            locale={locale}
            onChange={(code) => setInput((current) => ({ ...current, countryCode: code === '' ? null : code }))}
          />
        </FormField>
        {field('notes', t('owners.notes'), { className: 'wide' })}
      </div>
      <FormError error={error} />
      <div className="row">
        <button type="submit" className="btn primary" disabled={busy}>
          <Icon name="check" size={14} /> {submitLabel}
        </button>
        <button type="button" className="btn" onClick={onCancel}>{t('common.cancel')}</button>
      </div>
    </ValidatedForm>
  );
}
