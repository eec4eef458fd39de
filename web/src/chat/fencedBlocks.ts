// The code blocks and tool cards of messages (fenced blocks), modules of their own: a conversation
// without one needs neither. They load once the chat page has shown and the window is idle, with
// the send path (an answer may bring one) and at once for a conversation that holds one; such a
// conversation shows once they are here (see useFencedBlocksReady), never with a block missing.
import { useEffect, useSyncExternalStore } from 'react';
import type { Message } from '../lib/chatTypes';
import { loadOnce } from '../lib/loadOnce';
import { deferredPart } from '../ui/deferred';

const codeBlock = deferredPart(() => import('./CodeBlock').then((m) => m.CodeBlock));
const toolCard = deferredPart(() => import('./ToolCard').then((m) => m.ToolCard));

export const CodeBlock = codeBlock.Part;
export const ToolCard = toolCard.Part;

let here = false;
const waiting = new Set<() => void>();

// Loads both once; a failed load is tried again by the next call.
export const loadFencedBlocks = loadOnce(async () => {
  await Promise.all([codeBlock.load(), toolCard.load()]);
  here = true;
  for (const wake of [...waiting]) wake();
});

function subscribe(wake: () => void): () => void {
  waiting.add(wake);
  return () => waiting.delete(wake);
}

const isHere = () => here;

// Whether the messages can show: none holds a fenced block, or the blocks are here. Messages that
// hold one load them (and, after a failure, try again with the next messages).
export function useFencedBlocksReady(messages: readonly Message[]): boolean {
  const ready = useSyncExternalStore(subscribe, isHere);
  const needed = !ready && messages.some((message) => message.content.includes('```'));
  useEffect(() => {
    if (!needed) return;
    loadFencedBlocks().catch((error: unknown) => console.error('[chat] the code blocks failed to load:', error));
  }, [needed, messages]);
  return !needed;
}
