import { Children, useCallback, useEffect, useState, type ReactNode } from 'react';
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

export type NoticeTone = 'error' | 'success' | 'warn' | 'info';

const NOTICE_ICONS: { readonly [tone in NoticeTone]: 'alert' | 'check-circle' | 'info' } = {
  error: 'alert',
  success: 'check-circle',
  warn: 'alert',
  info: 'info',
};

/**
 * One notice of the notices area: its tone's colour and icon, the body, and a close button when
 * `onClose` is given. Errors and warnings are alerts, the rest a status.
 */
export function NoticeBanner({
  tone,
  children,
  onClose,
  locale,
  className,
  title,
}: {
  tone: NoticeTone;
  children?: ReactNode;
  onClose?: () => void;
  locale?: Locale;
  className?: string;
  title?: string;
}) {
  const language = useLanguage(locale);
  const closeLabel = controlText(language, 'close');
  return (
    <div
      className={['banner', tone, className].filter(Boolean).join(' ')}
      role={tone === 'error' || tone === 'warn' ? 'alert' : 'status'}
      title={title}
    >
      <Icon name={NOTICE_ICONS[tone]} size={18} />
      <div className="banner-body">{children}</div>
      {onClose && <BannerClose label={closeLabel} onClick={onClose} />}
    </div>
  );
}

/**
 * The error and success banners of a `useNotices` state, with `children` for further notices of
 * the screen (a warning, say). The area stays in view at the top of the scrolled page.
 */
export function Notices({ notices, locale, children }: { notices: NoticesState; locale?: Locale; children?: ReactNode }) {
  const language = useLanguage(locale);
  const { error, message, setError, setMessage } = notices;

  useEffect(() => {
    if (message === null) return undefined;
    const timer = setTimeout(() => setMessage(null), SUCCESS_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [message, setMessage]);

  const extra = Children.toArray(children).filter(Boolean);
  if (error === null && message === null && extra.length === 0) return null;

  return (
    <div className="notices">
      {error !== null && <ErrorBanner error={error} locale={language} onClose={() => setError(null)} />}
      {message !== null && (
        <NoticeBanner tone="success" locale={language} onClose={() => setMessage(null)}>
          {message}
        </NoticeBanner>
      )}
      {extra}
    </div>
  );
}

/** The technical text behind a message, folded away under "Détails" / "Details". */
export function ErrorDetails({ detail, locale }: { detail: string; locale?: Locale }) {
  const language = useLanguage(locale);
  return (
    <details className="banner-details">
      <summary>{controlText(language, 'details')}</summary>
      <code className="banner-detail">{detail}</code>
    </details>
  );
}

/** One error string, mapped, as a banner; with `onClose`, a button dismisses it. */
export function ErrorBanner({ error, locale, onClose }: { error: string; locale?: Locale; onClose?: () => void }) {
  const language = useLanguage(locale);
  const described = describeError(error, language);
  return (
    <NoticeBanner tone="error" locale={language} onClose={onClose} title={described.detail ?? undefined}>
      {described.message}
      {described.detail && described.detail !== described.message && (
        <ErrorDetails detail={described.detail} locale={language} />
      )}
    </NoticeBanner>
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
