// Deep links that carry a handoff code ("ombrix-tvq://auth/handoff?code=…"), while the sign-in page
// is open: the link the program was started with, then every link a second instance hands over.
// One code per opening of the page, and only while the window is not connected; a link that
// arrives while the user is signed in has no effect, because no other page listens.
import { useEffect, useRef } from 'react';
import { DEEPLINK_EVENT, takeLaunchDeepLink } from '../shell/deepLink';
import { listen } from '../shell/event';
import { useSettingsStore } from '../stores/settingsStore';

const SCHEME = 'ombrix-tvq://';
// The one address of the scheme that hands a code over; a code on any other is not taken.
const HANDOFF_HOST = 'auth';
const HANDOFF_PATH = '/handoff';

// The host answers the launch link once per process; the page asks once per page load and hands
// the answer to the first handler still open when it arrives.
let launchLink: Promise<string | null> | null = null;
let launchLinkDelivered = false;

function launchDeepLinkOnce(): Promise<string | null> {
  launchLink ??= takeLaunchDeepLink().catch(() => null);
  return launchLink;
}

// Forgets the launch link, as a page reload does.
export function resetLaunchDeepLink(): void {
  launchLink = null;
  launchLinkDelivered = false;
}

// The handoff code of a deep link to the handoff address, or null.
export function handoffCodeOf(link: unknown): string | null {
  if (typeof link !== 'string' || !link.startsWith(SCHEME)) return null;
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return null;
  }
  const handoff =
    url.username === '' && url.password === '' && url.host === HANDOFF_HOST && url.pathname === HANDOFF_PATH;
  return handoff ? url.searchParams.get('code') || null : null;
}

export function useDeepLinkHandoff(signIn: (code: string) => void): void {
  const accepted = useRef(false);
  const signInRef = useRef(signIn);
  signInRef.current = signIn;

  useEffect(() => {
    let open = true;
    let unlisten: (() => void) | null = null;
    const onLink = (link: unknown) => {
      if (!open || accepted.current) return;
      const code = handoffCodeOf(link);
      if (code === null || useSettingsStore.getState().isConnectedToOmbrix) return;
      accepted.current = true;
      signInRef.current(code);
    };

    void launchDeepLinkOnce().then((link) => {
      if (!open || launchLinkDelivered || link === null) return;
      launchLinkDelivered = true;
      onLink(link);
    });
    listen<unknown>(DEEPLINK_EVENT, (event) => onLink(event.payload))
      .then((stop) => {
        if (open) unlisten = stop;
        else stop();
      })
      .catch(() => undefined);

    return () => {
      open = false;
      unlisten?.();
    };
  }, []);
}
