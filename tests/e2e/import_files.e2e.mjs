// The import files through the bridge: the template written and read back as a workbook, and
// CSV files in three encodings.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';

import { test } from './harness.mjs';

const model = {
  entity: 'payments',
  fileName: 'modele-encaissements.xlsx',
  data: {
    name: 'Encaissements',
    columns: [
      { header: 'Date', kind: 'date', required: true },
      { header: 'Montant', kind: 'number', required: true, width: 14 },
      { header: 'Mode', kind: 'text', list: ['espèces', 'virement', 'chèque'] },
      { header: 'Référence', kind: 'text' },
    ],
  },
  instructions: {
    name: 'Instructions',
    headers: ['Colonne', 'Obligatoire', 'Format', 'Exemple', 'Explication'],
    rows: [['Date', 'oui', 'date', '05/03/2024', 'Le jour de l’encaissement']],
  },
  example: { name: 'Exemple', headers: ['Date', 'Montant', 'Mode', 'Référence'], rows: [['05/03/2024', '1500', 'espèces', '']] },
  listsName: "Listes d'import",
};

test('the template is written through the bridge and reads back as a workbook', async ({ invoke, dataDir }) => {
  const target = path.join(dataDir, 'modeles', 'modele.xlsx');
  const written = await invoke('write_import_template', { path: target, model });
  assert.equal(written.status, 200, written.text);
  assert.ok(Number.isInteger(written.json) && written.json > 0, written.text);

  const read = await invoke('read_import_workbook', { path: target });
  assert.equal(read.status, 200, read.text);
  assert.equal(read.json.bytes, written.json);
  assert.deepEqual(read.json.sheets.map((s) => s.name), ['Encaissements', 'Instructions', 'Exemple', "Listes d'import"]);
  assert.deepEqual(read.json.sheets[0], { name: 'Encaissements', headers: ['Date', 'Montant', 'Mode', 'Référence'], rows: [], lines: [], numeric: [] });
  assert.deepEqual(read.json.sheets[2].rows, [['05/03/2024', '1500', 'espèces', '']]);
  assert.deepEqual(read.json.sheets[2].lines, [2]);
  assert.deepEqual(read.json.sheets[3].headers, ['espèces']);
  assert.deepEqual(read.json.sheets[3].rows, [['virement'], ['chèque']]);

  const refused = await invoke('write_import_template', { path: path.join(dataDir, 'modele.csv'), model });
  assert.equal(refused.text, 'INVARIANT:TEMPLATE_TARGET_EXTENSION');
});

test('CSV files in UTF-8 with a mark, UTF-16LE and Windows-1252 are decoded', async ({ invoke, dataDir }) => {
  const text = 'Nom;Montant\r\nAurélie;1 500,50 €\r\n';
  const cases = [
    ['bom.csv', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(text, 'utf8')]), 'utf-8-bom'],
    ['utf16.csv', Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]), 'utf-16le'],
    ['cp1252.csv', Buffer.from(text.replace('é', '\xe9').replace('€', '\x80'), 'latin1'), 'windows-1252'],
  ];
  for (const [name, bytes, encoding] of cases) {
    const file = path.join(dataDir, name);
    writeFileSync(file, bytes);
    const r = await invoke('read_import_file', { path: file });
    assert.equal(r.status, 200, r.text);
    assert.deepEqual(r.json, { text, encoding, bytes: bytes.length }, name);
  }
  const missing = await invoke('read_import_file', { path: path.join(dataDir, 'absent.csv') });
  assert.match(missing.text, /^IO:/);
});
