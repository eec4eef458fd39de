// What the session tells the window: the session banner goes on or off, or this window signed
// out (the connection and the proxy key go with the tokens). The settings store listens.
export type SessionEvent = { kind: 'warning'; on: boolean } | { kind: 'signedOut' };

const sessionListeners = new Set<(event: SessionEvent) => void>();

// Answers the function that stops listening.
export function onSessionEvent(listener: (event: SessionEvent) => void): () => void {
  sessionListeners.add(listener);
  return () => sessionListeners.delete(listener);
}

export function reportSession(event: SessionEvent): void {
  for (const listener of [...sessionListeners]) {
    try {
      listener(event);
    } catch (error) {
      // The banner and the store are a courtesy; the tokens are what counts.
      console.warn(`[auth] session ${event.kind} listener failed:`, error);
    }
  }
}
