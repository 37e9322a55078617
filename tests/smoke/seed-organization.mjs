// Gives a data folder an organization, through the test bridge, so that the next start of the
// program shows the main frame.   node seed-organization.mjs <bridge> <data folder>
import { spawn } from 'node:child_process';

const [bridgeExe, dataDir] = process.argv.slice(2);
const bridge = spawn(bridgeExe, ['--port', '0'], {
  env: { ...process.env, QUILLMERE_DATA_DIR: dataDir },
  stdio: ['ignore', 'pipe', 'inherit'],
});
try {
  const baseUrl = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the bridge did not start')), 30_000);
    let out = '';
    bridge.on('error', reject);
    bridge.on('exit', (code) => reject(new Error(`the bridge ended with ${code}`)));
    bridge.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /^LISTENING (http:\/\/127\.0\.0\.1:\d+\/)\n/.exec(out);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
  });
  const r = await fetch(new URL('invoke/save_organization', baseUrl), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ input: { name: 'Résidences Azur', countryCode: 'BJ', reportingCurrency: 'XOF', accountingStandard: 'SYSCOHADA' } }),
  });
  if (r.status !== 200) throw new Error(`save_organization answered ${r.status}: ${await r.text()}`);
} finally {
  bridge.kill('SIGTERM');
}
