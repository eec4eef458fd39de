// Links inside answers. The web view never navigates to them: a press on any link in the message
// list is taken over here, and only an absolute http or https address is handed to the system
// browser. Everything else (relative addresses, javascript:, data:, file:, our own scheme) is
// dropped.
import type { MouseEvent } from 'react';
import { openUrl } from '../shell/shell';

// The address to open for a link's href, or null when it must not be opened.
export function openableAddress(href: string): string | null {
  let url: URL;
  try {
    url = new URL(href.trim());
  } catch {
    return null;
  }
  return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
}

export function openAnswerLink(href: string): boolean {
  const address = openableAddress(href);
  if (address === null) return false;
  openUrl(address).catch((error: unknown) => console.warn('[MessageList] open link failed:', error));
  return true;
}

// For onClick and onAuxClick of a container: no link inside it navigates the view; a primary
// press opens an allowed address in the system browser.
export function takeOverLinkPress(event: MouseEvent<HTMLElement>): void {
  const target = event.target;
  if (!(target instanceof Element)) return;
  const anchor = target.closest('a');
  if (!anchor || !event.currentTarget.contains(anchor)) return;
  event.preventDefault();
  if (event.type === 'click' && event.button === 0) {
    // The attribute as written: a relative address must not resolve against our own origin.
    const href = anchor.getAttribute('href') ?? anchor.getAttribute('xlink:href') ?? '';
    openAnswerLink(href);
  }
}
