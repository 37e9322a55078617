import { describeError } from '../lib/errors';
import type { Locale } from '../lib/types';
import { Icon } from '../controls/icons';

/** A refused command or a local check, as one message in the screen's language. */
export function AlertBox({ error, locale }: { error: string; locale: Locale }) {
  return (
    <div className="banner error" role="alert">
      <Icon name="alert" size={18} />
      <div className="banner-body">{describeError(error, locale).message}</div>
    </div>
  );
}
