// The detail of one owner: identity, mandates, statement and closings, current properties.
import { useState } from 'react';
import { useApp } from '../controls/context';
import { DateInput } from '../controls/DateInput';
import { Badge } from '../controls/display';
import { Icon } from '../controls/icons';
import type { NoticesState } from '../controls/notices';
import { api } from '../lib/api';
import { formatDate } from '../lib/i18n';
import type { Mandate, Owner, OwnerInput } from '../lib/wire/owners';
import { MandateForm } from './MandateForm';
import { ownerMandateInForce, ownerToInput, rateText } from './model';
import { OwnerForm } from './OwnerForm';
import { OwnerStatementPanel } from './OwnerStatementPanel';
import type { OwnedProperty } from './panelRules';

export interface ScreenProperty extends OwnedProperty {
  readonly city: string;
}

export interface OwnerDetailProps {
  owner: Owner;
  mandates: readonly Mandate[];
  properties: readonly ScreenProperty[];
  notices: NoticesState;
  onReload: () => void;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const joined = (parts: unknown[], separator: string) => parts.map(text).filter((p) => p.trim() !== '').join(separator);

export function OwnerDetail({ owner, mandates, properties, notices, onReload }: OwnerDetailProps) {
  const { t, locale, today, navigate } = useApp();
  const [editing, setEditing] = useState(false);
  const [mandateOpen, setMandateOpen] = useState(false);
  const [ending, setEnding] = useState<{ id: string; date: string } | null>(null);
  const own = mandates.filter((m) => m.ownerId === owner.id);
  const inForce = ownerMandateInForce(mandates, owner.id, today);
  const current = properties.filter((p) => p.ownerId === owner.id && p.archivedAt === null);
  const identity = [
    text(owner.registrationId),
    joined([owner.addressLine1, owner.addressLine2, owner.city], ', '),
    joined([owner.phone, owner.email], ' · '),
  ].filter((line) => line.trim() !== '');

  const save = async (input: OwnerInput) => {
    await api.updateOwner(owner.id, input);
    notices.setError(null);
    notices.setMessage(t('owners.updated'));
    setEditing(false);
    onReload();
  };

  const endMandate = async (id: string, date: string) => {
    const done = await notices.run(() => api.endMandate(id, date), t('mandates.ended'));
    if (done !== undefined) {
      setEnding(null);
      onReload();
    }
  };

  return (
    <div className="owner-detail stack">
      {owner.isSelf === true && (
        <div className="notice info">
          <Icon name="info" size={16} /> {t('owners.selfHint')}
        </div>
      )}
      <div className="owner-identity">
        {editing ? (
          <OwnerForm initial={ownerToInput(owner)} submitLabel={t('common.save')} onSubmit={save} onCancel={() => setEditing(false)} />
        ) : (
          <>
            {identity.length === 0 ? <p>—</p> : identity.map((line) => <p key={line}>{line}</p>)}
            {text(owner.notes) !== '' && <p className="muted">{text(owner.notes)}</p>}
            <button type="button" className="btn small" onClick={() => setEditing(true)}>
              <Icon name="pencil" size={14} /> {t('common.edit')}
            </button>
          </>
        )}
      </div>

      <div className="owner-mandates">
        <h4>{t('mandates.title')}</h4>
        {own.length === 0 ? (
          <p className="muted">{t('mandates.none')}</p>
        ) : (
          <table className="table">
            <thead>
              <tr>
                <th>{t('mandates.reference')}</th>
                <th>{t('mandates.startsOn')}</th>
                <th>{t('mandates.endsOn')}</th>
                <th className="num">{t('mandates.rate')}</th>
                <th>{t('mandates.base')}</th>
                <th>{t('mandates.frequency')}</th>
                <th><span className="sr-only">{t('common.actions')}</span></th>
              </tr>
            </thead>
            <tbody>
              {own.map((m) => (
                <tr key={m.id}>
                  <td>
                    {m.reference ?? '—'} {inForce?.id === m.id && <Badge tone="ok">{t('mandates.current')}</Badge>}
                  </td>
                  <td>{formatDate(locale, m.startsOn)}</td>
                  <td>{m.endsOn ? formatDate(locale, m.endsOn) : <span className="muted">{t('mandates.open')}</span>}</td>
                  <td className="num">{rateText(m.feeBasisPoints)}</td>
                  <td>{t('mandates.base.' + m.feeBase)}</td>
                  <td>{t('mandates.frequency.' + m.reportingFrequency)}</td>
                  <td>
                    {m.endsOn === null &&
                      (ending?.id === m.id ? (
                        <span className="row">
                          <DateInput
                            className="input"
                            aria-label={t('mandates.endOn')}
                            min={m.startsOn}
                            value={ending.date}
                            onValue={(date) => setEnding({ id: m.id, date })}
                          />
                          <button type="button" className="btn small primary" aria-label={t('common.save')} title={t('common.save')} onClick={() => void endMandate(m.id, ending.date)}>
                            <Icon name="check" size={14} />
                          </button>
                          <button type="button" className="btn small" aria-label={t('common.close')} title={t('common.close')} onClick={() => setEnding(null)}>
                            <Icon name="x" size={14} />
                          </button>
                        </span>
                      ) : (
                        <button type="button" className="btn small" onClick={() => setEnding({ id: m.id, date: today })}>
                          {t('mandates.end')}
                        </button>
                      ))}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        {mandateOpen ? (
          <MandateForm
            ownerId={owner.id}
            onSaved={(message) => {
              setMandateOpen(false);
              notices.setError(null);
              notices.setMessage(message);
              onReload();
            }}
            onCancel={() => setMandateOpen(false)}
          />
        ) : (
          <button type="button" className="btn" disabled={owner.archivedAt !== null} onClick={() => setMandateOpen(true)}>
            <Icon name="plus" size={14} /> {t('mandates.new')}
          </button>
        )}
      </div>

      <OwnerStatementPanel owner={owner} mandates={mandates} properties={properties} notices={notices} onReload={onReload} />

      <div className="owner-properties">
        <h4>{t('owners.propertiesOf')}</h4>
        {current.length === 0 ? (
          <p className="muted">{t('owners.noProperty')}</p>
        ) : (
          <ul className="plain-list">
            {current.map((p) => (
              <li key={p.id}>
                <button type="button" className="link-button" onClick={() => navigate('properties', { propertyId: p.id, section: 'owner' })}>
                  {p.name}
                </button>
                <span className="muted"> · {p.city} · {p.currency}</span>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
