// Hand-over point for the banners and overlays of areas not built yet that the main layout places
// around the page. Each slot renders nothing until its owner registers a component with
// `setLayoutSlot` (the update check). Register before the layout first renders: a slot is read when
// the layout renders.
import type { ComponentType } from 'react';

export const LAYOUT_SLOT_NAMES = [
  'UpdateBanner',
] as const;

export type LayoutSlotName = (typeof LAYOUT_SLOT_NAMES)[number];

const Nothing: ComponentType = () => null;

const slots: Record<LayoutSlotName, ComponentType> = Object.fromEntries(
  LAYOUT_SLOT_NAMES.map((name) => [name, Nothing]),
) as Record<LayoutSlotName, ComponentType>;

export function setLayoutSlot(name: LayoutSlotName, component: ComponentType | null): void {
  slots[name] = component ?? Nothing;
}

export function layoutSlot(name: LayoutSlotName): ComponentType {
  return slots[name];
}
