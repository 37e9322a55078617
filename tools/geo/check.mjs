// Re-reads the built geographic reference and checks its format rules; prints
// the counts and a few sample lines. Exits non-zero on the first broken rule.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import zlib from 'node:zlib';
import { loadFold } from './fold.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const OUT = path.resolve(process.argv[2] ?? path.join(HERE, '../../resources/embed/geo'));
const { fold } = loadFold();

let checks = 0;
function expect(ok, message) {
  checks++;
  if (!ok) {
    console.error(`FAILED: ${message}`);
    process.exit(1);
  }
}
const utf8 = new TextDecoder('utf-8', { fatal: true });
function decode(bytes, what) {
  try {
    return utf8.decode(bytes);
  } catch {
    expect(false, `${what} is not UTF-8`);
  }
}

const CONTINENTS = new Set(['AF', 'AN', 'AS', 'EU', 'NA', 'OC', 'SA']);
const COORD = /^-?\d{1,3}\.\d{4}$/;
const LATIN_KEY = /^[\p{Script=Latin}\p{M} '’‘ʼ´`.\-()&/]+$/u;

// version.txt: one line of text followed by CR LF.
const version = decode(readFileSync(path.join(OUT, 'version.txt')), 'version.txt');
expect(/^[^\s]+\r\n$/.test(version), 'version.txt is one word followed by CR LF');

// countries.tsv: CR LF after every line, 11 fields.
const countriesText = decode(readFileSync(path.join(OUT, 'countries.tsv')), 'countries.tsv');
expect(countriesText.endsWith('\r\n'), 'countries.tsv ends with CR LF');
const countryLines = countriesText.slice(0, -2).split('\r\n');
const countryCodes = new Set();
for (const line of countryLines) {
  expect(!/[\r\n]/.test(line), `stray CR or LF in countries line ${JSON.stringify(line)}`);
  const f = line.split('\t');
  expect(f.length === 11, `11 fields in countries line ${JSON.stringify(line)}`);
  const [a2, a3, en, fr, cont, cur, , phone, , pop, gid] = f;
  expect(/^[A-Z]{2}$/.test(a2) && !countryCodes.has(a2), `alpha-2 code ${a2} valid and unique`);
  countryCodes.add(a2);
  expect(/^[A-Z]{3}$/.test(a3), `alpha-3 code of ${a2}`);
  expect(en !== '' && fr !== '', `names of ${a2}`);
  expect(CONTINENTS.has(cont), `continent of ${a2}`);
  expect(/^([A-Z]{3})?$/.test(cur), `currency of ${a2}`);
  expect(/^(\d+(,\d+)*)?$/.test(phone), `dialling prefix of ${a2}`);
  expect(/^\d+$/.test(pop), `population of ${a2}`);
  expect(/^(\d+)?$/.test(gid), `GeoNames id of ${a2}`);
}

// cities.tsv.gz: gzip without timestamp, LF after every line, 12 fields.
const gz = readFileSync(path.join(OUT, 'cities.tsv.gz'));
expect(gz[0] === 0x1f && gz[1] === 0x8b && gz.readUInt32LE(4) === 0, 'gzip header without timestamp');
const inflated = zlib.gunzipSync(gz);
const placesText = decode(inflated, 'places file');
expect(placesText.endsWith('\n') && !placesText.includes('\r'), 'places end with LF and hold no CR');
const placeLines = placesText.slice(0, -1).split('\n');
let lastId = -Infinity;
let emptyFrench = 0;
let emptyAlt = 0;
let withRegion = 0;
let corrections = 0;
const withPlaces = new Set();
const samples = [];
for (const line of placeLines) {
  const f = line.split('\t');
  expect(f.length === 12, `12 fields in places line ${JSON.stringify(line.slice(0, 80))}`);
  const [idText, cc, name, key, , region, pop, lat, lon, tz, regionFr, alt] = f;
  expect(/^-?\d+$/.test(idText), `id ${idText}`);
  const id = Number(idText);
  expect(id > lastId, `ids ascending at ${idText}`);
  lastId = id;
  expect(countryCodes.has(cc), `country ${cc} of ${idText} is listed`);
  withPlaces.add(cc);
  expect(name !== '', `name of ${idText}`);
  expect(key === fold(name), `search key of ${idText} is the fold of its name`);
  expect(/^\d+$/.test(pop), `population of ${idText}`);
  expect(COORD.test(lat) && Math.abs(Number(lat)) <= 90, `latitude of ${idText}`);
  expect(COORD.test(lon) && Math.abs(Number(lon)) <= 180, `longitude of ${idText}`);
  expect(tz === '' || /^[A-Za-z_]+(\/[A-Za-z0-9_+\-]+)*$/.test(tz), `time zone of ${idText}`);
  if (id < 0) {
    corrections++;
    expect(cc === 'BJ' && pop === '0', `correction ${idText} is in BJ with population 0`);
  }
  if (region !== '') withRegion++;
  if (regionFr === '') emptyFrench++;
  if (alt === '') {
    emptyAlt++;
  } else {
    expect(alt.length > 2 && alt.startsWith('|') && alt.endsWith('|'), `alt keys of ${idText} framed by "|"`);
    const keys = alt.slice(1, -1).split('|');
    expect(keys.length >= 1 && keys.length <= 12, `one to twelve alt keys for ${idText}`);
    const seen = new Set([key]);
    for (const k of keys) {
      expect(k !== '' && !seen.has(k), `alt key "${k}" of ${idText} non-empty, distinct and not the search key`);
      seen.add(k);
      expect(fold(k) === k, `alt key "${k}" of ${idText} is folded`);
      expect(LATIN_KEY.test(k), `alt key "${k}" of ${idText} is in Latin script`);
    }
  }
  if ((cc === 'BJ' && (name === 'Porto-Novo' || name === 'Cotonou')) || (cc === 'FR' && name === 'Paris')) {
    samples.push(line);
  }
}

console.log(`version: ${version.trim()}`);
console.log(`countries: ${countryLines.length} lines, ${Buffer.byteLength(countriesText)} bytes`);
console.log(`places: ${placeLines.length} lines (${corrections} corrections) in ${withPlaces.size} countries`);
console.log(`countries without places: ${[...countryCodes].filter((c) => !withPlaces.has(c)).join(' ')}`);
console.log(`places with a region name: ${withRegion}; empty French region name: ${emptyFrench}; empty alternative keys: ${emptyAlt}`);
console.log(`cities.tsv.gz: ${gz.length} bytes, ${inflated.length} bytes inflated`);
for (const s of samples) console.log(`sample: ${JSON.stringify(s)}`);
console.log(`all ${checks} checks passed`);
