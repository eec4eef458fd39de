// One source named by the proxy under an answer (a recalled memory, a trust-verification source):
// its title as text, and a link only when its address is an absolute http or https URL, opened in
// the system browser. The stored values stay as the proxy sent them; a "javascript:" or "file:"
// address, or a title holding markup, is shown and never followed or interpreted.
import type { MouseEvent } from 'react';
import { Name } from '../ui/names';
import { openAnswerLink, openableAddress } from './answerLinks';

export function SourceLink(props: { title?: string; url?: string }) {
  const address = props.url === undefined ? null : openableAddress(props.url);
  const title = props.title?.trim() || props.url || '';
  if (address === null) return <Name text={title} />;
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    if (event.button === 0) openAnswerLink(address);
  };
  return (
    <a href={address} onClick={open} rel="noreferrer" className="text-tarvo-accent2 underline-offset-2 hover:underline dark:text-tarvo-accent">
      <Name text={title} />
    </a>
  );
}
