// Imported first by a benchmark page: an error the page's own code does not catch (one thrown
// while the modules are evaluated, say) is handed to the runner as the page's result, rather than
// leaving it waiting for a page that never gets ready.
const page = window as unknown as { __BENCH__?: unknown };
const fail = (error: string) => {
  page.__BENCH__ ??= { ready: true, error };
};
window.addEventListener('error', (event) => {
  // The browser's note that resize observations were left for the next frame is no failure.
  if (event.message.startsWith('ResizeObserver loop')) return;
  fail(`${event.message} (${event.filename}:${event.lineno})`);
});
window.addEventListener('unhandledrejection', (event) => fail(String(event.reason)));
