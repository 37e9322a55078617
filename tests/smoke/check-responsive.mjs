// Checks what responsive-probe.js answered (window.sh, fifth start), with the number of colour
// changes of the date square that the screen showed while the heavy calls ran:
//   node check-responsive.mjs <result.json> <changes>
import { readFileSync } from 'node:fs';

const [resultFile, changesText] = process.argv.slice(2);
const BIG = 24 * 1024 * 1024;
let failed = false;
const check = (name, ok, detail) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok ? '' : `: ${detail}`}`);
  if (!ok) failed = true;
};

let result;
try {
  result = JSON.parse(readFileSync(resultFile, 'utf8'));
} catch (e) {
  check('heavy calls beside the date', false, `no answer from responsive-probe.js (${e.message})`);
  process.exit(1);
}
const rounds = result.rounds ?? [];
const detail = JSON.stringify(result).slice(0, 600);
check('the probe ran to its end', !result.error && rounds.length > 0, detail);
check(
  'a 24 MiB text written and read back whole in every round',
  rounds.length > 0 && rounds.every((r) => r.wrote === 200 && r.read === 200 && r.readChars === BIG),
  detail,
);
const sum = (key) => rounds.reduce((total, r) => total + r[key], 0);
check('dates answered while the long command with its large request ran', sum('datesDuringWrite') >= 3, detail);
check('dates answered while the large answer came back', sum('datesDuringRead') >= 3, detail);
check('every date answered', result.dateErrors === 0, detail);
check('the window drew the dates while the heavy calls ran', Number(changesText) >= 4, `${changesText} changes seen`);
process.exit(failed ? 1 : 0);
