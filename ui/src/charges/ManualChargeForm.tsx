// The manual charge of the charges screen: a sum owed outside the automatic rent (re-invoiced
// utilities, a fee, an adjustment) on a unit, attached to the unit's active lease when it has one,
// and inserted with its journal entry.
import { useState } from 'react';
import { chargeEntry, toEntryWire } from '../../vodedud-core/accounting/builders';
import { parseMoney } from '../../vodedud-core/money';
import { withFieldCode } from '../../vodedud-core/formValues';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { DraftNotice, useFormDraft } from '../controls/drafts';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { api, errorText } from '../lib/api';
import { errorMessage } from '../lib/errors';
import type { ChargeDraft } from '../lib/wire/charges';
import type { Lease } from '../lib/wire/leases';
import type { Property } from '../lib/wire/properties';

export const manualChargeCategories = ['rent', 'deposit', 'fee', 'utilities', 'other'] as const;

export interface ManualChargeState {
  unitId: string;
  category: string;
  description: string;
  amount: string;
  dueDate: string;
}

export function emptyManualCharge(today: string): ManualChargeState {
  return { unitId: '', category: 'other', description: '', amount: '', dueDate: today };
}

export const isManualChargeBlank = (form: ManualChargeState) => !form.unitId && !form.description.trim() && !form.amount.trim();

/** The charge a filled form stands for, attached to the unit's active lease among `leases`. */
export function manualCharge(
  form: ManualChargeState,
  properties: readonly Property[],
  leases: readonly Pick<Lease, 'id' | 'unitId' | 'status'>[],
  id: string,
  language?: string,
): ChargeDraft {
  const property = properties.find((p) => p.units.some((u) => u.id === form.unitId));
  if (!property) throw new Error('INVARIANT:REQUIRED:unitId');
  const lease = leases.find((l) => l.unitId === form.unitId && l.status === 'active') ?? null;
  const { amountMinor } = withFieldCode('amountMinor', () => parseMoney(form.amount, property.currency, language));
  return {
    id, propertyId: property.id, unitId: form.unitId, leaseId: lease?.id ?? null, category: form.category,
    description: form.description.trim(), currency: property.currency, amountMinor, dueDate: form.dueDate, source: 'manual',
  };
}

export interface ManualChargeFormProps {
  properties: readonly Property[];
  leases: readonly Lease[];
  onAdded: () => void;
  onError: (message: string) => void;
  onClose: () => void;
}

export function ManualChargeForm({ properties, leases, onAdded, onError, onClose }: ManualChargeFormProps) {
  const { t, locale, today, organization } = useApp();
  const [form, setForm] = useState<ManualChargeState>(() => emptyManualCharge(today));
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const validation = useFormValidation('charge');
  const draft = useFormDraft<ManualChargeState>({
    key: 'charge:manual',
    label: t('charges.manualDraft'),
    value: form,
    onRestore: (saved) => setForm({ ...emptyManualCharge(today), ...saved }),
    isBlank: isManualChargeBlank,
  });
  const set = (patch: Partial<ManualChargeState>) => setForm((current) => ({ ...current, ...patch }));
  const property = properties.find((p) => p.units.some((u) => u.id === form.unitId)) ?? null;

  const submit = async () => {
    setError(null);
    try {
      const charge = manualCharge(form, properties, leases, crypto.randomUUID(), locale);
      const entry = toEntryWire(
        chargeEntry({ ...charge, id: charge.id!, unitId: charge.unitId ?? null, leaseId: charge.leaseId ?? null, periodStart: null }),
        organization.accountingStandard,
      );
      setBusy(true);
      await api.insertCharges([{ charge, entry: entry as never }], today);
      setForm((current) => ({ ...current, description: '', amount: '' }));
      draft.forget();
      onAdded();
    } catch (reason) {
      if (!validation.capture(reason)) {
        const message = errorMessage(errorText(reason), locale);
        setError(message);
        onError(message);
      }
    } finally {
      setBusy(false);
    }
  };

  const cancel = () => {
    draft.forget();
    setForm(emptyManualCharge(today));
    onClose();
  };

  return (
    <section className="card manual-charge" aria-labelledby="manual-charge-title">
      <div className="card-header">
        <h2 id="manual-charge-title">{t('charges.manualTitle')}</h2>
      </div>
      <p className="muted">{t('charges.manualText')}</p>
      <DraftNotice draft={draft} onDiscard={() => { draft.forget(); setForm(emptyManualCharge(today)); }} locale={locale} />
      <ValidatedForm validation={validation} onSubmit={() => void submit()} className="form manual-charge-form">
        <div className="manual-charge-grid">
          <FormField label={t('charges.unit')} name="unitId" className="wide">
            <select id="manual-charge-unit" autoFocus value={form.unitId} onChange={(e) => set({ unitId: e.target.value })}>
              <option value="">{t('charges.chooseUnit')}</option>
              {properties.flatMap((p) =>
                p.units.map((u) => (
                  <option key={u.id} value={u.id}>{`${p.name} · ${u.label} (${p.currency})`}</option>
                )),
              )}
            </select>
          </FormField>
          <FormField label={t('charges.category')} name="category">
            <select id="manual-charge-category" value={form.category} onChange={(e) => set({ category: e.target.value })}>
              {manualChargeCategories.map((c) => (
                <option key={c} value={c}>{t('category.' + c)}</option>
              ))}
            </select>
          </FormField>
          <FormField label={t('charges.description')} name="description" className="wide">
            <input id="manual-charge-description" value={form.description} placeholder={t('charges.descriptionPlaceholder')} onChange={(e) => set({ description: e.target.value })} />
          </FormField>
          <FormField label={`${t('common.amount')}${property ? ` (${property.currency})` : ''}`} name="amountMinor">
            <input id="manual-charge-amount" inputMode="decimal" value={form.amount} onChange={(e) => set({ amount: e.target.value })} />
          </FormField>
          <FormField label={t('charges.dueDate')} name="dueDate">
            <DateInput id="manual-charge-due" value={form.dueDate} onValue={(dueDate) => set({ dueDate })} />
          </FormField>
        </div>
        {error && <div className="banner danger" role="alert">{error}</div>}
        <div className="row">
          <button type="submit" className="btn primary" disabled={busy}>{t('charges.manualSubmit')}</button>
          <button type="button" className="btn" onClick={cancel}>{t('common.cancel')}</button>
        </div>
      </ValidatedForm>
    </section>
  );
}
