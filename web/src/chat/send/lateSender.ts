// The chat input's sender, with the send path's module loaded on demand. A send issued before the
// module arrived waits for it and then goes as any other: the message is taken (and the input
// emptied) only once the send path runs it. While it waits, a second send is ignored, as during a
// send. A module that did not arrive is reported to the caller and the input keeps its text; the
// next send loads it again.
import { useSettingsStore } from '../../stores/settingsStore';
import type { ChatSender, SendInput } from './chatSender';

export interface LateSendInput extends SendInput {
  // Called when the send path's module could not be loaded; the message was not taken.
  onUnavailable?: (error: unknown) => void;
}

export interface LateChatSender extends ChatSender {
  sendMessage(input: LateSendInput): Promise<void>;
}

export function createLateSender(
  load: () => Promise<{ createChatSender: () => ChatSender }>,
): LateChatSender {
  let sender: ChatSender | null = null;
  let waiting = false;

  return {
    isSending: () => waiting || (sender?.isSending() ?? false),

    async sendMessage(input) {
      if (sender === null) {
        if (waiting || input.text.trim() === '') return;
        // Refused at once, as the send path refuses it: no module is needed to say so.
        if (useSettingsStore.getState().showBuyCreditsModal) {
          input.onRefusedWhileBuying?.();
          return;
        }
        waiting = true;
        try {
          sender = (await load()).createChatSender();
        } catch (error) {
          console.error('[InputBar] the send path did not load:', error);
          input.onUnavailable?.(error);
          return;
        } finally {
          waiting = false;
        }
      }
      await sender.sendMessage(input);
    },

    // Nothing can be under way before the send path is here.
    stopGeneration() {
      sender?.stopGeneration();
    },
  };
}
