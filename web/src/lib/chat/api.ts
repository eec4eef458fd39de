// The one-shot (non-streamed) chat call. `chatCompletion` speaks the OpenAI-style
// chat-completions protocol to the proxy and most providers and the Anthropic messages protocol to
// Anthropic, and always answers in the OpenAI shape.
import { getDefaultModelForProvider } from '../providers/catalogClient';
import {
  anthropicMessagesCompletion,
  openAiChatCompletion,
  type ChatCompletionResult,
  type ChatMessage,
  type ChatTool,
} from './completionAdapters';
import {
  ANTHROPIC_PROVIDER,
  OPENAI_DEFAULT_BASE_URL,
  PROXY_PROVIDER,
  detectProvider,
  getProviderBaseURL,
  isProxyUrl,
  ownBaseUrl,
  sameOrigin,
} from '../providers/providers';

// One chat turn, unstreamed. HTTP error statuses are answered in `status`; only the four texts
// below and a transport failure are thrown. A key goes only to its owner: a proxy key to the
// proxy, a provider key to that provider's own base address.
export async function chatCompletion(
  baseURL: string,
  apiKey: string,
  messages: readonly ChatMessage[],
  model: string,
  extraHeaders: Record<string, string> = {},
  tools?: readonly ChatTool[],
): Promise<ChatCompletionResult> {
  const proxyCall = isProxyUrl(baseURL);
  let provider: string;
  if (proxyCall) {
    provider = PROXY_PROVIDER;
  } else {
    const detected = await detectProvider(apiKey);
    if (detected === null) {
      throw new Error(
        'Unable to detect provider from API key — set provider manually in Settings → Providers.',
      );
    }
    provider = detected;
  }

  const chosenModel = model !== '' ? model : ((await getDefaultModelForProvider(provider)) ?? '');
  if (chosenModel === '') {
    throw new Error(
      `No default model in catalog for provider "${provider}" — pick a model manually.`,
    );
  }

  if (proxyCall || provider === PROXY_PROVIDER) {
    // A proxy key is sent to the proxy only: a base address elsewhere gives way to the
    // catalogue's proxy address.
    let address = proxyCall ? baseURL : ((await getProviderBaseURL(PROXY_PROVIDER)) ?? '');
    if (!isProxyUrl(address)) address = '';
    if (address === '') throw new Error('Tarvo proxy URL not in catalog and no baseURL provided.');
    return openAiChatCompletion(address, apiKey, messages, chosenModel, extraHeaders, tools);
  }

  const own = await ownBaseUrl(provider);
  let address = baseURL === '' || baseURL === OPENAI_DEFAULT_BASE_URL ? (own ?? baseURL) : baseURL;
  // A provider key is sent to that provider's own base address only: a base address elsewhere
  // gives way to it.
  if (address !== '' && !sameOrigin(address, own)) address = own ?? '';
  if (address === '') throw new Error(`No base URL in catalog for provider "${provider}".`);

  if (provider === ANTHROPIC_PROVIDER) {
    return anthropicMessagesCompletion(address, apiKey, messages, chosenModel, extraHeaders);
  }
  return openAiChatCompletion(address, apiKey, messages, chosenModel, extraHeaders, tools);
}
