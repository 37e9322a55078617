// While the core replaces the whole database file (a restore, turning encryption on or off), it
// answers every other command "LOCKED". The frame's background writers (the rent synchronisation,
// the form drafts) wait for the change to end instead of writing into that window.

let running = 0;
let waiting: Array<() => void> = [];

/** Runs `change` (a whole-file change) and holds the background writers until it has settled. */
export async function whileFileReplaced<T>(change: () => Promise<T>): Promise<T> {
  running += 1;
  try {
    return await change();
  } finally {
    running -= 1;
    if (running === 0) {
      const released = waiting;
      waiting = [];
      for (const release of released) release();
    }
  }
}

/** Settles at once when no whole-file change runs, else once the running ones have settled. */
export function afterFileReplaced(): Promise<void> {
  if (running === 0) return Promise.resolve();
  return new Promise((resolve) => waiting.push(resolve));
}

/** Whether a whole-file change is running now. */
export function fileBeingReplaced(): boolean {
  return running > 0;
}
