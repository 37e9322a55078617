import { useEffect } from 'react';

// Holds on the idle lock: while a screen shows something that must not vanish
// behind the unlock screen (a recovery key shown once), the frame's idle timer
// does not lock the database.

let holds = 0;

/** Keeps the idle lock from firing until the returned function is called (once). */
export function holdIdleLock(): () => void {
  holds += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holds -= 1;
  };
}

/** True while some screen holds the idle lock. */
export function idleLockHeld(): boolean {
  return holds > 0;
}

/** Holds the idle lock while `active` is true. */
export function useIdleLockHold(active: boolean): void {
  useEffect(() => (active ? holdIdleLock() : undefined), [active]);
}
