import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import type { Locale } from '../lib/types';
import { useLanguage } from './context';
import { Icon } from './icons';
import { controlText } from './texts';
import { useFocusInside } from './focus';

export type ConfirmTone = 'danger' | 'warn' | 'info';

export interface ConfirmRequest {
  title: string;
  body?: ReactNode;
  tone?: ConfirmTone;
  onConfirm?: () => Promise<unknown>;
  confirmLabel?: string;
  requireText?: string;
  alternative?: { label: string; onClick: () => Promise<unknown> };
}

export interface ConfirmModalProps {
  request: ConfirmRequest | null | undefined;
  onClose: () => void;
  locale?: Locale;
}

const iconOfTone: { [tone in ConfirmTone]: string } = { danger: 'trash', warn: 'alert', info: 'info' };

/** The confirmation dialog; it only informs when the request has no `onConfirm`. */
export function ConfirmModal({ request, onClose, locale }: ConfirmModalProps) {
  const language = useLanguage(locale);
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const headingId = useId();
  const focusInside = useFocusInside<HTMLDivElement>();
  const inputId = useId();
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    setTyped('');
    setBusy(false);
  }, [request]);

  useEffect(() => {
    if (!request) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCloseRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [request]);

  if (!request) return null;

  const tone: ConfirmTone = request.tone ?? (request.onConfirm ? 'warn' : 'info');
  const needsText = request.requireText !== undefined && request.onConfirm !== undefined;
  const textMatches = !needsText || typed.trim() === (request.requireText ?? '').trim();

  const perform = async (action: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await action();
    } catch {
      // The action reports its own failure; the dialog closes either way.
    } finally {
      setBusy(false);
      onCloseRef.current();
    }
  };

  return (
    <div
      className="modal-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) onCloseRef.current();
      }}
    >
      <div className="modal" role="dialog" ref={focusInside} aria-modal="true" aria-labelledby={headingId} onClick={(event) => event.stopPropagation()}>
        <div className="modal-head">
          <span className={`modal-icon ${tone}`}>
            <Icon name={iconOfTone[tone]} size={20} />
          </span>
          <h2 id={headingId}>{request.title}</h2>
        </div>
        <div className="stack modal-body">
          {request.body}
          {needsText && (
            <div className="field">
              <label htmlFor={inputId}>{controlText(language, 'typeToConfirm', { text: request.requireText ?? '' })}</label>
              <input
                id={inputId}
                autoFocus
                autoComplete="off"
                value={typed}
                onChange={(event) => setTyped(event.target.value)}
              />
            </div>
          )}
        </div>
        <div className="modal-footer">
          <button type="button" className="btn" disabled={busy} onClick={() => onCloseRef.current()}>
            {controlText(language, request.onConfirm ? 'cancel' : 'close')}
          </button>
          {request.alternative && (
            <button type="button" className="btn" disabled={busy} onClick={() => void perform(request.alternative!.onClick)}>
              {request.alternative.label}
            </button>
          )}
          {request.onConfirm && (
            <button
              type="button"
              className={tone === 'danger' ? 'btn danger-solid' : 'btn primary'}
              autoFocus={!needsText && tone !== 'danger'}
              disabled={busy || !textMatches}
              onClick={() => void perform(request.onConfirm!)}
            >
              {request.confirmLabel ?? controlText(language, 'confirm')}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
