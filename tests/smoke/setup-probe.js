// Run by the desktop shell in the loaded page (body of an async function, QM_SMOKE_SCRIPT) on an
// empty data folder: goes through the organization set-up as a user would (profile, name, the
// country France, whose time zone and currency the form then proposes, save) and answers what
// the main frame then shows and what was stored.

// Sets a field's value the way typing does, so that the form sees the change.
const type = (element, value) => {
  const proto = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(element, value);
  element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
};
const selectHolding = (value) =>
  [...document.querySelectorAll('.org-form select')].find((s) => s.querySelector(`option[value="${value}"]`));
try {
  await until(() => document.querySelector('.setup .choice-card.active'), 'profile cards');
  const setupShown = document.querySelector('.setup') !== null;
  document.querySelector('.setup .btn.primary').click();
  type(await until(() => document.getElementById('setup-organization-name'), 'name field'), 'Résidences du Plateau');
  // The country list comes from the core; France's zones and currency follow the choice.
  type(await until(() => selectHolding('FR'), 'the country list'), 'FR');
  await until(() => selectHolding('Europe/Paris')?.value === 'Europe/Paris', 'the time zone of France');
  document.querySelector('.org-form button[type="submit"]').click();
  const heading = await until(() => document.querySelector('.app .page-header h1'), 'main frame');
  const boot = await (await fetch('/invoke/bootstrap', { method: 'POST', body: '{}' })).json();
  return {
    setupShown,
    landed: heading.textContent,
    organization: document.querySelector('.brand-name small')?.textContent ?? null,
    stored: `${boot.organization?.countryCode} ${boot.organization?.timeZone} ${boot.organization?.reportingCurrency}`,
  };
} catch (error) {
  return { error: String(error), body: document.body.innerText.slice(0, 400) };
}
