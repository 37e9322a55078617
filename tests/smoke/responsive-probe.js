// Run by the desktop shell in the loaded page (body of an async function, QM_SMOKE_SCRIPT), after
// page-wait.js and the two paths SIGNAL_PATH and BIG_PATH. While the page asks for the date on a
// timer, it runs heavy calls: a long command with a large request (`write_text_file` of 24 MiB)
// and a large answer (`read_import_file` of that file). A band at the window's top left shows
// magenta while they run; the square under it changes colour at every date that comes back.
// window.sh watches the screen and writes SIGNAL_PATH once it has seen the square change while
// the band was magenta; the page repeats its heavy calls until then.
const call = async (name, args = {}) => {
  const response = await fetch('/invoke/' + name, { method: 'POST', body: JSON.stringify(args) });
  return { status: response.status, text: await response.text() };
};
const overlay = (top) => {
  const box = document.createElement('div');
  box.style.cssText = `position:fixed;left:0;top:${top}px;width:300px;height:60px;z-index:2147483647;background:#ffffff`;
  document.body.append(box);
  return box;
};
const band = overlay(0);
const square = overlay(60);
const colours = ['#ff0000', '#00ff00', '#0000ff'];
let dates = 0;
let dateErrors = 0;
let asking = true;
// The page's timer: one date call, a pause, the next.
const timer = (async () => {
  while (asking) {
    const answer = await call('current_date');
    if (answer.status === 200) dates += 1;
    else dateErrors += 1;
    square.style.background = colours[dates % colours.length];
    await sleep(50);
  }
})();

const rounds = [];
try {
  await until(() => document.querySelector('.app .page-header h1'), 'main frame');
  const text = 'x'.repeat(24 * 1024 * 1024);
  band.style.background = '#ff00ff';
  const deadline = Date.now() + 120000;  // bounds a hang only
  for (;;) {
    let before = dates;
    const wrote = await call('write_text_file', { path: BIG_PATH, text });
    const datesDuringWrite = dates - before;
    before = dates;
    const read = await call('read_import_file', { path: BIG_PATH });
    const datesDuringRead = dates - before;
    let readChars = 0;
    if (read.status === 200) readChars = JSON.parse(read.text).text.length;
    rounds.push({ wrote: wrote.status, read: read.status, readChars, datesDuringWrite, datesDuringRead });
    if ((await call('read_import_file', { path: SIGNAL_PATH })).status === 200) break;
    if (Date.now() > deadline) break;
  }
  band.style.background = '#ffffff';
  asking = false;
  await timer;
  return { rounds, dates, dateErrors };
} catch (error) {
  asking = false;
  return { error: String(error), rounds };
}
