// One streamed answer: the four listeners of the host's stream events, the request, the 120 s
// wait, the paced reveal and what each event does to the answer. The answer's working copy
// collects the text and the proxy's figures whatever conversation is open; the store's message
// follows it only while its conversation is the open one.
//
// The host's events carry nothing that tells one stream from another, so the events are taken
// only for the request that is current: a stream's request id becomes current when its request
// is sent (never while an older stream is still running in the host, whose late events would
// otherwise land in this answer) and stops being current when its wait ends. Events of a stream
// that was stopped or timed out are then dropped.
import { translate } from '../../i18n/dictionary';
import type { Message } from '../../lib/chatTypes';
import { parseProxyHeaders, streamedAnswerFields } from '../../lib/chat/proxyHeaders';
import {
  abortChatStream,
  listenChatChunk,
  listenChatDone,
  listenChatError,
  listenChatHeaders,
  streamChatRequest,
  type ApiRequest,
  type UnlistenFn,
} from '../../shell/chatStream';
import { useChatStore } from '../../stores/chatStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { apiErrorText, decideStreamError } from './chatErrors';
import { startProxyKeyRecovery, startSessionRenewal } from './recovery';
import { PartialAnswerWriter } from './partialAnswer';
import { errorText, withoutKnownSecrets } from '../../lib/auth/authProtocol';
import { redactForLog } from './redact';
import { RevealQueue } from './reveal';

export const STREAM_TIMEOUT_MS = 120_000;

// The request id whose events are taken, and the end of the latest stream sent to the host.
let currentRequestId: string | null = null;
let lastHostStream: Promise<void> = Promise.resolve();

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function firstText(...values: unknown[]): string {
  for (const value of values) {
    if (typeof value === 'string' && value !== '') return value;
  }
  return '';
}

// The text of one completion chunk: the OpenAI-style delta, else an Anthropic-style delta or
// content block; nothing for anything else, or for a chunk that is not JSON.
export function chunkText(data: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(data);
  } catch {
    return '';
  }
  if (!isRecord(parsed)) return '';
  const choice = Array.isArray(parsed.choices) ? (parsed.choices[0] as unknown) : undefined;
  const choiceDelta = isRecord(choice) && isRecord(choice.delta) ? choice.delta : {};
  const delta = isRecord(parsed.delta) ? parsed.delta : {};
  const block = isRecord(parsed.content_block) ? parsed.content_block : {};
  return firstText(choiceDelta.content, delta.text, block.text);
}

export interface AnswerStreamOptions {
  request: ApiRequest;
  // The request's "X-Client-Request-Id".
  requestId: string;
  // The working copy of the answer; its placeholder is already stored.
  answer: Message;
  isProxyMode: boolean;
  // No user message of this conversation was in the store before this send.
  firstTurn: boolean;
  language: string;
  // Never written into an answer text or a console line.
  secrets: readonly string[];
}

export class AnswerStream {
  readonly answer: Message;
  private readonly options: AnswerStreamOptions;
  private readonly queue: RevealQueue;
  private readonly unlisteners: UnlistenFn[] = [];
  private receivedText = false;
  // Stopped, timed out, failed or refused: what the answer holds is not the model's whole answer.
  private troubled = false;
  private ended = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private endWait: () => void = () => {};
  private readonly waitEnded: Promise<void>;
  private readonly partial: PartialAnswerWriter;

  constructor(options: AnswerStreamOptions) {
    this.options = options;
    this.answer = options.answer;
    this.partial = new PartialAnswerWriter(this.answer, this.text('chatErrors.streamConnectionLost'));
    this.queue = new RevealQueue((text) => this.addContent(text));
    this.waitEnded = new Promise((resolve) => {
      this.endWait = resolve;
    });
  }

  // Registers the listeners, sends the request, waits for its end and reveals what is left.
  // Resolves once the last partial write has landed: the caller then stores the finished answer.
  async run(): Promise<void> {
    const stopFollowing = this.followReloads();
    this.partial.changed();
    try {
      if (!this.ended && (await this.listenAll())) await this.send();
      await this.waitEnded;
      await this.queue.drained();
    } finally {
      for (const unlisten of this.unlisteners) unlisten();
      this.unlisteners.length = 0;
      stopFollowing();
      await this.partial.stop();
    }
  }

  // The stop button: "[Stopped]" when nothing has arrived, the host asked to stop, and the wait
  // ends now rather than whenever the host next hears from the server.
  // The model's whole answer arrived, and the answer holds it and nothing else.
  get answered(): boolean {
    return this.receivedText && !this.troubled;
  }

  stop(): void {
    if (this.ended) return;
    this.troubled = true;
    if (this.nothingArrived()) this.setContent(this.text('chat.stopped'));
    this.abortHost();
    this.end();
  }

  // --- the wait -------------------------------------------------------------------------------

  private async listenAll(): Promise<boolean> {
    const registrations: [string, () => Promise<UnlistenFn>][] = [
      ['chunk', () => listenChatChunk((data) => this.onChunk(data))],
      ['headers', () => listenChatHeaders((headers) => this.onHeaders(headers))],
      ['error', () => listenChatError((payload) => this.onError(payload))],
      ['done', () => listenChatDone(() => this.onDone())],
    ];
    for (const [index, [name, register]] of registrations.entries()) {
      if (this.ended) return false;
      if (index === registrations.length - 1) {
        this.timer = setTimeout(() => this.onTimeout(), STREAM_TIMEOUT_MS);
      }
      try {
        this.unlisteners.push(await register());
      } catch (error) {
        console.error(`[InputBar] Failed to register ${name} listener:`, error);
        this.troubled = true;
        this.setContent(this.apiError(errorText(error)));
        this.end();
        return false;
      }
    }
    return true;
  }

  private async send(): Promise<void> {
    // An older stream still running in the host (one that timed out or was stopped) ends first,
    // so none of its events can be taken for this one.
    await Promise.race([lastHostStream, this.waitEnded]);
    if (this.ended) return;
    currentRequestId = this.options.requestId;
    const command = streamChatRequest(this.options.request);
    lastHostStream = command.then(
      () => undefined,
      () => undefined,
    );
    command.then(
      // The host answers after its last event: the done event has normally ended the wait.
      () => this.end(),
      (rejection: unknown) => {
        if (this.ended) return;
        this.troubled = true;
        this.appendText(this.apiError(errorText(rejection)));
        this.end();
      },
    );
  }

  private end(): void {
    if (this.ended) return;
    this.ended = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (currentRequestId === this.options.requestId) currentRequestId = null;
    this.endWait();
  }

  private accepts(): boolean {
    return !this.ended && currentRequestId === this.options.requestId;
  }

  private onTimeout(): void {
    if (this.ended) return;
    this.troubled = true;
    if (this.nothingArrived()) this.setContent(this.text('chatErrors.streamTimeout'));
    this.abortHost();
    this.end();
  }

  private abortHost(): void {
    abortChatStream().catch((error: unknown) => console.warn('[InputBar] abort failed:', error));
  }

  // --- the events -----------------------------------------------------------------------------

  private onChunk(data: string): void {
    if (!this.accepts()) return;
    const text = chunkText(data);
    if (text === '') return;
    this.receivedText = true;
    this.queue.push(text);
  }

  private onHeaders(headers: Record<string, string>): void {
    if (!this.accepts() || !this.options.isProxyMode) return;
    const parsed = parseProxyHeaders(headers);
    const fields = streamedAnswerFields(parsed, this.options.firstTurn);
    Object.assign(this.answer, fields);
    const chat = useChatStore.getState();
    // The running total and the balance are the account's, whatever conversation is open.
    if (parsed.tokensSaved > 0) chat.addTokensSaved(parsed.tokensSaved);
    if (parsed.balanceAfter !== null) {
      useSettingsStore.getState().setCreditBalance(parsed.balanceAfter);
    }
    if (!this.isOpen()) return;
    if (parsed.memoryUsage > 0) {
      chat.addMemoryPoint({
        turn: chat.messages.filter((m) => m.convId === this.answer.convId).length,
        memory: parsed.memoryUsage,
        ...(parsed.compressionRatio > 0 ? { compressionRatio: parsed.compressionRatio } : {}),
      });
    }
    if (Object.keys(fields).length > 0) chat.updateMessage(this.answer.id, fields);
  }

  private onError(payload: string): void {
    if (!this.accepts()) return;
    this.troubled = true;
    // Text received but not yet shown is part of the answer: it is shown at once, not dropped.
    const unshown = this.queue.takeAll();
    if (unshown !== '') this.addContent(unshown);
    console.error(
      '[InputBar] chat-stream-error payload:',
      redactForLog(payload, this.options.secrets),
    );
    const isProxyMode = this.options.isProxyMode;
    const outcome = decideStreamError(payload, { isProxyMode, language: this.options.language });
    switch (outcome.effect) {
      case 'connectionLost':
        // A cut stream keeps what it delivered; the notice follows it.
        this.appendText(this.text('chatErrors.streamConnectionLost'));
        return;
      case 'insufficientBalance':
        this.answer.tokensSaved = 0;
        this.answer.recallCount = 0;
        this.setContent(this.text('chat.insufficientBalance'));
        if (this.isOpen()) {
          useChatStore.getState().updateMessage(this.answer.id, { tokensSaved: 0, recallCount: 0 });
          useSettingsStore.getState().setShowBuyCreditsModal(true, 'lowBalance');
        }
        return;
      case 'rateLimited':
        this.setContent(this.text('rateLimit.body').replace('{seconds}', String(outcome.seconds)));
        if (this.isOpen()) {
          useSettingsStore.getState().setRateLimitInfo({ retryAfterSec: outcome.seconds });
        }
        return;
      case 'invalidProxyKey': {
        this.setContent(this.text('chat.refreshingTarvoKey'));
        const { id, convId } = this.answer;
        // The stored answer keeps the refreshing text; the screen shows how the recovery ended.
        startProxyKeyRecovery((result) => {
          const chat = useChatStore.getState();
          if (chat.activeConversationId === convId) {
            chat.updateMessage(id, { content: this.text(result) });
          }
        }, '[InputBar] TARVO auto-recovery failed:');
        return;
      }
      case 'sessionExpired':
        this.setContent(this.text('chat.sessionExpired'));
        startSessionRenewal('[InputBar] silent renew failed after 401:');
        return;
      case 'append':
        this.appendText(outcome.text);
        return;
    }
  }

  private onDone(): void {
    if (!this.accepts()) return;
    this.end();
  }

  // --- the answer -----------------------------------------------------------------------------

  private isOpen(): boolean {
    return useChatStore.getState().activeConversationId === this.answer.convId;
  }

  private nothingArrived(): boolean {
    return !this.receivedText && this.answer.content.trim() === '' && this.queue.queued === 0;
  }

  // A tick of the reveal: the text is appended to the working copy and to the store's message,
  // which hands its readers only what was added.
  private addContent(text: string): void {
    this.answer.content += text;
    this.partial.changed();
    if (this.isOpen()) useChatStore.getState().updateMessageContent(this.answer.id, text);
  }

  // The whole text goes to the store's message, so a conversation opened again while its
  // answer streams (and read back with the stored placeholder) shows all of it.
  private setContent(content: string): void {
    this.answer.content = content;
    this.partial.changed();
    if (this.isOpen()) useChatStore.getState().updateMessage(this.answer.id, { content });
  }

  // While the answer streams its row holds the text with the lost-connection notice (what it must
  // say should the program end now). When the open conversation's messages are read back from the
  // database meanwhile, the answer shows the working copy instead. The read may have been issued
  // before the latest write landed, so what it brings back can be any earlier row; nothing but this
  // stream writes the answer's row, so a copy of another length is always such a read.
  private followReloads(): () => void {
    const { id, convId } = this.answer;
    return useChatStore.subscribe((state, previous) => {
      if (state.messages === previous.messages || state.activeConversationId !== convId) return;
      let shown: Message | undefined;
      for (let i = state.messages.length - 1; i >= 0 && !shown; --i) {
        if (state.messages[i]?.id === id) shown = state.messages[i];
      }
      if (!shown) return;
      // The cheap comparisons first: the store's copy of a streaming answer is built apart from
      // the working copy, and comparing the two whole would copy both.
      const readBack =
        shown.content.length !== this.answer.content.length ||
        (this.partial.isStoredText(shown.content) && shown.content !== this.answer.content);
      if (readBack) state.updateMessage(id, { content: this.answer.content });
    });
  }

  private appendText(text: string): void {
    const safe = withoutKnownSecrets(text, this.options.secrets);
    const shown = this.answer.content;
    this.setContent(shown.trim() === '' ? safe : `${shown}\n\n${safe}`);
  }

  private apiError(detail: string): string {
    return withoutKnownSecrets(apiErrorText(detail, this.options.language), this.options.secrets);
  }

  private text(key: string): string {
    return translate(this.options.language, key);
  }
}
