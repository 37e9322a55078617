// Payouts to an owner and contributions from them, recorded once the money has moved, with the
// list of the owner's movements in every currency.
import { useCallback, useEffect, useState } from 'react';
import { ownerContributionEntry, ownerDrawingEntry, toEntryWire } from '../../vodedud-core/accounting/builders';
import { withFieldCode } from '../../vodedud-core/formValues';
import { minorToDecimalText, parseMoney } from '../../vodedud-core/money';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { FormError, SUCCESS_NOTICE_MS } from '../controls/notices';
import { api, errorText } from '../lib/api';
import { formatDate, formatMoney } from '../lib/i18n';
import type { JournalEntryDraft } from '../lib/wire/journal';
import type { Owner, OwnerMovement } from '../lib/wire/owners';
import { ownerTransferMethods } from './model';

export interface OwnerMovementFormProps {
  owner: Owner;
  currency: string;
  suggestedMinor: number;
  onRecorded: () => void;
}

type Kind = 'payout' | 'contribution';

export function OwnerMovementForm({ owner, currency, suggestedMinor, onRecorded }: OwnerMovementFormProps) {
  const { t, locale, today, organization } = useApp();
  const defaultDescription = (kind: Kind) =>
    t(kind === 'payout' ? 'movements.defaultPayout' : 'movements.defaultContribution', { owner: owner.displayName });
  const blank = () => ({ kind: 'payout' as Kind, amount: '', on: today, method: 'bank_transfer', description: defaultDescription('payout') });
  const [movements, setMovements] = useState<OwnerMovement[]>([]);
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState(blank);
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const validation = useFormValidation('movement');
  const money = (amountMinor: number, code: string) => formatMoney({ amountMinor, currency: code }, { locale });

  const load = useCallback(() => {
    api.listOwnerMovements(owner.id).then(setMovements, () => undefined);
  }, [owner.id]);
  useEffect(load, [load]);
  useEffect(() => {
    if (message === null) return undefined;
    const timer = setTimeout(() => setMessage(null), SUCCESS_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [message]);

  const set = (patch: Partial<ReturnType<typeof blank>>) => setForm((current) => ({ ...current, ...patch }));
  const setKind = (kind: Kind) => set({ kind, description: defaultDescription(kind) });

  const submit = async () => {
    setError(null);
    setMessage(null);
    setBusy(true);
    try {
      const { amountMinor } = withFieldCode('amountMinor', () => parseMoney(form.amount, currency, locale));
      const description = form.description.trim();
      const movement = { id: crypto.randomUUID(), propertyId: null, currency, amountMinor, on: form.on, method: form.method, description };
      const built = form.kind === 'payout' ? ownerDrawingEntry(movement) : ownerContributionEntry(movement);
      const entry = toEntryWire(built, organization.accountingStandard) as unknown as JournalEntryDraft;
      await api.recordOwnerMovement({ ownerId: owner.id, kind: form.kind, currency, amountMinor, on: form.on, method: form.method, description, entry });
      setMessage(t('movements.saved'));
      setOpen(false);
      setForm(blank());
      load();
      onRecorded();
    } catch (reason) {
      if (!validation.capture(reason)) setError(errorText(reason));
    } finally {
      setBusy(false);
    }
  };

  const archived = owner.archivedAt !== null;
  return (
    <section className="owner-movements" aria-labelledby={`movements-${owner.id}`}>
      <h4 id={`movements-${owner.id}`}>{t('movements.title')}</h4>
      <p className="muted">{t('movements.hint')}</p>
      {message && <div className="banner success" role="status">{message}</div>}
      {movements.length === 0 ? (
        <p className="muted">{t('movements.none')}</p>
      ) : (
        <ul className="plain-list">
          {movements.map((m) => (
            <li key={m.entryId}>
              {formatDate(locale, m.on)} — {t(m.kind === 'payout' ? 'movements.payout' : 'movements.contribution')} —{' '}
              {money(m.amountMinor, m.currency)} · {m.description}
            </li>
          ))}
        </ul>
      )}
      {!open ? (
        <button type="button" className="btn" disabled={archived} onClick={() => { setOpen(true); setError(null); setMessage(null); }}>
          {t('movements.new')}
        </button>
      ) : (
        <ValidatedForm validation={validation} onSubmit={() => void submit()} className="form movement-form">
          {suggestedMinor > 0 && (
            <div className="notice info">
              {t('movements.suggested', { amount: money(suggestedMinor, currency) })}{' '}
              <button type="button" className="btn small" onClick={() => set({ kind: 'payout', description: form.kind === 'payout' ? form.description : defaultDescription('payout'), amount: minorToDecimalText(suggestedMinor, currency) })}>
                {t('movements.useSuggested')}
              </button>
            </div>
          )}
          <div className="owner-grid">
            <FormField label={t('movements.kind')} name="kind">
              <select value={form.kind} onChange={(e) => setKind(e.target.value as Kind)}>
                <option value="payout">{t('movements.payout')}</option>
                <option value="contribution">{t('movements.contribution')}</option>
              </select>
            </FormField>
            <FormField label={t('movements.amount', { currency })} name="amountMinor">
              <input inputMode="decimal" value={form.amount} onChange={(e) => set({ amount: e.target.value })} />
            </FormField>
            <FormField label={t('movements.on')} name="on">
              <DateInput max={today} value={form.on} onValue={(on) => set({ on })} />
            </FormField>
            <FormField label={t('movements.method')} name="method">
              <select value={form.method} onChange={(e) => set({ method: e.target.value })}>
                {ownerTransferMethods.map((method) => (
                  <option key={method} value={method}>{t('method.' + method)}</option>
                ))}
              </select>
            </FormField>
            <FormField label={t('movements.description')} name="description" className="wide">
              <input value={form.description} onChange={(e) => set({ description: e.target.value })} />
            </FormField>
          </div>
          <FormError error={error} />
          <div className="row">
            <button type="submit" className="btn primary" disabled={busy}>{t('movements.save')}</button>
            <button type="button" className="btn" onClick={() => { setOpen(false); setForm(blank()); validation.reset(); setError(null); }}>
              {t('common.cancel')}
            </button>
          </div>
        </ValidatedForm>
      )}
    </section>
  );
}
