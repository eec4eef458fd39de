// The whole road of one message, from the user's Enter to the stored answer: the conversation
// and the user message, the prompt, the route and key, the streamed (or, outside the desktop
// shell, unstreamed) answer, and the stored result with its automatic title. One sender belongs
// to one chat input and runs one send at a time. Every failure ends as an assistant message;
// nothing is thrown to the page.
import { translate } from '../../i18n/dictionary';
import { buildTarvoProxyHeaders } from '../../lib/providers/providers';
import type { Message } from '../../lib/chatTypes';
import { saveMessage } from '../../lib/sync/conversationHistory';
import { getBillingSettings } from '../../lib/billing/billingSettings';
import { abortChatStream, type ApiRequest } from '../../shell/chatStream';
import { isShell } from '../../shell/core';
import { stripQuarnTags, useChatStore } from '../../stores/chatStore';
import { useKnowledgeStore } from '../../stores/knowledgeStore';
import { useModelStore } from '../../stores/modelStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { dropSaveIntent, noteSaveIntent, saveAnswerToPath } from '../attachments/savedAnswers';
import { AnswerStream } from './answerStream';
import { maybeAutoTitle } from './autoTitle';
import { addAssistantMessage, inBackground, oneShotAnswer } from './oneShot';
import {
  buildPrompt,
  isPlaceholderTitle,
  titleCandidate,
  userMessageContent,
  type Attachment,
} from './prompt';
import { errorText } from '../../lib/auth/authProtocol';
import { secretsOf } from './redact';
import { chatRequestHeaders } from './requestHeaders';
import { chooseRoute, type SendRoute } from './route';

export interface SendInput {
  text: string;
  attachments?: readonly Attachment[];
  // Called once the user message is stored: the input empties and drops its attachments.
  onAccepted?: () => void;
  // Called when the send is refused because the buy-credits dialog is open.
  onRefusedWhileBuying?: () => void;
}

export interface ChatSender {
  // Resolves when the send has ended (at once when it was not started).
  sendMessage(input: SendInput): Promise<void>;
  stopGeneration(): void;
  isSending(): boolean;
}

// How the answer is obtained: streamed through the host's events when the page runs in the
// desktop shell, which has the command and event channel; once, unstreamed, when it does not.
export type AnswerPath = 'stream' | 'one-shot';

export function answerPath(hasEventChannel: boolean): AnswerPath {
  return hasEventChannel ? 'stream' : 'one-shot';
}

const now = () => new Date().toISOString();

function readPinnedContent(): string {
  try {
    return useKnowledgeStore.getState().getPinnedContent();
  } catch (error) {
    console.warn('[InputBar] pinned knowledge unavailable:', errorText(error));
    return '';
  }
}

// How long a send waits for the billing settings when they are not at hand: a portal that does
// not answer must not hold up the answer, which goes without them.
export const CUSTOMER_TYPE_WAIT_MS = 1_500;

// The customer type, or null when the billing settings cannot be read in time.
async function readCustomerType(): Promise<'api' | 'credit' | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), CUSTOMER_TYPE_WAIT_MS);
  });
  try {
    const settings = await Promise.race([getBillingSettings(), late]);
    return settings === null ? null : settings.customerType;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

function modelIsUsable(modelId: string): boolean {
  return useModelStore
    .getState()
    .getDisplayableModels()
    .some((m) => m.id === modelId && m.disabledReason === undefined);
}

async function authHeaders(route: SendRoute): Promise<Record<string, string>> {
  return route.isProxyMode
    ? buildTarvoProxyHeaders(route.key)
    : { Authorization: `Bearer ${route.key}` };
}

async function storeAnswer(answer: Message): Promise<void> {
  try {
    await saveMessage({ ...answer, content: stripQuarnTags(answer.content) });
  } catch (error) {
    console.warn('[InputBar] saveMessage failed:', errorText(error));
  }
}

export function createChatSender(): ChatSender {
  let sending = false;
  let stream: AnswerStream | null = null;
  let stopRequested = false;

  async function run(text: string, input: SendInput): Promise<void> {
    const chat = useChatStore.getState();
    const language = useSettingsStore.getState().language;
    const { selectedModelId: modelId, budgetLevel, messages: storeMessages } = chat;
    const t = (key: string) => translate(language, key);

    let convId = chat.activeConversationId;
    if (convId === null) {
      convId = crypto.randomUUID();
      const at = now();
      const title = titleCandidate(text);
      chat.addConversation({ id: convId, title, createdAt: at, updatedAt: at });
      chat.setActiveConversation(convId, { skipLoad: true });
    }
    const history = storeMessages.filter((m) => m.convId === convId);
    const firstTurn = !history.some((m) => m.role === 'user');
    const open = chat.conversations.find((c) => c.id === convId);
    if (open && firstTurn && isPlaceholderTitle(open.title)) {
      chat.setAutoTitle(convId, titleCandidate(text));
    }

    const content = userMessageContent(text, input.attachments ?? [], language);
    chat.addMessage({
      id: crypto.randomUUID(),
      convId,
      role: 'user',
      content,
      tokensSaved: 0,
      recallCount: 0,
      ts: now(),
    });
    input.onAccepted?.();

    const pinned = readPinnedContent();
    const prompt = buildPrompt(language, pinned, history, content);

    if (!modelIsUsable(modelId)) {
      addAssistantMessage(convId, t('chat.modelInactiveError'));
      return;
    }
    const model = useModelStore.getState().models.find((m) => m.id === modelId);
    const modelProvider = model?.providerKey;
    const choice = await chooseRoute(useSettingsStore.getState(), modelProvider);
    if ('missing' in choice) {
      addAssistantMessage(convId, t(choice.missing));
      return;
    }
    const { route } = choice;

    useChatStore.getState().setLoading(true);
    const requestId = crypto.randomUUID();
    const headers = chatRequestHeaders(await authHeaders(route), {
      budgetLevel,
      clientRequestId: requestId,
      conversationId: convId,
      preserveSystem: pinned !== '',
      customerType: await readCustomerType(),
    });
    const secrets = secretsOf(route.key, headers.all);

    if (answerPath(isShell()) === 'one-shot') {
      await oneShotAnswer({
        convId,
        route,
        prompt,
        modelId,
        extraHeaders: headers.extra,
        firstTurn,
        language,
        secrets,
      });
      return;
    }

    const answer: Message = {
      id: crypto.randomUUID(),
      convId,
      role: 'assistant',
      content: '',
      modelUsed: modelId,
      tokensSaved: 0,
      recallCount: 0,
      ts: now(),
    };
    useChatStore.getState().addMessage({ ...answer });
    const request: ApiRequest = {
      url: `${route.base.replace(/\/+$/, '')}/v1/chat/completions`,
      method: 'POST',
      headers: headers.all,
      body: JSON.stringify({ model: modelId, messages: prompt, stream: true }),
    };
    const current = new AnswerStream({
      request,
      requestId,
      answer,
      isProxyMode: route.isProxyMode,
      firstTurn,
      language,
      secrets,
    });
    stream = current;
    if (stopRequested) current.stop();
    try {
      await current.run();
    } catch (error) {
      // Not expected: the stream reports its own failures in the answer.
      console.error('[InputBar] stream failed:', errorText(error));
    }
    // Only a whole answer is saved: not a stopped, cut or failed one, nor its error text.
    const received = answer.content;
    if (current.answered) inBackground('saveAnswerToPath', () => saveAnswerToPath(received));
    stream = null;
    await storeAnswer(answer);
    inBackground('maybeAutoTitle', () => maybeAutoTitle(answer.convId));
  }

  return {
    isSending: () => sending,

    async sendMessage(input) {
      const text = input.text.trim();
      if (text === '' || useChatStore.getState().isLoading || sending) return;
      noteSaveIntent(text);
      if (useSettingsStore.getState().showBuyCreditsModal) {
        dropSaveIntent();
        input.onRefusedWhileBuying?.();
        return;
      }
      sending = true;
      stopRequested = false;
      try {
        await run(text, input);
      } catch (error) {
        console.error('[InputBar] send failed:', errorText(error));
      } finally {
        // A send that ended without a saved answer leaves no intent for a later one.
        dropSaveIntent();
        stream = null;
        useChatStore.getState().setLoading(false);
        sending = false;
      }
    },

    stopGeneration() {
      if (stream) {
        stream.stop();
        return;
      }
      // Before the answer's stream exists the stop is remembered, so that no request goes out.
      if (sending) stopRequested = true;
      abortChatStream().catch((error: unknown) =>
        console.warn('[InputBar] abort failed:', errorText(error)),
      );
    },
  };
}
