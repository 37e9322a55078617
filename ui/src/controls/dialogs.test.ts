import { askSavePath } from './dialogs';
import { fakeCore, resetCore } from './testing';

afterEach(resetCore);

test.each([
  ['/home/a/recu.pdf', '/home/a/recu.pdf'],
  [null, null],
  ['', null],
  [5, null],
])('a dialog answer of %j gives %j', async (answer, expected) => {
  const core = fakeCore({ dialog_save: () => answer });
  expect(await askSavePath('recu-12.pdf', 'PDF', 'pdf')).toBe(expected);
  expect(core.callsOf('dialog_save')).toEqual([
    { defaultPath: 'recu-12.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
  ]);
});
