// The expenses screen: an expense of a property recorded with its journal entry, paid at once
// (against the treasury of its method) or owed (against the supplier), and the list of a period.
import { useCallback, useEffect, useState } from 'react';
import { expenseEntry, toEntryWire } from '../../vodedud-core/accounting/builders';
import { parseMoney } from '../../vodedud-core/money';
import { withFieldCode } from '../../vodedud-core/formValues';
import { DraftNotice, useFormDraft } from '../controls/drafts';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { EmptyState } from '../controls/display';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Notices, useNotices } from '../controls/notices';
import { api, errorText } from '../lib/api';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Expense } from '../lib/wire/expenses';
import type { Property } from '../lib/wire/properties';
import { ListCountBar, ListFilterBar, listRowLimit, rangeFilter, useListRangeState, useScrollToRow, type ListRange } from '../lists/listRange';

export const expenseCategories = [
  'maintenance', 'utilities', 'insurance', 'property_tax', 'management_fees', 'bank_fees', 'interest', 'other',
] as const;

export const expenseMethods = ['cash', 'mobile_money', 'bank_transfer', 'card', 'cheque', 'other'] as const;

export interface ExpenseForm {
  propertyId: string;
  unitId: string;
  category: string;
  vendor: string;
  description: string;
  amount: string;
  incurredOn: string;
  paid: boolean;
  method: string;
}

export function emptyExpenseForm(today: string): ExpenseForm {
  return {
    propertyId: '', unitId: '', category: 'maintenance', vendor: '', description: '', amount: '',
    incurredOn: today, paid: true, method: 'cash',
  };
}

const isBlank = (form: ExpenseForm) => !form.description.trim() && !form.amount.trim() && !form.vendor.trim();

export function ExpensesScreen() {
  const app = useApp();
  const { t, locale, today, organization, ownerFilter } = app;
  const [form, setForm] = useState<ExpenseForm>(() => emptyExpenseForm(today));
  const [properties, setProperties] = useState<Property[]>([]);
  const [expenses, setExpenses] = useState<Expense[] | null>(null);
  const notices = useNotices();
  const { setError, setMessage } = notices;
  const [busy, setBusy] = useState(false);
  const validation = useFormValidation('expense');
  const { range, setRange, highlighted, clearHighlight } = useListRangeState('expenses');

  const draft = useFormDraft<ExpenseForm>({
    key: 'expense:new',
    label: t('expenses.draftLabel'),
    value: form,
    onRestore: (saved) => setForm({ ...emptyExpenseForm(today), ...saved }),
    isBlank,
  });

  const fail = useCallback((reason: unknown) => setError(errorText(reason)), [setError]);

  useEffect(() => {
    api.listProperties().then(setProperties, fail);
  }, [fail]);

  const loadExpenses = useCallback(async () => {
    setExpenses(null);
    try {
      setExpenses(await api.listExpenses(rangeFilter(range, ownerFilter)));
    } catch (reason) {
      setExpenses([]);
      fail(reason);
    }
  }, [range, ownerFilter, fail]);

  useEffect(() => {
    void loadExpenses();
  }, [loadExpenses]);

  useScrollToRow(highlighted, expenses?.length ?? 0);

  const property = properties.find((p) => p.id === form.propertyId) ?? null;
  const set = (patch: Partial<ExpenseForm>) => setForm((current) => ({ ...current, ...patch }));

  const submit = async () => {
    setError(null);
    setMessage(null);
    try {
      if (!property) throw new Error('INVARIANT:REQUIRED:propertyId');
      const { amountMinor } = withFieldCode('amountMinor', () => parseMoney(form.amount, property.currency, locale));
      const description = form.description.trim();
      const paidWith = form.paid ? form.method : null;
      const unitId = form.unitId || null;
      const entryInput = {
        id: 'pending', propertyId: property.id, unitId, category: form.category, currency: property.currency,
        amountMinor, incurredOn: form.incurredOn, description, paidWith,
      };
      // An amount of 0 or below is the core's to refuse, under the amount; the builder refuses such
      // lines, so that entry goes without them.
      const entry = amountMinor > 0
        ? toEntryWire(expenseEntry(entryInput), organization.accountingStandard)
        : { entryDate: form.incurredOn, currency: property.currency, description, sourceType: 'expense', sourceId: 'pending', propertyId: property.id, lines: [] };
      setBusy(true);
      await api.recordExpense({
        expense: {
          propertyId: property.id, unitId, category: form.category, vendor: form.vendor ? form.vendor : null, description,
          currency: property.currency, amountMinor, incurredOn: form.incurredOn,
          paidOn: form.paid ? form.incurredOn : null, paidWith,
        },
        entry: entry as never,
      });
      set({ vendor: '', description: '', amount: '' });
      draft.forget();
      // An expense dated outside the listed period, or of another property than the one listed,
      // would vanish from the list: the list moves to show it, and says so.
      const moved: ListRange = {
        from: range.from && form.incurredOn < range.from ? form.incurredOn : range.from,
        to: range.to && form.incurredOn > range.to ? form.incurredOn : range.to,
        propertyId: range.propertyId && range.propertyId !== property.id ? '' : range.propertyId,
      };
      const shifted = moved.from !== range.from || moved.to !== range.to || moved.propertyId !== range.propertyId;
      setMessage(
        t('expenses.recorded', { description }) +
          (shifted ? ' ' + t('expenses.rangeMoved', { date: formatDate(locale, form.incurredOn) }) : ''),
      );
      if (shifted) setRange(moved);
      else await loadExpenses();
    } catch (reason) {
      if (!validation.capture(reason)) fail(reason);
    } finally {
      setBusy(false);
    }
  };

  const discard = () => {
    draft.forget();
    validation.reset();
    setForm(emptyExpenseForm(today));
  };

  const propertyName = (id: string) => properties.find((p) => p.id === id)?.name ?? id;
  const money = (amountMinor: number, currency: string) => formatMoney({ amountMinor, currency }, { locale });

  return (
    <div className="stack expenses-screen">
      <Notices notices={notices} locale={locale} />
      <section className="card" aria-labelledby="expense-form-title">
        <div className="card-header">
          <h2 id="expense-form-title">{t('expenses.formTitle')}</h2>
        </div>
        <DraftNotice draft={draft} onDiscard={discard} locale={locale} />
        <ValidatedForm validation={validation} onSubmit={() => void submit()} className="form expense-form">
          <div className="expense-grid">
            <FormField label={t('common.property')} name="propertyId" className="wide">
              <select
                id="expense-property"
                value={form.propertyId}
                title={property ? `${property.name} (${property.currency})` : undefined}
                onChange={(e) => set({ propertyId: e.target.value, unitId: '' })}
              >
                <option value="">—</option>
                {properties.map((p) => (
                  <option key={p.id} value={p.id}>{`${p.name} (${p.currency})`}</option>
                ))}
              </select>
            </FormField>
            <FormField label={`${t('common.unit')}${t('expenses.optional')}`} name="unitId">
              <select id="expense-unit" value={form.unitId} onChange={(e) => set({ unitId: e.target.value })}>
                <option value="">—</option>
                {[...(property?.units ?? [])].sort((a, b) => a.label.localeCompare(b.label)).map((u) => (
                  <option key={u.id} value={u.id}>{u.label}</option>
                ))}
              </select>
            </FormField>
            <FormField label={t('expenses.category')} name="category">
              <select id="expense-category" value={form.category} onChange={(e) => set({ category: e.target.value })}>
                {expenseCategories.map((c) => (
                  <option key={c} value={c}>{t('expense.' + c)}</option>
                ))}
              </select>
            </FormField>
            <FormField label={t('expenses.vendor')} name="vendor">
              <input id="expense-vendor" value={form.vendor} onChange={(e) => set({ vendor: e.target.value })} />
            </FormField>
            <FormField label={t('common.description')} name="description" className="wide">
              <input id="expense-description" value={form.description} onChange={(e) => set({ description: e.target.value })} />
            </FormField>
            <FormField label={`${t('common.amount')}${property ? ` (${property.currency})` : ''}`} name="amountMinor">
              <input id="expense-amount" inputMode="decimal" value={form.amount} onChange={(e) => set({ amount: e.target.value })} />
            </FormField>
            <FormField label={t('common.date')} name="incurredOn">
              <DateInput id="expense-date" max={today} value={form.incurredOn} onValue={(incurredOn) => set({ incurredOn })} />
            </FormField>
            <label className="field check expense-paid">
              <input type="checkbox" checked={form.paid} onChange={(e) => set({ paid: e.target.checked })} />
              <span>{t('expenses.paidNow')}</span>
            </label>
            {form.paid && (
              <FormField label={t('expenses.method')} name="paidWith">
                <select id="expense-method" value={form.method} onChange={(e) => set({ method: e.target.value })}>
                  {expenseMethods.map((m) => (
                    <option key={m} value={m}>{t('method.' + m)}</option>
                  ))}
                </select>
              </FormField>
            )}
          </div>
          <div className="row">
            <button type="submit" className="btn primary" disabled={busy}>{t('common.save')}</button>
            <span className="muted">{t(form.paid ? 'expenses.entryPaid' : 'expenses.entryOwed')}</span>
          </div>
        </ValidatedForm>
      </section>
      <section className="card" aria-labelledby="expense-list-title">
        <div className="card-header">
          <h2 id="expense-list-title">{t('expenses.listTitle')}</h2>
        </div>
        <ListFilterBar range={range} onChange={setRange} properties={properties} hint={t('expenses.dateFilterHint')} />
        <ListCountBar rows={expenses ? expenses.length : null} limit={listRowLimit} highlighted={highlighted} onShowAll={clearHighlight} />
        {expenses && expenses.length === 0 ? (
          <EmptyState icon="arrow-up-circle" title={t('expenses.emptyTitle')}>{t('expenses.emptyText')}</EmptyState>
        ) : (
          expenses && (
            <div className="table-wrap">
              <table className="table">
                <thead>
                  <tr>
                    <th>{t('common.date')}</th>
                    <th>{t('common.property')}</th>
                    <th>{t('expenses.category')}</th>
                    <th>{t('common.description')}</th>
                    <th className="num">{t('common.amount')}</th>
                    <th>{t('common.status')}</th>
                  </tr>
                </thead>
                <tbody>
                  {expenses.map((e) => (
                    <tr key={e.id} id={`row-${e.id}`} className={highlighted === e.id ? 'focused' : undefined} aria-current={highlighted === e.id ? 'true' : undefined}>
                      <td className="nowrap">{formatDate(locale, e.incurredOn)}</td>
                      <td>{propertyName(e.propertyId)}</td>
                      <td>{t('expense.' + e.category)}</td>
                      <td>
                        <span>{e.description}</span>
                        {e.vendor && <div className="muted">{e.vendor}</div>}
                      </td>
                      <td className="num">{money(e.amountMinor, e.currency)}</td>
                      <td>
                        {e.paidOn ? (
                          <span className="badge ok">{t('method.' + (e.paidWith ?? 'other'))}</span>
                        ) : (
                          <span className="badge warn">{t('expenses.payable')}</span>
                        )}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )
        )}
      </section>
    </div>
  );
}
