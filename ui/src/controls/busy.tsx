// Long work started by a button (an export, a PDF): one piece of work at a time per screen. While
// it runs its button shows that it is working, with how far it has got when the work says so, and
// every button of the same group is disabled; a second click does nothing.
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { useLanguage } from './context';
import { Icon } from './icons';
import { controlText } from './texts';
import type { Locale } from '../lib/types';

export interface LongWork {
  /** The key of the work that runs, or null. */
  busy: string | null;
  /** What the running work says of its progress, or null. */
  progress: string | null;
  /**
   * Runs `work` under `key` unless some work already runs (then nothing happens and the answer is
   * undefined). `work` may report its progress as a short text. The busy state ends when `work`
   * has settled, so after whatever notice it set.
   */
  start: <T>(key: string, work: (report: (text: string) => void) => Promise<T>) => Promise<T | undefined>;
}

export function useLongWork(): LongWork {
  // A ref as well as the state: two clicks in the same frame see the first one's work.
  const running = useRef(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [progress, setProgress] = useState<string | null>(null);

  const start = useCallback(async <T,>(key: string, work: (report: (text: string) => void) => Promise<T>) => {
    if (running.current) return undefined;
    running.current = true;
    setBusy(key);
    setProgress(null);
    try {
      return await work(setProgress);
    } finally {
      running.current = false;
      setBusy(null);
      setProgress(null);
    }
  }, []);

  return { busy, progress, start };
}

export interface WorkButtonProps {
  work: LongWork;
  /** The key this button starts its work under. */
  name: string;
  onClick: () => void;
  icon?: string;
  className?: string;
  title?: string;
  disabled?: boolean;
  locale?: Locale;
  children: ReactNode;
}

/** A button that starts long work: disabled while any work of its group runs, busy while its own does. */
export function WorkButton({ work, name, onClick, icon, className, title, disabled, locale, children }: WorkButtonProps) {
  const language = useLanguage(locale);
  const mine = work.busy === name;
  return (
    <button
      type="button"
      className={`${className ?? 'btn'}${mine ? ' is-busy' : ''}`}
      title={title}
      disabled={disabled === true || work.busy !== null}
      aria-busy={mine ? true : undefined}
      data-work={name}
      onClick={onClick}
    >
      {mine ? <span className="work-spinner" aria-hidden="true" /> : icon ? <Icon name={icon} size={16} /> : null}
      {mine ? work.progress ?? controlText(language, 'working') : children}
    </button>
  );
}
