// Run by the desktop shell in the loaded page (body of an async function, QM_SMOKE_SCRIPT).
// Its value is written as JSON for window.sh to check. The window's close request is answered
// by the application frame itself: it flushes pending form drafts, then calls `window_destroy`.
// Before returning, the script starts "typing" into a form draft (one change every 50 ms, well
// inside the 700 ms save delay), so that a change is always pending when the close request
// comes; window.sh then checks that the flush on close stored it.
const call = async (name, body) => {
  const r = await fetch('/invoke/' + name, { method: 'POST', body });
  return { status: r.status, type: r.headers.get('content-type'), text: await r.text() };
};
const sleep = (ms) => new Promise((res) => setTimeout(res, ms));


// Wait until the application has drawn something into its root element.
for (let i = 0; i < 100 && !document.getElementById('root')?.childElementCount; i++) await sleep(50);

const page = await fetch('/');
const out = {
  title: document.title,
  rendered: (document.getElementById('root')?.childElementCount ?? 0) > 0,
  protocol: location.protocol,
  pageType: page.headers.get('content-type'),
  pageCsp: page.headers.get('content-security-policy'),
  notFound: await call('nope', '{}'),
  shellBadArg: await call('dialog_open', '{"title": 5}'),
  badJson: await call('dialog_open', '{'),
  timeZonesBadArg: await call('list_time_zones', '{"countryCode": 5}'),
  localStorage: (() => { try { localStorage.setItem('qm.smoke', '1'); return localStorage.getItem('qm.smoke'); } catch (e) { return String(e); } })(),
};

// An inline script is refused by the content security policy.
window.__inlineRan = false;
const s = document.createElement('script');
s.textContent = 'window.__inlineRan = true;';
document.head.appendChild(s);
await sleep(50);
out.inlineScriptRan = window.__inlineRan;

// Navigation away from the private scheme is refused: the page stays.
location.href = 'http://127.0.0.1:9/elsewhere';
await sleep(300);
out.afterNavigation = location.href;

// A form draft kept pending until the window closes (the frame's test hook, see drafts.ts).
window.__quillmereSmoke = true;
let typed = 0;
const type = () => window.dispatchEvent(new CustomEvent('quillmere:smoke-draft-change', {
  detail: { key: 'smoke:pending', label: 'Brouillon du test', value: { typed: ++typed, note: 'saisie en cours' } },
}));
type();
const typing = setInterval(type, 50);
window.addEventListener('quillmere:close-requested', () => clearInterval(typing));
await sleep(1500);
// Changes keep coming faster than the save delay: nothing has been saved yet.
out.draftWhileTyping = (await call('get_form_draft', '{"key":"smoke:pending"}')).text;
out.typedAtReady = typed;
return out;
