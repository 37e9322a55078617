// The search fold, read from the one folding table of the user interface
// (ui/vodedud-core/fold.ts), exactly as the core reads it: the text after the
// first "FOLD_PAIRS = `" up to the next back-quote, split at white space, the
// first character of each piece mapped to the rest of the piece.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const FOLD_SOURCE = fileURLToPath(new URL('../../ui/vodedud-core/fold.ts', import.meta.url));

export function parseFoldTable(sourceText) {
  const marker = 'FOLD_PAIRS = `';
  const start = sourceText.indexOf(marker);
  if (start < 0) throw new Error('table de repli');
  const from = start + marker.length;
  const end = sourceText.indexOf('`', from);
  if (end < 0) throw new Error('fin de la table de repli');
  const map = new Map();
  for (const piece of sourceText.slice(from, end).split(/\s+/)) {
    if (piece === '') continue;
    const first = String.fromCodePoint(piece.codePointAt(0));
    map.set(first, piece.slice(first.length));
  }
  return map;
}

export function makeFold(map) {
  return function fold(text) {
    let out = '';
    for (const ch of text) {
      // Each code point by its own full lower-case mapping, no context rule.
      for (const c of ch.toLowerCase()) {
        const cp = c.codePointAt(0);
        if (cp >= 0x300 && cp <= 0x36f) continue;
        const rep = map.get(c);
        out += rep === undefined ? c : rep;
      }
    }
    return out;
  };
}

export function loadFold() {
  const map = parseFoldTable(readFileSync(FOLD_SOURCE, 'utf8'));
  return { map, fold: makeFold(map) };
}
