import { foldText } from './fold';

/** File-name slug of exported files: folded, a-z and 0-9 joined by "-", at most 60 characters. */
export function fileNameSlug(text: string): string {
  const slug = foldText(String(text))
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+/, '')
    .replace(/-+$/, '')
    .slice(0, 60);
  return slug === '' ? 'export' : slug;
}
