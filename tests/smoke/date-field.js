// Run by the desktop shell in the loaded page (body of an async function, QM_SMOKE_SCRIPT), for
// window.sh's date-field check: puts three date fields of the DateInput control's markup over the
// page (a text field in the organization's order: empty with its placeholder over the format hint,
// empty without either, filled) and answers their boxes, in
// device pixels of the window, for the screenshot that follows.
const sleep = (ms) => new Promise((res) => setTimeout(res, ms));
for (let i = 0; i < 100 && !document.getElementById('root')?.childElementCount; i++) await sleep(50);

const panel = document.createElement('div');
panel.className = 'card';
// Set through the style object: the content security policy refuses style attributes.
Object.assign(panel.style, { position: 'fixed', left: '20px', top: '20px', width: '360px', zIndex: '1000', display: 'grid', gap: '14px' });
const fields = [
  ['empty', '', 'jj/mm/aaaa'],
  ['bare', '', ''],
  ['filled', '31/03/2026', 'jj/mm/aaaa'],
];
for (const [name, value, placeholder] of fields) {
  const field = document.createElement('div');
  field.className = 'field';
  const wrap = document.createElement('span');
  wrap.className = value === '' ? 'date-input is-empty' : 'date-input';
  wrap.dataset.placeholder = placeholder;
  const input = document.createElement('input');
  input.type = 'text';
  if (placeholder) input.placeholder = 'jj/mm/aaaa';
  input.value = value;
  input.id = 'smoke-date-' + name;
  wrap.append(input);
  field.append(wrap);
  panel.append(field);
}
document.body.append(panel);

await sleep(300);
const ratio = window.devicePixelRatio || 1;
const boxes = {};
for (const [name] of fields) {
  const r = document.getElementById('smoke-date-' + name).getBoundingClientRect();
  boxes[name] = { x: Math.round(r.left * ratio), y: Math.round(r.top * ratio), width: Math.round(r.width * ratio), height: Math.round(r.height * ratio) };
}
return { boxes, userAgent: navigator.userAgent };
