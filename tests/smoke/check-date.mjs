// Checks the screenshot of date-field.js's fields (window.sh, fourth start), given the boxes the
// script answered:   node check-date.mjs <result.json> <screenshot.png>
// Inside the border, and left of the room a picker button may take, an empty field without a
// placeholder must be of one colour (no mask drawn); the empty field with a placeholder and the
// filled field must show text.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const [resultFile, png] = process.argv.slice(2);
let failed = false;
const check = (name, ok, detail) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok ? '' : `: ${detail}`}`);
  if (!ok) failed = true;
};

let boxes;
try {
  boxes = JSON.parse(readFileSync(resultFile, 'utf8')).boxes;
} catch (e) {
  check('date fields drawn in the window', false, `no answer from date-field.js (${e.message})`);
  process.exit(1);
}

// The number of colours inside a field's box.
function colours({ x, y, width, height }) {
  const inset = 3;
  const w = Math.max(1, width - 2 * inset - 40);
  const h = Math.max(1, height - 2 * inset);
  return Number(execFileSync('convert', [png, '-crop', `${w}x${h}+${x + inset}+${y + inset}`, '-format', '%k', 'info:']).toString());
}

const bare = colours(boxes.bare);
check(`an empty date field paints no date mask (${png})`, bare === 1, `${bare} colours inside the field`);
const empty = colours(boxes.empty);
check('an empty date field shows its placeholder', empty > 1, 'nothing drawn');
const filled = colours(boxes.filled);
check('a filled date field shows its date', filled > 1, 'nothing drawn');
process.exit(failed ? 1 : 0);
