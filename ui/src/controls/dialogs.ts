import { dialogSave } from '../lib/api';

/**
 * Opens the shell's native save dialog with one file-type filter. Answers the chosen path, or
 * null when the dialog was cancelled or answered anything but a non-empty text.
 */
export async function askSavePath(defaultName: string, label: string, extension: string): Promise<string | null> {
  const answer: unknown = await dialogSave({
    defaultPath: defaultName,
    filters: [{ name: label, extensions: [extension] }],
  });
  return typeof answer === 'string' && answer !== '' ? answer : null;
}
