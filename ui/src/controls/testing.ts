// Helpers for component tests: a fake core behind `invoke`.
import { setInvokeTransport } from '../lib/api';
import type { JournalRow, JournalTable } from '../lib/wire/journal';

export type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeCore {
  calls: { name: string; args: Record<string, unknown> }[];
  callsOf: (name: string) => Record<string, unknown>[];
  on: (name: string, handler: Handler) => void;
}

/** A rejection of the fake core: answered as status 400 with the text. */
export class Refusal {
  constructor(readonly text: string) {}
}

/** Installs a fake core; a handler's return value is the JSON answer, a thrown Refusal the error text. */
export function fakeCore(handlers: { [name: string]: Handler } = {}): FakeCore {
  const table = new Map(Object.entries(handlers));
  const calls: FakeCore['calls'] = [];
  setInvokeTransport(async (input, init) => {
    const name = decodeURIComponent(input.replace(/^\/invoke\//, ''));
    const args = JSON.parse(init.body) as Record<string, unknown>;
    calls.push({ name, args });
    const handler = table.get(name);
    if (!handler) return { status: 404, text: async () => `Command ${name} not found` };
    try {
      const answer = await handler(args);
      return { status: 200, text: async () => JSON.stringify(answer ?? null) };
    } catch (error) {
      const text = error instanceof Refusal ? error.text : String(error);
      return { status: 400, text: async () => text };
    }
  });
  return {
    calls,
    callsOf: (name) => calls.filter((call) => call.name === name).map((call) => call.args),
    on: (name, handler) => table.set(name, handler),
  };
}

export function resetCore(): void {
  setInvokeTransport(null);
}

/** The table form of journal rows, as the core answers `list_journal` with `compact: true`. */
export function journalTableOf(rows: readonly JournalRow[]): JournalTable {
  const texts: string[] = [];
  const places = new Map<string, number>();
  const ref = (t: string): number => {
    let i = places.get(t);
    if (i === undefined) {
      i = texts.length;
      texts.push(t);
      places.set(t, i);
    }
    return i;
  };
  const maybe = (t: string | null) => (t === null ? null : ref(t));
  const entries: JournalTable['entries'] = [];
  const lines: JournalTable['lines'] = [];
  let last: JournalRow | null = null;
  for (const r of rows) {
    const same =
      last !== null &&
      (['entryId', 'entryDate', 'propertyId', 'currency', 'sourceType', 'sourceId', 'description', 'ownerId'] as const).every(
        (k) => last![k] === r[k],
      );
    if (!same) {
      entries.push([r.entryId, ref(r.entryDate), maybe(r.propertyId), ref(r.currency), ref(r.sourceType), r.sourceId, r.description, maybe(r.ownerId)]);
      last = r;
    }
    lines.push([entries.length - 1, maybe(r.unitId), maybe(r.leaseId), ref(r.role), ref(r.accountCode), r.debitMinor, r.creditMinor, r.memo]);
  }
  return { texts, entries, lines };
}

import { act } from '@testing-library/react';

/** Lets `rounds` turns of pending promises run inside `act`, so the state they set is rendered. */
export async function flushPromises(rounds: number): Promise<void> {
  await act(async () => {
    for (let i = 0; i < rounds; i += 1) await Promise.resolve();
  });
}
