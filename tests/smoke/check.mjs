// Checks the result written by probe.js inside the real window (see window.sh).
import { readFileSync } from 'node:fs';

const [resultFile, closeFile] = process.argv.slice(2);
const r = JSON.parse(readFileSync(resultFile, 'utf8'));
const closedBy = readFileSync(closeFile, 'utf8').trim();
const text = 'text/plain; charset=utf-8';
const checks = [
  ['page title', r.title, 'Quillmere'],
  ['page drawn into #root', r.rendered, true],
  ['page served from the private scheme', r.protocol, 'quillmere:'],
  ['page content type', r.pageType, 'text/html; charset=utf-8'],
  ['page policy starts with the configured one', r.pageCsp?.startsWith("default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:"), true],
  ['unknown command status', r.notFound.status, 404],
  ['unknown command text', r.notFound.text, 'Command nope not found'],
  ['unknown command type', r.notFound.type, text],
  ['shell command mistyped argument status', r.shellBadArg.status, 400],
  ['shell command mistyped argument text', r.shellBadArg.text, 'invalid args `title` for command `dialog_open`: invalid type: integer `5`, expected a string'],
  ['body that is not JSON', r.badJson.status, 400],
  ['local storage', r.localStorage, '1'],
  ['inline script refused', r.inlineScriptRan, false],
  ['navigation off the scheme refused', r.afterNavigation, 'quillmere://localhost/index.html'],
  ['window closed by the page', closedBy, 'window_destroy'],
];
if (r.timeZonesBadArg.status !== 404) {
  checks.push(['command mistyped argument', r.timeZonesBadArg.text,
    'invalid args `countryCode` for command `list_time_zones`: invalid type: integer `5`, expected a string']);
}
let failed = 0;
for (const [name, got, want] of checks) {
  const ok = JSON.stringify(got) === JSON.stringify(want);
  if (!ok) failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok ? '' : `: got ${JSON.stringify(got)}, want ${JSON.stringify(want)}`}`);
}
process.exit(failed ? 1 : 0);
