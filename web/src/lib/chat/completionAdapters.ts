// The two wire protocols of a one-shot chat turn: the OpenAI-style chat completions that the proxy
// and most providers speak, and the Anthropic messages protocol, answered in the OpenAI shape.
import { getModel } from '../providers/catalogClient';
import { buildTarvoProxyHeaders, isProxyUrl } from '../providers/providers';
import { httpRequest, mergeHeaders, parseJsonOrError } from '../transport';

const ANTHROPIC_VERSION = '2023-06-01';
const DEFAULT_MAX_TOKENS = 4096;

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
}

export interface ChatChoice {
  index?: number;
  message?: { role?: string; content?: string | null; [key: string]: unknown };
  finish_reason?: string | null;
}

export interface ChatUsage {
  prompt_tokens: number;
  completion_tokens: number;
  total_tokens: number;
}

// The answer in the OpenAI chat-completions shape, or an object whose `error` holds a message.
export interface ChatCompletionData {
  id?: string;
  choices?: ChatChoice[];
  usage?: ChatUsage;
  error?: { message?: string; [key: string]: unknown };
  [key: string]: unknown;
}

export interface ChatCompletionResult {
  data: ChatCompletionData;
  headers: Record<string, string>;
  status: number;
}

// A tool definition in the OpenAI-style form.
export type ChatTool = Record<string, unknown>;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const withoutTrailingSlash = (address: string) => address.replace(/\/+$/, '');

// A JSON value that is not an object carries neither choices nor an error: the callers treat it
// as an unexpected shape.
function asData(value: unknown): ChatCompletionData {
  return isObject(value) ? (value as ChatCompletionData) : {};
}

export async function openAiChatCompletion(
  address: string,
  apiKey: string,
  messages: readonly ChatMessage[],
  model: string,
  extraHeaders: Record<string, string>,
  tools: readonly ChatTool[] | undefined,
): Promise<ChatCompletionResult> {
  const auth = isProxyUrl(address)
    ? await buildTarvoProxyHeaders(apiKey)
    : { Authorization: `Bearer ${apiKey}` };
  const body: Record<string, unknown> = { model, messages };
  if (tools && tools.length > 0) {
    body.tools = tools;
    body.tool_choice = 'auto';
  }
  const result = await httpRequest(`${withoutTrailingSlash(address)}/v1/chat/completions`, {
    method: 'POST',
    headers: mergeHeaders({ 'Content-Type': 'application/json' }, auth, extraHeaders),
    body: JSON.stringify(body),
  });
  return {
    data: asData(parseJsonOrError(result.body, result.status)),
    headers: result.headers,
    status: result.status,
  };
}

// The request body of the Anthropic messages protocol for an OpenAI-style conversation: the
// system messages joined into `system`, the others in their order.
export function toAnthropicRequest(
  messages: readonly ChatMessage[],
  model: string,
  maxTokens: number,
): Record<string, unknown> {
  const system = messages.filter((m) => m.role === 'system').map((m) => m.content);
  return {
    model,
    max_tokens: maxTokens,
    messages: messages.filter((m) => m.role !== 'system'),
    ...(system.length > 0 ? { system: system.join('\n\n') } : {}),
  };
}

// An Anthropic messages answer (or the error object of `parseJsonOrError`) in the OpenAI shape.
// The answer text is the text of the answer's text blocks in their order: an answer may come in
// more than one block, and a block of another kind carries no text.
export function fromAnthropicResponse(value: unknown): ChatCompletionData {
  const m = isObject(value) ? value : {};
  const usage = isObject(m.usage) ? m.usage : {};
  const count = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? n : 0);
  const promptTokens = count(usage.input_tokens);
  const completionTokens = count(usage.output_tokens);
  const mapped: ChatCompletionData = {
    id: typeof m.id === 'string' ? m.id : '',
    choices: [],
    usage: {
      prompt_tokens: promptTokens,
      completion_tokens: completionTokens,
      total_tokens: promptTokens + completionTokens,
    },
  };
  if (m.error !== undefined && m.error !== null) {
    mapped.error = isObject(m.error) ? m.error : { message: String(m.error) };
    return mapped;
  }
  const blocks = Array.isArray(m.content) ? m.content.filter(isObject) : [];
  const texts = blocks
    .filter((b) => (b.type === undefined || b.type === 'text') && typeof b.text === 'string')
    .map((b) => b.text as string);
  mapped.choices = [
    {
      message: { role: 'assistant', content: texts.join('') },
      finish_reason: typeof m.stop_reason === 'string' ? m.stop_reason : 'stop',
    },
  ];
  return mapped;
}

export async function anthropicMessagesCompletion(
  address: string,
  apiKey: string,
  messages: readonly ChatMessage[],
  model: string,
  extraHeaders: Record<string, string>,
): Promise<ChatCompletionResult> {
  let maxTokens = DEFAULT_MAX_TOKENS;
  try {
    const entry = await getModel(model);
    if (entry && typeof entry.max_output_tokens === 'number' && entry.max_output_tokens > 0) {
      maxTokens = entry.max_output_tokens;
    }
  } catch {
    // A failed look-up counts as not found.
  }
  const result = await httpRequest(`${withoutTrailingSlash(address)}/v1/messages`, {
    method: 'POST',
    headers: mergeHeaders(
      {
        'Content-Type': 'application/json',
        'x-api-key': apiKey,
        'anthropic-version': ANTHROPIC_VERSION,
      },
      extraHeaders,
    ),
    body: JSON.stringify(toAnthropicRequest(messages, model, maxTokens)),
  });
  return {
    data: fromAnthropicResponse(parseJsonOrError(result.body, result.status)),
    headers: result.headers,
    status: result.status,
  };
}
