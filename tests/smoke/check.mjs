// Checks the result written by probe.js inside the real window (see window.sh), and, with the
// program gone, that the form draft left pending at the close request reached the database: the
// test bridge is started on the same data folder and asked for it.
import { startBridge } from '../e2e/harness.mjs';
import { readFileSync } from 'node:fs';

const [resultFile, closeFile, bridgeExe, dataDir] = process.argv.slice(2);
const r = JSON.parse(readFileSync(resultFile, 'utf8'));
const closedBy = readFileSync(closeFile, 'utf8').trim();
const text = 'text/plain; charset=utf-8';
const checks = [
  ['page title', r.title, 'Quillmere'],
  ['page drawn into #root', r.rendered, true],
  ['page served from the private scheme', r.protocol, 'quillmere:'],
  ['page content type', r.pageType, 'text/html; charset=utf-8'],
  ['page policy starts with the configured one', r.pageCsp?.startsWith("default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:; frame-ancestors 'none'"), true],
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

// The stored draft, read through the test bridge on the program's data folder.
async function storedDraft() {
  const bridge = startBridge(null, { dataDir, exe: bridgeExe });
  try {
    const { baseUrl } = await bridge.ready;
    const res = await fetch(new URL('invoke/get_form_draft', baseUrl), { method: 'POST', body: '{"key":"smoke:pending"}' });
    return { status: res.status, draft: JSON.parse(await res.text()) };
  } catch (e) {
    return { status: 0, draft: null, error: String(e) };
  } finally {
    await bridge.stop();
  }
}
const stored = await storedDraft();
if (stored.error) console.log(`FAIL reading the stored draft: ${stored.error}`);
const d = stored.draft ?? {};
let payload = null;
try { payload = JSON.parse(d.payload); } catch { /* reported below */ }
checks.push(
  ['pending draft not saved while changes keep coming', r.draftWhileTyping, 'null'],
  ['draft stored by the flush on close', stored.status === 200 && d.key === 'smoke:pending', true],
  ['stored draft label', d.label, 'Brouillon du test'],
  ['stored draft is a change made after the page was ready', typeof payload?.typed === 'number' && payload.typed > r.typedAtReady, true],
  ['stored draft saved once (by the flush, not by the delay)', d.createdAt !== undefined && d.createdAt === d.updatedAt, true],
);

let failed = 0;
for (const [name, got, want] of checks) {
  const ok = JSON.stringify(got) === JSON.stringify(want);
  if (!ok) failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok ? '' : `: got ${JSON.stringify(got)}, want ${JSON.stringify(want)}`}`);
}
process.exit(failed ? 1 : 0);
