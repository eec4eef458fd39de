// Hand-over point for the conversation sync's pull of one conversation's messages from the portal.
// The chat store calls `pullMessages` when a conversation is opened and reloads that
// conversation's messages when it answers true. Until the sync registers its pull with
// `setMessagePull`, nothing is pulled and the answer is false.

export type MessagePull = (conversationId: string) => Promise<boolean>;

const notWired: MessagePull = async () => false;

let current: MessagePull = notWired;

export function setMessagePull(pull: MessagePull | null): void {
  current = pull ?? notWired;
}

// True when the portal had messages of the conversation that are now stored locally.
export function pullMessages(conversationId: string): Promise<boolean> {
  return current(conversationId);
}
