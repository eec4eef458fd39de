// Moving a frameless window by its bar: a primary press in a part marked as drag region, not on
// a control, starts the host's window drag.
import type { MouseEvent } from 'react';
import { getCurrentWindow } from '../shell/window';

// The attribute that marks the parts of a bar the window is dragged by.
export const DRAG_REGION_ATTRIBUTE = 'data-tvq-drag-region';

// Spread on an element to make it part of the drag region.
export const dragRegion = { [DRAG_REGION_ATTRIBUTE]: '' };

function isControl(target: Element): boolean {
  return target.closest('button, a, input, select, textarea, [role="button"]') !== null;
}

export interface DragRegionOptions {
  // Runs instead of a drag on a double press (the main window maximizes or restores); without
  // it every press drags.
  onDoublePress?: () => void;
  // The host refused to start the drag.
  onDragFailed: (error: unknown) => void;
}

// The mouse-down handler of a bar holding drag regions.
export function dragRegionMouseDown({ onDoublePress, onDragFailed }: DragRegionOptions) {
  return (event: MouseEvent): void => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.closest(`[${DRAG_REGION_ATTRIBUTE}]`) || isControl(event.target)) return;
    if (onDoublePress && event.detail >= 2) {
      onDoublePress();
      return;
    }
    getCurrentWindow().startDragging().catch(onDragFailed);
  };
}
