// Puts the update check's banner in its place under the title bar. The banner and its check are a
// module of their own: it shows nothing before the portal has answered the check, so it loads once
// the window has painted its first screen and is idle, and the check starts as it arrives.
import { setLayoutSlot } from '../lib/seams/layoutSlots';
import { afterFirstPaintComponent } from './afterFirstPaintComponent';

const UpdateBanner = afterFirstPaintComponent(
  () => import('../layout/UpdateBanner').then((m) => m.UpdateBanner),
  'the update banner',
);

export function wireUpdates(): void {
  setLayoutSlot('UpdateBanner', UpdateBanner);
}
