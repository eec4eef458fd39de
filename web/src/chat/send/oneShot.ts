// The unstreamed answer, taken when the host's event channel cannot be set up (the page runs
// outside the desktop shell): the same request once through `chatCompletion`, its answer or its
// failure added as an assistant message, which is stored like every answer.
import { translate } from '../../i18n/dictionary';
import { chatCompletion } from '../../lib/chat/api';
import type { ChatMessage } from '../../lib/chat/completionAdapters';
import type { Message } from '../../lib/chatTypes';
import { oneShotAnswerFields, parseProxyHeaders } from '../../lib/chat/proxyHeaders';
import { useChatStore } from '../../stores/chatStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { saveAnswerToPath } from '../attachments/savedAnswers';
import { maybeAutoTitle } from './autoTitle';
import { apiErrorText, isInvalidProxyKey, mapChatError, parseRetryAfter } from './chatErrors';
import { startProxyKeyRecovery, startSessionRenewal } from './recovery';
import { errorText, withoutKnownSecrets } from '../../lib/auth/authProtocol';
import type { SendRoute } from './route';

export interface OneShotTurn {
  convId: string;
  route: SendRoute;
  prompt: ChatMessage[];
  modelId: string;
  // The request headers from "X-Tarvo-Budget" on.
  extraHeaders: Record<string, string>;
  firstTurn: boolean;
  language: string;
  secrets: readonly string[];
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function addAssistantMessage(
  convId: string,
  content: string,
  fields: Partial<Message> = {},
): void {
  useChatStore.getState().addMessage({
    id: crypto.randomUUID(),
    convId,
    role: 'assistant',
    content,
    ts: new Date().toISOString(),
    tokensSaved: 0,
    recallCount: 0,
    ...fields,
  });
}

// Starts work that must not hold up the send; a failure is only logged.
export function inBackground(what: string, work: () => Promise<unknown>): void {
  void (async () => work())().catch((error: unknown) =>
    console.warn(`[InputBar] ${what} failed:`, errorText(error)),
  );
}

export async function oneShotAnswer(turn: OneShotTurn): Promise<void> {
  const t = (key: string) => translate(turn.language, key);
  const say = (content: string, fields?: Partial<Message>) =>
    addAssistantMessage(turn.convId, withoutKnownSecrets(content, turn.secrets), fields);
  const { isProxyMode } = turn.route;
  try {
    const result = await chatCompletion(
      turn.route.base,
      turn.route.key,
      turn.prompt,
      turn.modelId,
      turn.extraHeaders,
    );
    const settings = useSettingsStore.getState();
    if (result.status === 402) {
      say(t('chat.insufficientBalance'));
      settings.setShowBuyCreditsModal(true, 'lowBalance');
      return;
    }
    if (result.status === 429) {
      const seconds = parseRetryAfter(result.headers);
      say(t('rateLimit.body').replace('{seconds}', String(seconds)));
      settings.setRateLimitInfo({ retryAfterSec: seconds });
      return;
    }
    // As in the stream: a 401 is the proxy's verdict on the key or the session in proxy mode
    // only; a provider's 401 is shown as its error below.
    if (result.status === 401 && isProxyMode) {
      if (isInvalidProxyKey(JSON.stringify(result.data))) {
        say(t('chat.refreshingTarvoKey'));
        startProxyKeyRecovery(
          (outcome) => say(t(outcome)),
          '[InputBar] batch TARVO auto-recovery failed:',
          false,
        );
      } else {
        say(t('chat.sessionExpired'));
        startSessionRenewal('[InputBar] batch-mode silent renew failed after 401:');
      }
      return;
    }

    const parsed = isProxyMode ? parseProxyHeaders(result.headers) : null;
    if (parsed) {
      const chat = useChatStore.getState();
      chat.addTokensSaved(parsed.tokensSaved);
      if (parsed.memoryUsage > 0) {
        chat.addMemoryPoint({
          turn: chat.messages.filter((m) => m.convId === turn.convId).length,
          memory: parsed.memoryUsage,
        });
      }
      if (parsed.balanceAfter !== null) settings.setCreditBalance(parsed.balanceAfter);
    }

    const { choices, error } = result.data;
    if (Array.isArray(choices) && choices.length > 0) {
      const content = choices[0]?.message?.content;
      const text = typeof content === 'string' ? content : '';
      addAssistantMessage(
        turn.convId,
        text,
        oneShotAnswerFields(parsed, result.data, turn.firstTurn),
      );
      inBackground('saveAnswerToPath', () => saveAnswerToPath(text));
      inBackground('maybeAutoTitle', () => maybeAutoTitle(turn.convId));
      return;
    }
    if (isRecord(error)) {
      const message = typeof error.message === 'string' ? error.message : 'unexpected response';
      say(mapChatError(message, { isProxyMode, language: turn.language }));
      return;
    }
    say(apiErrorText('Unexpected response shape', turn.language));
  } catch (failure) {
    say(apiErrorText(errorText(failure), turn.language));
  }
}
