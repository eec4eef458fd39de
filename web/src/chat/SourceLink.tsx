// One source named by the proxy under an answer (a recalled memory, a trust-verification source):
// its title as text, and a link only when its address is a page the system browser may be handed
// (absolute https, no credentials in it), opened there once per press. The stored values stay as
// the proxy sent them; a plain http, "javascript:" or "file:" address, or a title holding markup,
// is shown and never followed or interpreted.
import type { MouseEvent } from 'react';
import { browserPageAddress } from '../lib/browser/browserPage';
import { Name } from '../ui/names';
import { openAnswerLink } from './answerLinks';

export function SourceLink(props: { title?: string; url?: string }) {
  const address = props.url === undefined ? null : (browserPageAddress(props.url.trim())?.href ?? null);
  const title = props.title?.trim() || props.url || '';
  if (address === null) return <Name text={title} />;
  // The message list takes over the presses on links inside it too: this press is settled here,
  // so it goes no further.
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    event.stopPropagation();
    if (event.type === 'click' && event.button === 0) openAnswerLink(address);
  };
  return (
    <a
      href={address}
      onClick={open}
      onAuxClick={open}
      rel="noreferrer"
      className="text-tarvo-accent2 underline-offset-2 hover:underline dark:text-tarvo-accent"
    >
      <Name text={title} />
    </a>
  );
}
