// Run by the desktop shell in the loaded page (body of an async function, QM_SMOKE_SCRIPT; the
// tour script prepends `MARKS`, a folder): opens each entry of the sidebar in turn, waits for it to settle, then writes "<MARKS>/step-<n>.txt" through the core
// so that the shell takes its screenshot, and goes on a moment later.
const mark = (n, text) =>
  fetch('/invoke/write_text_file', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ path: `${MARKS}/step-${String(n).padStart(2, '0')}.txt`, text }),
  });
const seen = [];
try {
  await until(() => document.querySelector('.sidebar .nav-item'), 'sidebar');
  // The view reaches the screen a little after the page has drawn.
  await sleep(2500);
  const count = document.querySelectorAll('.sidebar .nav-item').length;
  for (let i = 0; i < count; i++) {
    document.querySelectorAll('.sidebar .nav-item')[i].click();
    await sleep(2500);
    const heading = document.querySelector('.page-header h1')?.textContent ?? '';
    seen.push(heading);
    await mark(i, heading);
    await sleep(2500);
  }
  return { seen };
} catch (error) {
  return { error: String(error), seen };
}
