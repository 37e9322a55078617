// Run by the desktop shell in the loaded page (body of an async function, QM_SMOKE_SCRIPT) on an
// empty data folder: goes through the organization set-up as a user would (profile, name, city
// picked from the suggestions, save) and answers what the main frame then shows.

// Sets a field's value the way typing does, so that the form sees the change.
const type = (element, value) => {
  const proto = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(element, value);
  element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
};
try {
  await until(() => document.querySelector('.setup .choice-card.active'), 'profile cards');
  document.querySelector('.setup .btn.primary').click();
  type(await until(() => document.getElementById('setup-organization-name'), 'name field'), 'Résidences du Plateau');
  const city = document.querySelector('.city-picker input');
  city.focus();
  type(city, 'sakete');
  const option = await until(
    () => [...document.querySelectorAll('.suggestions [role="option"]')].find((o) => o.textContent.startsWith('Sakété')),
    'Sakété in the suggestions',
  );
  const setupShown = document.querySelector('.setup') !== null;
  option.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
  await sleep(200);
  const cityValue = city.value;
  document.querySelector('.org-form button[type="submit"]').click();
  const heading = await until(() => document.querySelector('.app .page-header h1'), 'main frame');
  return { setupShown, cityValue, landed: heading.textContent, organization: document.querySelector('.brand-name small')?.textContent ?? null };
} catch (error) {
  return { error: String(error), body: document.body.innerText.slice(0, 400) };
}
