// Run inside the real window by bench/window_startup.sh: round trips of a trivial command
// through the private scheme, from the page, as the user interface makes them. The page's clock
// is coarse, so each sample is the mean of a batch of 10 sequential calls.
const call = () => fetch('/invoke/current_date', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' })
  .then((r) => r.text());
for (let i = 0; i < 20; i++) await call();
const batches = [];
for (let b = 0; b < 50; b++) {
  const t0 = performance.now();
  for (let i = 0; i < 10; i++) await call();
  batches.push((performance.now() - t0) / 10);
}
batches.sort((a, b) => a - b);
const ms = (x) => Math.round(x * 1000) / 1000;
return { medianMs: ms(batches[25]), p90Ms: ms(batches[45]), calls: 500 };
