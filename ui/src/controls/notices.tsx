import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../lib/api';
import { describeError } from '../lib/errors';
import type { Locale } from '../lib/types';
import { useLanguage } from './context';
import type { FormValidation } from './forms';
import { Icon } from './icons';
import { controlText } from './texts';

/** How long a success message stays, in milliseconds. */
export const SUCCESS_NOTICE_MS = 6000;

export interface NoticesState {
  error: string | null;
  message: string | null;
  setError: (error: string | null) => void;
  setMessage: (message: string | null) => void;
  run: <T>(
    action: () => Promise<T>,
    success?: string | ((result: T) => string),
    validation?: Pick<FormValidation, 'capture'>,
  ) => Promise<T | undefined>;
}

export function useNotices(): NoticesState {
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  const run = useCallback(async <T,>(
    action: () => Promise<T>,
    success?: string | ((result: T) => string),
    validation?: Pick<FormValidation, 'capture'>,
  ): Promise<T | undefined> => {
    setError(null);
    setMessage(null);
    try {
      const result = await action();
      if (success !== undefined) setMessage(typeof success === 'function' ? success(result) : success);
      return result;
    } catch (rejection) {
      const text = errorText(rejection);
      if (validation && validation.capture(text)) return undefined;
      setError(text);
      return undefined;
    }
  }, []);

  return { error, message, setError, setMessage, run };
}

/** The small cross that closes a banner. */
export function BannerClose({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="btn small banner-close" aria-label={label} title={label} onClick={onClick}>
      <Icon name="x" size={14} />
    </button>
  );
}

/** The error and success banners of a `useNotices` state. */
export function Notices({ notices, locale }: { notices: NoticesState; locale?: Locale }) {
  const language = useLanguage(locale);
  const { error, message, setError, setMessage } = notices;

  useEffect(() => {
    if (message === null) return undefined;
    const timer = setTimeout(() => setMessage(null), SUCCESS_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [message, setMessage]);

  if (error === null && message === null) return null;
  const closeLabel = controlText(language, 'close');

  return (
    <div className="notices">
      {error !== null && <ErrorBanner error={error} locale={language} onClose={() => setError(null)} />}
      {message !== null && (
        <div className="banner success" role="status">
          <Icon name="check-circle" size={18} />
          <div className="banner-body">{message}</div>
          <BannerClose label={closeLabel} onClick={() => setMessage(null)} />
        </div>
      )}
    </div>
  );
}

/** One error string, mapped, as a banner; with `onClose`, a button dismisses it. */
export function ErrorBanner({ error, locale, onClose }: { error: string; locale?: Locale; onClose?: () => void }) {
  const language = useLanguage(locale);
  const described = describeError(error, language);
  const closeLabel = controlText(language, 'close');
  return (
    <div className="banner error" role="alert" title={described.detail ?? undefined}>
      <Icon name="alert" size={18} />
      <div className="banner-body">
        {described.message}
        {described.detail && described.detail !== described.message && (
          <span className="banner-detail">{described.detail}</span>
        )}
      </div>
      {onClose && <BannerClose label={closeLabel} onClick={onClose} />}
    </div>
  );
}

/** One error string, mapped, inside a form. */
export function FormError({ error, locale }: { error: string | null | undefined; locale?: Locale }) {
  const language = useLanguage(locale);
  if (error === null || error === undefined || error === '') return null;
  return (
    <div className="form-error" role="alert">
      <Icon name="alert" size={16} />
      <span>{describeError(error, language).message}</span>
    </div>
  );
}
