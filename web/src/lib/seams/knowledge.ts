// Hand-over point for the knowledge base's pinned context, which the chat input sends with every
// message as a system message. Until the knowledge store registers its reader with
// `setPinnedContentSource`, nothing is pinned and the text is empty.

export type PinnedContentSource = () => string;

const notWired: PinnedContentSource = () => '';

let current: PinnedContentSource = notWired;

export function setPinnedContentSource(source: PinnedContentSource | null): void {
  current = source ?? notWired;
}

// The pinned documents' text, joined and held to the pinned-context limit; empty when none.
export function getPinnedContent(): string {
  return current();
}
