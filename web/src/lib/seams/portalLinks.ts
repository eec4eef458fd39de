// Hand-over point for opening the portal's pages in the system browser as the signed-in user.
// Until the account sync is wired in, nothing opens; it registers its `openOmbrixUserLink` with
// `setOmbrixUserLinkOpener`.

// A portal-relative path such as "/agent/dashboard".
export type OmbrixUserLinkOpener = (path: string) => Promise<void>;

const notWired: OmbrixUserLinkOpener = async () => {};

let current: OmbrixUserLinkOpener = notWired;

export function setOmbrixUserLinkOpener(opener: OmbrixUserLinkOpener | null): void {
  current = opener ?? notWired;
}

export function openOmbrixUserLink(path: string): Promise<void> {
  return current(path);
}
