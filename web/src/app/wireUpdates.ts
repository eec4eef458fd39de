// Puts the update check's banner in its place under the title bar.
import { setLayoutSlot } from '../lib/seams/layoutSlots';
import { UpdateBanner } from '../layout/UpdateBanner';

export function wireUpdates(): void {
  setLayoutSlot('UpdateBanner', UpdateBanner);
}
