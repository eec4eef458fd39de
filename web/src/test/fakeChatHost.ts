// Test-only: a scripted host behind the page's real command channel (window.webkit's message
// handler), as far as the chat needs it: event listening, `stream_chat_request` and
// `abort_chat_stream` with the four stream events, the credential store on a map, and
// `http_request` through a route, and any other command a test scripts in `answers` (a thrown text
// rejects). Events reach the page the way the host sends them, through
// window.__TVQ_CHANNEL__, so the interface's own shell code runs unchanged.
//
// `install` before the code under test runs; `reset` between tests (it ends every stream still
// open, as closing the window would).
import type { HttpResult } from '../shell/http';

export interface HostRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

// One call of `stream_chat_request`, for the test to play the host's part.
export class StreamCall {
  settled = false;
  private answer: (value: null) => void = () => {};
  private refuse: (text: string) => void = () => {};
  readonly command: Promise<null>;

  constructor(readonly req: HostRequest) {
    this.command = new Promise<null>((resolve, reject) => {
      this.answer = resolve;
      this.refuse = reject;
    });
  }

  headers(headers: Record<string, string>): this {
    emitHostEvent('chat-stream-headers', headers);
    return this;
  }

  // One OpenAI-style completion chunk carrying `text`.
  chunk(text: string): this {
    return this.data(JSON.stringify({ choices: [{ delta: { content: text } }] }));
  }

  // The text after "data: " of one body line, as it came.
  data(line: string): this {
    emitHostEvent('chat-stream-chunk', line);
    return this;
  }

  // An error event whose content is `content` as compact JSON (or the text itself).
  error(content: Record<string, unknown> | string): this {
    const text = typeof content === 'string' ? content : JSON.stringify(content);
    emitHostEvent('chat-stream-error', text);
    return this;
  }

  // "chat-stream-done", then the command's answer, as the host ends every stream it sent.
  finish(): void {
    if (this.settled) return;
    emitHostEvent('chat-stream-done', '');
    this.settled = true;
    this.answer(null);
  }

  // The host refused or could not send the request: no event at all.
  reject(text: string): void {
    if (this.settled) return;
    this.settled = true;
    this.refuse(text);
  }
}

export function emitHostEvent(name: string, payload: unknown): void {
  const page = window as unknown as { __TVQ_CHANNEL__?: { event(n: string, p: unknown): void } };
  page.__TVQ_CHANNEL__?.event(name, payload);
}

type HttpRoute = (req: HostRequest) => HttpResult | Promise<HttpResult>;

const notFound: HttpRoute = () => ({ status: 404, body: '', headers: {} });

export const chatHost = {
  commands: [] as { cmd: string; args: Record<string, unknown> }[],
  credentials: new Map<string, string>(),
  streams: [] as StreamCall[],
  httpRequests: [] as HostRequest[],
  http: notFound,
  answers: new Map<string, (args: Record<string, unknown>) => unknown>(),
  // Event names whose `listen` the host refuses.
  refuseListen: new Set<string>(),
  // Plays the host's part for each new stream; by default the stream stays open.
  onStream: (_call: StreamCall): void => {},
  // By default an abort ends every open stream at once, as the host does.
  onAbort: (): void => {
    for (const call of chatHost.streams) call.finish();
  },

  reset(): void {
    for (const call of chatHost.streams) call.finish();
    chatHost.commands.length = 0;
    chatHost.credentials.clear();
    chatHost.streams.length = 0;
    chatHost.httpRequests.length = 0;
    chatHost.http = notFound;
    chatHost.answers.clear();
    chatHost.refuseListen.clear();
    chatHost.onStream = () => {};
    chatHost.onAbort = () => {
      for (const call of chatHost.streams) call.finish();
    };
  },

  count(cmd: string): number {
    return chatHost.commands.filter((c) => c.cmd === cmd).length;
  },

  lastStream(): StreamCall {
    const call = chatHost.streams.at(-1);
    if (!call) throw new Error('no stream was requested');
    return call;
  },
};

let nextEventId = 1;

async function answer(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  switch (cmd) {
    case 'plugin:event|listen': {
      const event = String(args.event);
      if (chatHost.refuseListen.has(event)) throw new Error(`cannot listen to ${event}`);
      return nextEventId++;
    }
    case 'plugin:event|unlisten':
      return null;
    case 'stream_chat_request': {
      const call = new StreamCall(args.req as HostRequest);
      chatHost.streams.push(call);
      chatHost.onStream(call);
      return call.command;
    }
    case 'abort_chat_stream':
      chatHost.onAbort();
      return null;
    case 'get_credential':
      return chatHost.credentials.get(String(args.key)) ?? null;
    case 'store_credential':
      chatHost.credentials.set(String(args.key), String(args.value));
      return null;
    case 'delete_credential':
      chatHost.credentials.delete(String(args.key));
      return null;
    case 'http_request': {
      const req = args.req as HostRequest;
      chatHost.httpRequests.push(req);
      return chatHost.http(req);
    }
    default: {
      const scripted = chatHost.answers.get(cmd);
      if (!scripted) throw new Error(`Command ${cmd} not found`);
      try {
        return await scripted(args);
      } catch (text) {
        throw new Error(String(text));
      }
    }
  }
}

interface ChannelWindow {
  webkit?: { messageHandlers?: { tvq?: { postMessage(message: string): Promise<unknown> } } };
}

export function installChatHost(): void {
  (window as unknown as ChannelWindow).webkit = {
    messageHandlers: {
      tvq: {
        postMessage: async (message: string) => {
          const { cmd, args } = JSON.parse(message) as {
            cmd: string;
            args: Record<string, unknown>;
          };
          chatHost.commands.push({ cmd, args });
          // The host answers JSON text, and rejects with an Error carrying its text.
          return JSON.stringify((await answer(cmd, args)) ?? null);
        },
      },
    },
  };
}

// The page outside the desktop shell: no command channel at all.
export function uninstallChatHost(): void {
  delete (window as unknown as ChannelWindow).webkit;
}
