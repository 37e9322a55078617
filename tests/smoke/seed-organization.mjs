// Gives a data folder an organization, through the test bridge, so that the next start of the
// program shows the main frame.   node seed-organization.mjs <bridge> <data folder>
import { startBridge } from '../e2e/harness.mjs';

const [exe, dataDir] = process.argv.slice(2);
const bridge = startBridge(null, { dataDir, exe });
try {
  const { baseUrl } = await bridge.ready;
  const r = await fetch(new URL('invoke/save_organization', baseUrl), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ input: { name: 'Résidences Azur', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' } }),
  });
  if (r.status !== 200) throw new Error(`save_organization answered ${r.status}: ${await r.text()}`);
  // The profile is confirmed too, so that the frame opens without its profile question.
  const p = await fetch(new URL('invoke/set_usage_profile', baseUrl), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ input: { usageProfile: 'owner' } }),
  });
  if (p.status !== 200) throw new Error(`set_usage_profile answered ${p.status}: ${await p.text()}`);
} finally {
  await bridge.stop();
}
