// Which addresses from outside (the portal's answers, the proxy's sources) the system browser may
// be handed.

const LOOPBACK_HOST = /^(localhost|.*\.localhost|127(\.\d{1,3}){3}|\[::1\])$/i;

// A web page as an address the system browser may be handed: an absolute https address without
// credentials in it (a portal page, the checkout, an update's download, a source under an
// answer). A page on this machine is accepted only from a development build, and only on the
// stand-in portal's own origin.
export function browserPageAddress(
  text: string,
  build: { devBuild: boolean; siteOrigin: string } = { devBuild: __TVQ_BUILD__.devBuild, siteOrigin: __TVQ_BUILD__.siteOrigin },
): URL | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' || url.hostname === '') return null;
  if (url.username !== '' || url.password !== '') return null;
  if (LOOPBACK_HOST.test(url.hostname)) {
    if (!build.devBuild || url.origin !== new URL(build.siteOrigin).origin) return null;
  }
  return url;
}
