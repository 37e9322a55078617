import { dialogOpen } from '../lib/api';

/** The three branding images of the organization, in the order of their slots. */
export const IMAGE_KINDS = ['logo', 'signature', 'stamp'] as const;
export type ImageKind = (typeof IMAGE_KINDS)[number];

/** Opens the shell's file dialog for one PNG or JPEG image; the chosen path, or null. */
export async function pickImageFile(title: string): Promise<string | null> {
  const answer: unknown = await dialogOpen({
    title,
    directory: false,
    multiple: false,
    filters: [{ name: 'PNG, JPEG', extensions: ['png', 'jpg', 'jpeg'] }],
  });
  return typeof answer === 'string' && answer !== '' ? answer : null;
}
