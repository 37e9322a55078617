// The journal's table form (`list_journal` with `compact: true`) turned back into its rows.
import type { JournalRow, JournalTable } from './wire/journal';

/** The rows the table stands for, in its order; the lines of one entry share its texts. */
export function journalRowsOf(table: JournalTable): JournalRow[] {
  const { texts, entries, lines } = table;
  if (!Array.isArray(texts) || !Array.isArray(entries) || !Array.isArray(lines))
    throw new Error('INTERNAL:journal table expected');
  const text = (i: number): string => {
    const t = texts[i];
    if (t === undefined) throw new Error(`INTERNAL:journal table text ${i} missing`);
    return t;
  };
  const maybe = (i: number | null): string | null => (i === null ? null : text(i));
  const heads = entries.map((e) => ({
    entryId: e[0],
    entryDate: text(e[1]),
    propertyId: maybe(e[2]),
    currency: text(e[3]),
    sourceType: text(e[4]),
    sourceId: e[5],
    description: e[6],
    ownerId: maybe(e[7]),
  }));
  const rows: JournalRow[] = new Array<JournalRow>(lines.length);
  for (let i = 0; i < lines.length; i++) {
    const l = lines[i];
    const h = heads[l[0]];
    if (h === undefined) throw new Error(`INTERNAL:journal table entry ${l[0]} missing`);
    rows[i] = {
      entryId: h.entryId,
      entryDate: h.entryDate,
      propertyId: h.propertyId,
      unitId: maybe(l[1]),
      leaseId: maybe(l[2]),
      currency: h.currency,
      role: text(l[3]),
      accountCode: text(l[4]),
      debitMinor: l[5],
      creditMinor: l[6],
      sourceType: h.sourceType,
      sourceId: h.sourceId,
      description: h.description,
      memo: l[7],
      ownerId: h.ownerId,
    };
  }
  return rows;
}
