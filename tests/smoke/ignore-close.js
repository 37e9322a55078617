// Makes the page one that never completes its close (see window.sh, second start): its call of
// `window_destroy` never leaves the page, as if flushing had hung.
const realFetch = window.fetch;
window.fetch = (input, init) =>
  String(input).includes('/invoke/window_destroy') ? new Promise(() => {}) : realFetch(input, init);
return null;
