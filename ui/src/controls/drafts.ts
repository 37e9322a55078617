// Form drafts: a form that is being filled in keeps its state in the core, as JSON text under a
// fixed key, 700 ms after its last change, and finds it again when it is opened anew (after a
// change of screen or a restart). Drafts are deleted as soon as the entry is saved, cancelled,
// reset or blanked. On the window's close request the frame flushes every pending draft.
import { createElement, useCallback, useEffect, useMemo, useRef, useState, type ReactElement } from 'react';
import { api, textPair, type TextPair } from '../lib/api';
import { afterFileReplaced } from '../lib/fileChange';
import { Icon } from './icons';
import { useLanguage, useOptionalApp } from './context';
import { addDays, formatIsoDate, isIsoDate } from '../../vodedud-core/dates';
import { fillText, formatDate } from '../lib/i18n';
import type { FormDraft } from '../lib/wire/drafts';
import type { Locale } from '../lib/types';

/** Delay between the last change of a form and the save of its draft, in milliseconds. */
export const DRAFT_SAVE_DELAY_MS = 700;

/** A stored draft as the core answers it. */
export type StoredFormDraft = FormDraft;

/** When each key was last forgotten (ms since the epoch): saves of older changes are dropped. */
const forgetTimes = new Map<string, number>();

/**
 * The saves and deletions of each key, one after the other: a deletion sent while a save is on its
 * way must reach the core after it, or the draft would come back.
 */
const queues = new Map<string, Promise<void>>();

function inTurn(key: string, step: () => Promise<void>): Promise<void> {
  // A step that failed does not hold back the ones after it.
  const next = (queues.get(key) ?? Promise.resolve()).catch(() => undefined).then(step);
  queues.set(key, next);
  const done = () => {
    if (queues.get(key) === next) queues.delete(key);
  };
  void next.then(done, done);
  return next;
}

/** The flush of every mounted form that uses drafts, under its key. */
const flushes = new Map<string, DraftSaver>();

/**
 * The save machinery of one form's draft, without React: the last saved text, the pending text
 * with the time of its change, and the one timer.
 */
class DraftSaver {
  label: string | null | undefined = undefined;
  /** The last text saved, or dropped when the key was forgotten: the same text is not sent again. */
  lastSaved: string | null = null;
  /** Whether the core may hold a draft of this form (saved or restored since the last forgetting). */
  stored = false;
  /** The form's state as last handed over: what it shows now, when it is not blank. */
  private shown: string | null = null;
  onSaved: ((updatedAt: string) => void) | null = null;
  private pending: { text: string; at: number } | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(readonly key: string) {}

  /** A new serialised state of the form: saved 700 ms later unless it is already saved or pending. */
  change(text: string): void {
    this.shown = text;
    if (text === this.lastSaved || text === this.pending?.text) return;
    this.pending = { text, at: Date.now() };
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.save();
    }, DRAFT_SAVE_DELAY_MS);
  }

  /** Drops the pending change without saving it. */
  cancelPending(): void {
    this.cancelTimer();
    this.pending = null;
  }

  /** The form holds nothing worth keeping: nothing is pending, and any later text is new work. */
  blank(): void {
    this.cancelPending();
    this.shown = null;
    this.lastSaved = null;
  }

  /** A draft read from the core is now the form's state. */
  restored(text: string): void {
    this.lastSaved = text;
    this.shown = text;
    this.stored = true;
  }

  /** Cancels the delay and saves the pending change, if any, at once. */
  flush(): Promise<void> {
    this.cancelTimer();
    return this.save();
  }

  /**
   * The key was forgotten while the form is still shown (a submission, before the form goes): what
   * it holds now is dropped, and only a change made after this is saved.
   */
  dropUntilNow(): void {
    this.cancelPending();
    // What the form shows now counts as handled: rendering it again (the form is still shown
    // until the screen drops it) sends nothing.
    if (this.shown !== null) this.lastSaved = this.shown;
    this.stored = false;
  }

  /** Forgets the draft: nothing pending, the stored draft deleted, what is shown now not sent again. */
  forget(): Promise<void> {
    return forgetFormDraft(this.key, this);
  }

  register(): void {
    flushes.set(this.key, this);
  }

  unregister(): void {
    if (flushes.get(this.key) === this) flushes.delete(this.key);
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private async save(): Promise<void> {
    const change = this.pending;
    this.pending = null;
    if (!change) return;
    // A change made before the key was forgotten (the form was submitted or cancelled since)
    // must not bring the draft back.
    const forgotten = () => {
      const at = forgetTimes.get(this.key);
      return at !== undefined && at >= change.at;
    };
    if (forgotten()) return;
    this.lastSaved = change.text;
    this.stored = true;
    const label = this.label;
    await inTurn(this.key, async () => {
      // Never written while the database file is being replaced: the save waits for the change.
      await afterFileReplaced();
      if (forgotten()) return;
      try {
        const stored = await api.saveFormDraft(this.key, change.text, label);
        this.onSaved?.(stored.updatedAt);
      } catch (error) {
        console.warn('form draft not saved', error);
      }
    });
  }
}

/**
 * Saves every pending draft at once (cancelling its delay). Settles when all these saves have
 * settled, successful or not, at once when none is pending; never rejects.
 */
export async function flushFormDrafts(): Promise<void> {
  await Promise.allSettled([...flushes.values()].map((saver) => saver.flush()));
}

/** Deletes the draft of `key` and drops any save of a change made until now; a failure is only logged. */
export async function forgetFormDraft(key: string, saver?: DraftSaver): Promise<void> {
  forgetTimes.set(key, Date.now());
  saver?.dropUntilNow();
  const shown = flushes.get(key);
  if (shown !== saver) shown?.dropUntilNow();
  await inTurn(key, async () => {
    try {
      await api.deleteFormDraft(key);
    } catch (error) {
      console.warn('form draft not deleted', error);
    }
  });
}

/**
 * The stored draft of `key`, read after every save and deletion already sent for it; null when
 * there is none, or when the key was forgotten while the read was on its way (the form was
 * submitted or cancelled meanwhile, and what was read is no longer wanted).
 */
export async function readFormDraft(key: string): Promise<StoredFormDraft | null> {
  const asked = Date.now();
  let stored: StoredFormDraft | null = null;
  await inTurn(key, async () => {
    stored = (await api.getFormDraft(key)) ?? null;
  });
  const forgotten = forgetTimes.get(key);
  return forgotten !== undefined && forgotten >= asked ? null : stored;
}

export interface FormDraftOptions<T> {
  /** The draft's key; null: the form keeps no draft (an edit form, for example). */
  key: string | null;
  /** The form's name shown in the list of drafts. */
  label?: string | null;
  /** The form's state, saved as JSON text. */
  value: T;
  enabled?: boolean;
  /** Called with the parsed payload of a draft found on opening. */
  onRestore: (value: T) => void;
  /** True when the state holds nothing worth keeping. */
  isBlank: (value: T) => boolean;
}

export interface FormDraftState {
  /** Last save time of a draft restored on opening, or null. */
  restoredAt: string | null;
  /** Time of the last save, or null. */
  savedAt: string | null;
  /** Deletes the draft and forgets what is pending (after a save, a cancel or a reset). */
  forget: () => void;
}

/** Keeps the draft of a form (see the module comment). */
export function useFormDraft<T>({ key, label, value, enabled = true, onRestore, isBlank }: FormDraftOptions<T>): FormDraftState {
  const [restoredAt, setRestoredAt] = useState<string | null>(null);
  const [savedAt, setSavedAt] = useState<string | null>(null);
  const [loadedKey, setLoadedKey] = useState<string | null>(null);
  const saver = useMemo(() => (key === null ? null : new DraftSaver(key)), [key]);
  const callbacks = useRef({ onRestore, isBlank });
  callbacks.current = { onRestore, isBlank };
  if (saver) saver.label = label;

  // Mounted: the flush is registered under the key. Dropped: a pending change is saved at once.
  useEffect(() => {
    if (!saver) return undefined;
    saver.register();
    saver.onSaved = setSavedAt;
    return () => {
      saver.onSaved = null;
      void saver.flush();
      saver.unregister();
    };
  }, [saver]);

  // Loading, once per key: a stored draft is handed to the form.
  useEffect(() => {
    if (!saver || !enabled || loadedKey === saver.key) return undefined;
    let live = true;
    readFormDraft(saver.key)
      .then(
        (answer) => {
          if (!live || answer === null || answer === undefined) return;
          try {
            callbacks.current.onRestore(JSON.parse(answer.payload) as T);
            saver.restored(answer.payload);
            setRestoredAt(answer.updatedAt);
            setSavedAt(answer.updatedAt);
          } catch (error) {
            console.warn('form draft not restored', error);
            api.deleteFormDraft(saver.key).catch(() => undefined);
          }
        },
        (error) => {
          if (live) console.warn('form draft not loaded', error);
        },
      )
      .finally(() => {
        if (live) setLoadedKey(saver.key);
      });
    return () => {
      live = false;
    };
  }, [saver, enabled, loadedKey]);

  const forget = useCallback(() => {
    setRestoredAt(null);
    setSavedAt(null);
    if (saver) void saver.forget();
  }, [saver]);

  // Every change once loaded: blank forgets, anything else is saved after the delay.
  const loaded = saver !== null && loadedKey === saver.key;
  useEffect(() => {
    if (!saver || !loaded || !enabled) return;
    if (callbacks.current.isBlank(value)) {
      const stored = saver.stored;
      saver.blank();
      if (stored) forget();
      return;
    }
    let text: string | undefined;
    try {
      text = JSON.stringify(value);
    } catch (error) {
      console.warn('form draft not serialisable', error);
      return;
    }
    if (text !== undefined) saver.change(text);
  }, [saver, loaded, enabled, value, forget]);

  return { restoredAt, savedAt, forget };
}

// ---- display ---------------------------------------------------------------------------------

const texts = {
  today: textPair('aujourd’hui à {time}', 'today at {time}'),
  yesterday: textPair('hier à {time}', 'yesterday at {time}'),
  other: textPair('le {date} à {time}', 'on {date} at {time}'),
  restored: textPair(
    'Saisie reprise : ce formulaire contient votre brouillon {when}, enregistré automatiquement.',
    'Work resumed: this form holds your draft from {when}, saved automatically.',
  ),
  startOver: textPair('Repartir de zéro', 'Start over'),
  kept: textPair(
    'Brouillon conservé ({when}) : vous pouvez changer d’écran et revenir.',
    'Draft kept ({when}): you can switch screens and come back.',
  ),
  clear: textPair('Effacer', 'Clear'),
} satisfies { [name: string]: TextPair };

function draftText(locale: Locale, name: keyof typeof texts, params: { [key: string]: string }): string {
  const text = texts[name][locale === 'en' ? 'en' : 'fr'];
  return fillText(text, params);
}

/**
 * The relative time of a draft's save: "aujourd’hui à 09:15", "hier à 18:02", "le 03/02/2026 à
 * 10:00" (English: "today at", "yesterday at", "on 2026-02-03 at"). The day and the time are both
 * read in the computer's local time, so that a save just after midnight is not called yesterday's.
 */
export function formatSavedAt(timestamp: string, locale: Locale, today: string): string {
  const instant = new Date(timestamp);
  let day = String(timestamp).slice(0, 10);
  let time = '';
  if (!Number.isNaN(instant.getTime())) {
    day = localDay(instant);
    time = instant.toLocaleTimeString(locale === 'en' ? 'en-GB' : 'fr-FR', { hour: '2-digit', minute: '2-digit' });
  }
  const yesterday = isIsoDate(today) ? addDays(today, -1) : '';
  if (day === today) return draftText(locale, 'today', { time });
  if (day === yesterday) return draftText(locale, 'yesterday', { time });
  return draftText(locale, 'other', { date: formatDate(locale, day), time });
}

/** The civil day of an instant in the computer's local time. */
function localDay(instant: Date): string {
  return formatIsoDate(instant.getFullYear(), instant.getMonth() + 1, instant.getDate());
}

function localToday(): string {
  return localDay(new Date());
}

export interface DraftNoticeProps {
  draft: Pick<FormDraftState, 'restoredAt' | 'savedAt'>;
  /** Resets the form to its empty state and forgets the draft. */
  onDiscard: () => void;
  locale?: Locale;
}

/** The notice at the top of a form that keeps a draft: restored, kept, or nothing. */
export function DraftNotice({ draft, onDiscard, locale }: DraftNoticeProps): ReactElement | null {
  const app = useOptionalApp();
  const language = useLanguage(locale);
  const today = app?.today ?? localToday();
  if (draft.restoredAt) {
    const when = formatSavedAt(draft.restoredAt, language, today);
    return createElement(
      'div',
      { className: 'banner info draft-notice', role: 'status' },
      createElement(Icon, { name: 'restore', size: 18 }),
      createElement('div', { className: 'banner-body' }, draftText(language, 'restored', { when })),
      createElement('button', { type: 'button', className: 'btn small', onClick: onDiscard }, draftText(language, 'startOver', {})),
    );
  }
  if (draft.savedAt) {
    const when = formatSavedAt(draft.savedAt, language, today);
    return createElement(
      'div',
      { className: 'muted draft-saved' },
      createElement(Icon, { name: 'check', size: 14 }),
      createElement('span', null, draftText(language, 'kept', { when })),
      createElement('button', { type: 'button', className: 'btn small', onClick: onDiscard }, draftText(language, 'clear', {})),
    );
  }
  // Nothing kept yet: the line's place stays reserved, so that the first change does not move the form.
  return createElement('div', { className: 'muted draft-saved is-idle', 'aria-hidden': true });
}

// ---- window smoke test hook ------------------------------------------------------------------

/**
 * Test hook of the window smoke test (tests/smoke/probe.js), which runs in the page once it has
 * loaded: with `window.__quillmereSmoke === true` set by that script, each event
 * "quillmere:smoke-draft-change" with the detail {key, label, value} is handled like a change of
 * a mounted form under that key (same 700 ms delay, same flush when the window closes), so that
 * the test can leave a change pending when it closes the window. Without the flag the event
 * does nothing; the hook only reaches `save_form_draft`, which the page may call anyway.
 */
export const SMOKE_DRAFT_EVENT = 'quillmere:smoke-draft-change';
const smokeSavers = new Map<string, DraftSaver>();

if (typeof window !== 'undefined') {
  window.addEventListener(SMOKE_DRAFT_EVENT, (event) => {
    if ((window as { __quillmereSmoke?: unknown }).__quillmereSmoke !== true) return;
    const detail = (event as CustomEvent<{ key?: unknown; label?: unknown; value?: unknown }>).detail;
    if (!detail || typeof detail.key !== 'string') return;
    let saver = smokeSavers.get(detail.key);
    if (!saver) {
      saver = new DraftSaver(detail.key);
      smokeSavers.set(detail.key, saver);
      saver.register();
    }
    saver.label = typeof detail.label === 'string' ? detail.label : null;
    saver.change(JSON.stringify(detail.value ?? null));
  });
}
