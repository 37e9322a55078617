// Waiting in the page, for the scripts the desktop shell runs in it (QM_SMOKE_SCRIPT): the
// script files are run with this text in front of them.
const sleep = (ms) => new Promise((res) => setTimeout(res, ms));
const until = async (find, what) => {
  for (let waited = 0; waited < 20000; waited += 50) {
    const found = find();
    if (found) return found;
    await sleep(50);
  }
  throw new Error('no ' + what);
};
