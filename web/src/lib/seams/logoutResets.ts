// Hand-over point for the window stores that sign-out empties besides the chat store: the lab
// store and the knowledge store. Until a store is wired in, its reset does nothing; each registers
// its `resetForLogout` with `setLogoutResets`.

export interface LogoutResets {
  resetLabStore(): void;
  resetKnowledgeStore(): void;
}

const notWired: LogoutResets = {
  resetLabStore: () => {},
  resetKnowledgeStore: () => {},
};

let current: LogoutResets = notWired;

// Each store registers only its own reset; the others stay as they are. Null resets all.
export function setLogoutResets(resets: Partial<LogoutResets> | null): void {
  current = resets ? { ...current, ...resets } : notWired;
}

export function logoutResets(): LogoutResets {
  return current;
}
