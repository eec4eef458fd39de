// Puts the update check's banner in its place under the title bar. The banner and its check are a
// module of their own: it shows nothing before the portal has answered the check, so it loads once
// the window has painted its first screen and is idle, and the check starts as it arrives.
import { useEffect, useState, type ComponentType } from 'react';
import { loadOnce } from '../lib/loadOnce';
import { setLayoutSlot } from '../lib/seams/layoutSlots';
import { afterFirstPaint } from '../lib/afterFirstPaint';

export const loadUpdateBanner = loadOnce(() => import('../layout/UpdateBanner').then((m) => m.UpdateBanner));

let loaded: ComponentType | null = null;

// Nothing until the banner's module is here, then the banner. A failed load is logged, and the next
// time a layout shows the slot it loads again.
function LateUpdateBanner() {
  const [Banner, setBanner] = useState<ComponentType | null>(() => loaded);
  useEffect(() => {
    if (Banner) return;
    let alive = true;
    afterFirstPaint(() => {
      loadUpdateBanner().then(
        (component) => {
          loaded = component;
          if (alive) setBanner(() => component);
        },
        (error: unknown) => console.error('[updater] the update banner failed to load:', error),
      );
    });
    return () => {
      alive = false;
    };
  }, [Banner]);
  return Banner ? <Banner /> : null;
}

export function wireUpdates(): void {
  setLayoutSlot('UpdateBanner', LateUpdateBanner);
}
