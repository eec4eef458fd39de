// Window operations of the title bar, the error screen and the File menu, on the window the page
// runs in.
import type { WindowOp } from '../ui/barButtons';
import { dragRegionMouseDown } from '../ui/dragRegion';

// Never rejects: a failure is logged, and a close that failed still closes the page's window
// through the web view.
export async function runWindowOp(op: WindowOp): Promise<void> {
  try {
    const { getCurrentWindow } = await import('../shell/window');
    await getCurrentWindow()[op]();
  } catch (error) {
    console.error('Window operation failed:', op, error);
    if (op === 'close') window.close();
  }
}

// The mouse-down handler of a bar holding drag regions: a press drags the window, a double press
// maximizes or restores it.
export const onWindowBarMouseDown = dragRegionMouseDown({
  onDoublePress: () => void runWindowOp('toggleMaximize'),
  onDragFailed: (error) => console.error('Window operation failed:', 'startDragging', error),
});
