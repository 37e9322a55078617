import { dialogOpen } from '../lib/api';

const chosenPath = (answer: unknown): string | null => (typeof answer === 'string' && answer !== '' ? answer : null);

/** The native folder picker (one folder, the given title): the chosen path, or null. */
export async function pickFolder(title: string): Promise<string | null> {
  return chosenPath(await dialogOpen({ title, directory: true, multiple: false }));
}

/** The native file picker for one backup file ("sqlite" or "db"): the chosen path, or null. */
export async function pickBackupFile(title: string, filterLabel: string): Promise<string | null> {
  return chosenPath(
    await dialogOpen({ title, multiple: false, filters: [{ name: filterLabel, extensions: ['sqlite', 'db'] }] }),
  );
}
