// Moving a property to another owner from a date, with its held deposits, or since its origin.
import { useEffect, useId, useRef, useState } from 'react';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { FormField, useFormValidation, ValidatedForm } from '../controls/forms';
import { Icon } from '../controls/icons';
import { FormError } from '../controls/notices';
import { api, errorText } from '../lib/api';
import { formatDate, formatMoney } from '../lib/i18n';
import type { Owner, PropertyOwnership, ReassignmentPreview } from '../lib/wire/owners';
import type { Property } from '../lib/wire/properties';
import { offeredOwners, previewFrom, reassignBlocked, reassignTransfers } from './reassignRules';
import { useFocusInside } from '../controls/focus';

export interface OwnerReassignmentDialogProps {
  property: Pick<Property, 'id' | 'name' | 'ownerId' | 'ownerName'>;
  /** The owners to choose from; loaded by the dialog when not given. */
  owners?: readonly Owner[];
  onClose: () => void;
  onDone: (message: string) => void;
}

export function OwnerReassignmentDialog({ property, owners: given, onClose, onDone }: OwnerReassignmentDialogProps) {
  const { t, locale, today, organization } = useApp();
  const titleId = useId();
  const focusInside = useFocusInside<HTMLDivElement>();
  const [owners, setOwners] = useState<readonly Owner[]>(given ?? []);
  const [ownerId, setOwnerId] = useState('');
  const [sinceOrigin, setSinceOrigin] = useState(false);
  const [from, setFrom] = useState(today);
  const [preview, setPreview] = useState<ReassignmentPreview | null>(null);
  const [history, setHistory] = useState<PropertyOwnership[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const validation = useFormValidation('reassign');
  const latest = useRef(0);
  const busyRef = useRef(false);
  busyRef.current = busy;

  useEffect(() => {
    if (!given) api.listOwners(false).then(setOwners, () => undefined);
    api.propertyOwnerships(property.id).then(setHistory, () => undefined);
  }, [given, property.id]);

  useEffect(() => {
    const ticket = ++latest.current;
    api.reassignmentPreview(property.id, ownerId === '' ? null : ownerId, previewFrom(sinceOrigin, from)).then(
      (answer) => {
        if (latest.current === ticket) setPreview(answer);
      },
      (reason: unknown) => {
        if (latest.current === ticket) setError(errorText(reason));
      },
    );
  }, [property.id, ownerId, sinceOrigin, from]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !busyRef.current) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const blocked = reassignBlocked(sinceOrigin, preview, from);
  const money = (amountMinor: number, currency: string) => formatMoney({ amountMinor, currency }, { locale });

  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      const transfers = reassignTransfers(sinceOrigin, preview, {
        propertyId: property.id,
        from,
        description: t('reassign.description', { property: property.name }),
        accountingStandard: organization.accountingStandard,
        newId: () => crypto.randomUUID(),
      });
      await api.assignPropertyOwner({ propertyId: property.id, ownerId, from: sinceOrigin ? null : from, transfers });
      onDone(t('reassign.done'));
    } catch (reason) {
      if (!validation.capture(reason)) setError(errorText(reason));
    } finally {
      setBusy(false);
    }
  };

  const showDated = !sinceOrigin;
  return (
    <div className="modal-overlay" onClick={(e) => e.target === e.currentTarget && !busy && onClose()}>
      <div className="modal wide reassign-dialog" role="dialog" ref={focusInside} aria-modal="true" aria-labelledby={titleId}>
        <div className="modal-head">
          <span className="modal-icon">
            <Icon name="users" size={18} />
          </span>
          <div>
            <h2 id={titleId}>{t('reassign.title', { property: property.name })}</h2>
            <p className="muted">{t('reassign.current', { owner: property.ownerName ?? '—' })}</p>
          </div>
        </div>
        <ValidatedForm validation={validation} onSubmit={() => void confirm()} className="form">
          <FormField label={t('reassign.owner')} name="ownerId">
            {/* eslint-disable-next-line jsx-a11y/no-autofocus */}
            <select autoFocus value={ownerId} onChange={(e) => setOwnerId(e.target.value)}>
              <option value="">—</option>
              {offeredOwners(owners, property.ownerId).map((o) => (
                <option key={o.id} value={o.id}>{o.displayName}</option>
              ))}
            </select>
          </FormField>
          {preview?.sinceOriginAllowed === true && (
            <label className="reassign-origin">
              <input type="checkbox" checked={sinceOrigin} onChange={(e) => setSinceOrigin(e.target.checked)} />
              <span>
                {t('reassign.sinceOrigin')}
                <span className="muted small"> — {t('reassign.sinceOriginHint')}</span>
              </span>
            </label>
          )}
          {showDated && (
            <FormField label={t('reassign.from')} name="from" hint={t('reassign.fromHint')}>
              <DateInput value={from} onValue={setFrom} />
            </FormField>
          )}
          {showDated && preview?.closedUntil && from !== '' && from <= preview.closedUntil && (
            <div className="notice warn">{t('reassign.closedUntil', { date: formatDate(locale, preview.closedUntil) })}</div>
          )}
          {showDated && preview && preview.blocking.length > 0 && (
            <div className="notice danger" role="alert">
              <span>{t('reassign.blocking')}</span>
              <ul className="plain-list">
                {preview.blocking.map((c) => (
                  <li key={c.chargeId}>
                    {formatDate(locale, c.dueDate)} — {c.description} — {money(c.outstandingMinor, c.currency)}
                    {c.settledAfter && ` (${t('reassign.settledAfter')})`}
                  </li>
                ))}
              </ul>
            </div>
          )}
          {showDated && preview && (
            <p>
              {preview.depositsHeld.some((d) => d.amountMinor > 0)
                ? t('reassign.deposits', {
                    amounts: preview.depositsHeld.filter((d) => d.amountMinor > 0).map((d) => money(d.amountMinor, d.currency)).join(', '),
                  })
                : t('reassign.noDeposit')}
              {preview.depositsHeld.some((d) => d.advancesMinor > 0) && (
                <>
                  {' '}
                  {t('reassign.advances', {
                    amounts: preview.depositsHeld.filter((d) => d.advancesMinor > 0).map((d) => money(d.advancesMinor, d.currency)).join(', '),
                  })}
                </>
              )}
            </p>
          )}
          {showDated && preview && (preview.chargesMoved ?? []).length > 0 && (
            <div>
              <span>{t('reassign.chargesMoved')}</span>
              <ul className="plain-list">
                {(preview.chargesMoved ?? []).map((c) => (
                  <li key={c.chargeId}>
                    {formatDate(locale, c.dueDate)} — {c.description} — {money(c.amountMinor, c.currency)}
                    {c.collectedMinor > 0 && ` (${t('reassign.chargeCollected', { amount: money(c.collectedMinor, c.currency) })})`}
                  </li>
                ))}
              </ul>
            </div>
          )}
          {history.length > 1 && (
            <div>
              <h3 className="small-heading">{t('reassign.history')}</h3>
              <ul className="plain-list">
                {history.map((h) => (
                  <li key={h.id}>
                    {h.ownerName} —{' '}
                    {t('reassign.period', {
                      from: h.startsOn ? formatDate(locale, h.startsOn) : t('reassign.origin'),
                      to: h.endsOn ? formatDate(locale, h.endsOn) : t('reassign.today'),
                    })}
                  </li>
                ))}
              </ul>
            </div>
          )}
          <FormError error={error} />
          <div className="modal-footer row">
            <button type="button" className="btn" disabled={busy} onClick={onClose}>{t('common.cancel')}</button>
            <button type="submit" className="btn primary" disabled={busy || blocked}>
              <Icon name="users" size={14} /> {t('reassign.confirm')}
            </button>
          </div>
        </ValidatedForm>
      </div>
    </div>
  );
}
