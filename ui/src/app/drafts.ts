import { useEffect, useRef } from 'react';
import { api } from '../lib/api';

/** Delay between the last change of a form and the save of its draft, in milliseconds. */
export const DRAFT_SAVE_DELAY_MS = 700;

interface DraftSaver {
  flush: () => Promise<void>;
}

const savers = new Set<DraftSaver>();

/**
 * Saves every pending draft at once (cancelling its delay). Settles when all these saves have
 * settled, successful or not; never rejects.
 */
export async function flushFormDrafts(): Promise<void> {
  await Promise.allSettled([...savers].map((saver) => saver.flush()));
}

/**
 * Keeps the draft of a form: `payload` (a JSON text) is saved under `key` 700 ms after its last
 * change. Pass null as payload while there is nothing worth keeping. Returns a function that
 * forgets a pending change (after the form was submitted, for example).
 */
export function useFormDraft(key: string | null, payload: string | null, label?: string | null): () => void {
  const pending = useRef<{ key: string; payload: string; label?: string | null } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastSaved = useRef<string | null>(null);

  const saverRef = useRef<DraftSaver | null>(null);
  if (!saverRef.current) {
    saverRef.current = {
      flush: async () => {
        if (timer.current !== null) {
          clearTimeout(timer.current);
          timer.current = null;
        }
        const change = pending.current;
        pending.current = null;
        if (!change) return;
        lastSaved.current = change.payload;
        try {
          await api.saveFormDraft(change.key, change.payload, change.label ?? undefined);
        } catch (error) {
          console.error('form draft', error);
        }
      },
    };
  }

  useEffect(() => {
    const saver = saverRef.current!;
    savers.add(saver);
    return () => {
      savers.delete(saver);
      void saver.flush();
    };
  }, []);

  useEffect(() => {
    if (key === null || payload === null || payload === lastSaved.current) return;
    pending.current = { key, payload, label };
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      void saverRef.current!.flush();
    }, DRAFT_SAVE_DELAY_MS);
  }, [key, payload, label]);

  return () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    pending.current = null;
  };
}
