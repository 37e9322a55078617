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

  // ---- Protection and import dialogs: the restore dialog of a quick backup (are its buttons in
  // the window?), encryption turned on and its recovery key (the code on one line?), "Terminer"
  // without the sheet and its warning, a wrong current password in the change-password dialog; then
  // a large tenants file imported (the batch's progress line while it runs) and the undo panel of
  // its batch. The native file pickers are answered in the page: the shell's own would block.
  const picked = {};
  const pageFetch = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const name = typeof input === 'string' ? /^\/invoke\/(dialog_open|dialog_save)$/.exec(input)?.[1] : undefined;
    if (name && name in picked) {
      return Promise.resolve(new Response(JSON.stringify(picked[name]), { status: 200, headers: { 'Content-Type': 'application/json' } }));
    }
    return pageFetch(input, init);
  };
  // Waits longer than `until` does, for the core's slow steps (a key derivation, a large batch).
  const waitLong = async (find, what, ms = 90_000) => {
    for (let waited = 0; waited < ms; waited += 100) {
      const found = find();
      if (found) return found;
      await sleep(100);
    }
    throw new Error('no ' + what);
  };
  const navTo = (labels) => {
    const item = [...document.querySelectorAll('.sidebar .nav-item')].find((e) => labels.some((l) => labelOf(e).startsWith(l)));
    item?.click();
    return item !== undefined;
  };
  const inDialog = (labels) => {
    const dialog = document.querySelector('[role="dialog"]');
    return dialog && [...dialog.querySelectorAll('button')].find((b) => labels.includes(labelOf(b)));
  };
  const tick = (root) => {
    const box = root.querySelector('input[type="checkbox"]');
    if (box && !box.checked) box.click();
  };
  // Whether the bottom of an element is inside the window.
  const inView = (element) => element !== null && element.getBoundingClientRect().bottom <= window.innerHeight;
  const window_ = () => `${window.innerWidth}×${window.innerHeight}`;
  if (!ONLY || ONLY === 'protection') {
    navTo(['Paramètres', 'Settings']);
    await sleep(1500);
    press(['Sauvegarde', 'Backup']);
    await sleep(1000);
    press(['Sauvegarde rapide (dossier de l’application)', 'Quick backup (app folder)']);
    const backup = await waitLong(() => document.querySelector('.last-backup .mono')?.textContent.trim(), 'quick backup');
    picked.dialog_open = backup;
    press(['Restaurer une sauvegarde…', 'Restore a backup…']);
    const review = await waitLong(() => document.querySelector('.restore-dialog .restore-checks') && document.querySelector('.restore-dialog'), 'restore review');
    tick(review);
    await sleep(4000);
    const footer = review.querySelector('.modal-footer');
    await shoot(`restore review, window ${window_()}, buttons in view: ${inView(footer)}`);
    inDialog(['Annuler', 'Cancel'])?.click();
    await sleep(500);
    delete picked.dialog_open;

    press(['Sécurité', 'Security']);
    await sleep(1000);
    const fresh = 'une phrase de passe du bureau';
    let password = PASSWORD;
    if (press(['Activer le chiffrement…', 'Enable encryption…'])) {
      const enable = await until(() => document.querySelector('[role="dialog"]'), 'enable dialog');
      const [first, second] = enable.querySelectorAll('input[type="password"]');
      typeInto(first, fresh);
      typeInto(second, fresh);
      tick(enable);
      await sleep(300);
      inDialog(['Chiffrer la base', 'Encrypt the database'])?.click();
      password = fresh;
    } else if (press(['Nouvelle clé de récupération…', 'New recovery key…'])) {
      const rotate = await until(() => document.querySelector('[role="dialog"] input[type="password"]'), 'rotate dialog');
      typeInto(rotate, password);
      await sleep(300);
      inDialog(['Générer', 'Generate'])?.click();
    }
    const code = await waitLong(() => document.querySelector('[role="dialog"] .recovery-code'), 'recovery key');
    await sleep(4000);
    const tops = [...code.querySelectorAll('span')].map((group) => Math.round(group.getBoundingClientRect().top));
    const oneLine = tops.length === 8 && tops.every((top) => top === tops[0]);
    await shoot(`recovery key, on one line: ${oneLine}`);
    tick(code.closest('[role="dialog"]'));
    await sleep(300);
    inDialog(['Terminer', 'Done'])?.click();
    await until(() => document.querySelector('[role="dialog"] .unsaved-sheet'), 'unsaved warning');
    await sleep(4000);
    await shoot('recovery key, finished without the sheet');
    inDialog(['Terminer quand même', 'Done anyway'])?.click();
    await sleep(1000);

    if (press(['Changer le mot de passe…', 'Change password…'])) {
      const change = await until(() => document.querySelector('[role="dialog"]'), 'change dialog');
      const [current, next, again] = change.querySelectorAll('input[type="password"]');
      typeInto(current, 'pas le bon mot de passe');
      typeInto(next, 'une toute nouvelle phrase');
      typeInto(again, 'une toute nouvelle phrase');
      await sleep(300);
      inDialog(['Modifier', 'Change'])?.click();
      const error = await waitLong(() => change.querySelector('.form-error'), 'wrong password error');
      await sleep(4000);
      await shoot(`change password, wrong: ${labelOf(error)}`);
      inDialog(['Annuler', 'Cancel'])?.click();
      await sleep(500);
    }
  }
  if (!ONLY || ONLY === 'protection' || ONLY === 'import') {
    const rows = 40_000;
    const file = `${MARKS}/locataires.csv`;
    const lines = ['Nom;Prénom;Téléphone'];
    for (let i = 0; i < rows; i++) lines.push(`Nom${i};Prénom${i};01${97000000 + i}`);
    const written = await pageFetch('/invoke/write_text_file', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ path: file, text: lines.join('\r\n') + '\r\n' }),
    });
    if (written.status !== 200) throw new Error(`tenants file: ${await written.text()}`);
    picked.dialog_open = file;
    navTo(['Import de données', 'Data import']);
    await sleep(1500);
    [...document.querySelectorAll('.import-entities button')].find((b) => /^(Locataires|Tenants)/.test(labelOf(b)))?.click();
    await sleep(500);
    press(['Choisir le fichier…', 'Choose the file…']);
    await waitLong(() => [...document.querySelectorAll('button')].find((b) => ['Vérifier les lignes', 'Check the rows'].includes(labelOf(b))), 'column mapping').then((b) => b.click());
    const apply = await waitLong(() => [...document.querySelectorAll('button')].find((b) => /^(Importer les lignes à créer|Import the rows to create)/.test(labelOf(b)) && !b.disabled), 'row review');
    // Pressed where the user would see it, at the foot of the review, with the progress line.
    apply.scrollIntoView({ block: 'center' });
    await sleep(1000);
    apply.click();
    const line = await waitLong(() => document.querySelector('.import-progress'), 'progress line', 20_000);
    line.scrollIntoView({ block: 'center' });
    // The window shows a change a moment after the page made it; the batch lasts several seconds.
    await sleep(2500);
    seen.push(`import running: ${labelOf(line)}`);
    await mark(step++, `import running: ${labelOf(line)}`);
    await waitLong(() => document.querySelector('.import-history-table button.danger'), 'import saved', 180_000);
    await sleep(2000);
    delete picked.dialog_open;
    document.querySelector('.import-history-table button.danger').click();
    const panel = await until(() => document.querySelector('.import-undo'), 'undo panel');
    panel.scrollIntoView({ block: 'center' });
    await sleep(4000);
    const row = panel.closest('tr')?.previousElementSibling;
    const beside = row !== null && row !== undefined && panel.getBoundingClientRect().top - row.getBoundingClientRect().bottom < 40;
    await shoot(`undo panel, beside its row: ${beside}`);
    escape();
    await sleep(500);
  }
  // ---- end of protection and import dialogs
  if (ONLY === 'dates') {
    // A receipt dated the first of the month, typed in the organization's order whatever the
    // system's language; the stored date and the field's text go into the marks.
    const call = async (name, args) => (await fetch('/invoke/' + name, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) })).json();
    const english = document.documentElement.lang === 'en' || !!document.querySelector('.sidebar')?.textContent.includes('Receipts');
    [...document.querySelectorAll('.sidebar .nav-item')].find((b) => ['Encaissements', 'Receipts'].includes(labelOf(b))).click();
    const select = await until(() => document.querySelector('#payment-lease'), 'payment form');
    await until(() => select.options.length > 1, 'leases');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, select.options[1].value);
    select.dispatchEvent(new Event('change', { bubbles: true }));
    const today = await call('current_date', {});
    const [y, m] = today.split('-');
    const typed = english ? `${y}-${m}-01` : `01/${m}/${y}`;
    const date = document.querySelector('#payment-date');
    typeInto(date, typed);
    typeInto(document.querySelector('#payment-amount'), '1000');
    await shoot(`date typed ${typed}, field shows ${date.value}`);
    document.querySelector('#payment-date').parentElement.querySelector('.date-input-toggle').click();
    await shoot(`calendar: ${document.querySelector('.date-calendar-title')?.textContent}`);
    escape();
    document.querySelector('.date-calendar [role="grid"]') && document.querySelector('.date-input-toggle').click();
    press(['Enregistrer et numéroter le reçu', 'Record and number the receipt']);
    await until(() => document.querySelector('.notices [role="status"]'), 'recorded');
    const payments = await call('list_payments', { filter: { from: `${y}-${m}-01`, to: today } });
    const stored = payments.filter((p) => p.amountMinor === 1000).map((p) => p.receivedOn).join(',');
    await shoot(`stored ${stored} (expected ${y}-${m}-01)`);
  }
  return { seen, refused };
} catch (error) {
  return { error: String(error), seen, refused };
}
