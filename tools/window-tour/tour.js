// Run by the desktop shell in the loaded page (body of an async function, QM_SMOKE_SCRIPT; the
// tour script prepends `MARKS`, a folder): opens each entry of the sidebar in turn, waits for it to settle, then writes "<MARKS>/step-<n>.txt" through the core
// so that the shell takes its screenshot, and goes on a moment later. On some screens it then
// presses a few buttons or tabs (`EXTRA`), one screenshot after each, closing what opened with
// Escape. With `PASSWORD` set, the unlock screen comes first: shot, then unlocked by typing.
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
  const count = document.querySelectorAll('.sidebar .nav-item').length;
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
  return { seen, refused };
} catch (error) {
  return { error: String(error), seen, refused };
}
