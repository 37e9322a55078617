// Run by the desktop shell in the loaded page (body of an async function, QM_SMOKE_SCRIPT; the
// tour script prepends `MARKS`, a folder): opens each entry of the sidebar in turn, waits for it to settle, then writes "<MARKS>/step-<n>.txt" through the core
// so that the shell takes its screenshot, and goes on a moment later. On some screens it then
// presses a few buttons or tabs (`EXTRA`), one screenshot after each, closing what opened with
// Escape. With `PASSWORD` set, the unlock screen comes first: shot, then unlocked by typing.
// With `ONLY` set to the name of a block of steps below, only that block runs.
// The core writes the mark; a refusal is kept in the answer and tried again.
const refused = [];
const mark = async (n, text) => {
  for (let attempt = 0; attempt < 5; attempt++) {
    const r = await fetch('/invoke/write_text_file', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ path: `${MARKS}/step-${String(n).padStart(2, '0')}.txt`, text }),
    });
    if (r.status === 200) return;
    refused.push(`${n}: ${r.status} ${await r.text()}`);
    await sleep(200);
  }
};
const EXTRA = [
  { nav: ['Propriétaires', 'Owners'], press: [['Nouveau propriétaire', 'New owner'], ['Fiche', 'Details']] },
  { nav: ['Biens', 'Properties'], press: [['Changer de propriétaire', 'Change owner'], ['Modifier', 'Edit'], ['Restructurer…', 'Restructure…'], ['Ajouter un bien', 'Add a property']] },
  { nav: ['Rapports', 'Reports'], press: [['Indicateurs', 'KPIs']] },
  { nav: ['Locataires & baux', 'Tenants & leases'], press: [['Supprimer', 'Delete'], ['Nouveau locataire', 'New tenant'], ['Baux', 'Leases'], ['Clore', 'End']] },
  { nav: ['Échéances', 'Charges'], press: [['Échéance manuelle', 'Manual charge'], ['Appliquer les pénalités', 'Apply late fees'], ['Annuler', 'Cancel']] },
  { nav: ['Encaissements', 'Receipts'], press: [['Enregistrer et numéroter le reçu', 'Record and number the receipt'], ['Contre-passer', 'Reverse']] },
  { nav: ['Paramètres', 'Settings'], press: [['Organisation', 'Organisation'], ['Sécurité', 'Security'], ['Nouvelle clé de récupération…', 'New recovery key…'], ['Désactiver le chiffrement…', 'Disable encryption…'], ['Sauvegarde', 'Backup'], ['Taux de change', 'Exchange rates'], ['Journal d’audit', 'Audit log']] },
];
const labelOf = (element) => element.textContent.replace(/\s+/g, ' ').trim();
const press = (labels) => {
  const found = [...document.querySelectorAll('button, [role="tab"], a')].find((b) => labels.includes(labelOf(b)));
  if (found) found.click();
  return found !== undefined;
};
const escape = () =>
  (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
const typeInto = (element, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(element, value);
  element.dispatchEvent(new Event('input', { bubbles: true }));
};
let step = 0;
const shoot = async (what) => {
  await sleep(2500);
  const label = what ?? document.querySelector('.page-header h1')?.textContent ?? '';
  seen.push(label);
  await mark(step++, label);
  await sleep(2500);
};
const seen = [];
try {
  if (PASSWORD) {
    const field = await until(() => document.querySelector('input[type="password"]'), 'unlock screen');
    await sleep(2500);
    await shoot('unlock');
    typeInto(field, PASSWORD);
    await sleep(300);
    press(['Déverrouiller', 'Unlock']);
  }
  await until(() => document.querySelector('.sidebar .nav-item'), 'sidebar');
  // The view reaches the screen a little after the page has drawn.
  await sleep(2500);
  const count = ONLY ? 0 : document.querySelectorAll('.sidebar .nav-item').length;
  for (let i = 0; i < count; i++) {
    const item = document.querySelectorAll('.sidebar .nav-item')[i];
    item.click();
    await shoot();
    const extra = EXTRA.find((e) => e.nav.includes(labelOf(item)));
    for (const labels of extra?.press ?? []) {
      if (!press(labels)) continue;
      await shoot(labels.join('/'));
      escape();
      await sleep(500);
    }
  }
  // ---- Deposits and advances: the settlement of the ended lease, with the advance and the rent
  // it leaves open, and the payments screen with the advance of the other lease.
  if (!ONLY || ONLY === 'deposits') {
    // The window shows a change a few seconds after the page made it.
    const settled = async (what) => {
      await sleep(4000);
      await shoot(what);
    };
    const nav = (labels) => {
      const item = [...document.querySelectorAll('.sidebar .nav-item')].find((e) => labels.some((l) => labelOf(e).startsWith(l)));
      item?.click();
      return item !== undefined;
    };
    nav(['Locataires & baux', 'Tenants & leases']);
    await sleep(1500);
    press(['Baux', 'Leases']);
    await sleep(1500);
    const ended = [...document.querySelectorAll('button[aria-pressed]')].find((b) => /^(Terminés|Ended) ·/.test(labelOf(b)));
    ended?.click();
    await sleep(1000);
    const row = [...document.querySelectorAll('tr')].find((r) => r.textContent.includes('Jean Dossou'));
    const settle = row && [...row.querySelectorAll('button')].find((b) => ['Régler le dépôt', 'Settle deposit'].includes(labelOf(b)));
    if (settle) {
      settle.click();
      const withheld = await until(() => document.querySelector('[role="dialog"] input[inputmode="decimal"]'), 'settlement dialog');
      await until(() => document.querySelector('[data-testid="settlement-charges"]'), 'charges settled');
      await settled('deposit settlement');
      typeInto(withheld, '100000');
      await settled('deposit settlement, withheld');
      escape();
      await sleep(500);
    }
    nav(['Encaissements', 'Receipts']);
    await sleep(1500);
    const select = await until(() => document.querySelector('#payment-lease'), 'lease choice');
    const awa = [...select.options].find((o) => o.textContent.includes('Awa Koffi'));
    if (awa) {
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, awa.value);
      select.dispatchEvent(new Event('change', { bubbles: true }));
      await until(() => document.querySelector('[data-testid="lease-advance"]'), 'advance held');
    }
    await settled('payments, advance held');
  }
  // ---- end of deposits and advances
  return { seen, refused };
} catch (error) {
  return { error: String(error), seen, refused };
}
