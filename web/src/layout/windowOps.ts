// Window operations of the title bar and the File menu, on the window the page runs in.

export type WindowOp = 'minimize' | 'toggleMaximize' | 'close';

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
