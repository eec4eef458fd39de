// Whether the window is connected to the portal, as the settings store tells it: the conversation
// sync runs only while it is. Set through the gate (syncGate), read by the sync.
let connected = false;

// Answers whether this change opened the gate.
export function markSyncConnected(isConnected: boolean): boolean {
  const opened = isConnected && !connected;
  connected = isConnected;
  return opened;
}

export function isSyncConnected(): boolean {
  return connected;
}
