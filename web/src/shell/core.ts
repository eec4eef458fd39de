// The page's side of the command channel. Every call to the host goes through `invoke`: the host
// answers one JSON value, or rejects with one text, which reaches the caller as a plain string.

interface ChannelHandler {
  postMessage(message: string): Promise<unknown>;
}

interface ChannelWindow {
  webkit?: { messageHandlers?: { tvq?: ChannelHandler } };
  __TVQ_CHANNEL__?: { event(name: string, payload: unknown): void };
}

export type InvokeArgs = Record<string, unknown>;

function channel(): ChannelHandler | undefined {
  return (window as unknown as ChannelWindow).webkit?.messageHandlers?.tvq;
}

// True when the page runs inside the desktop shell.
export function isShell(): boolean {
  return channel() !== undefined;
}

export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}): Promise<T> {
  const handler = channel();
  if (!handler) throw 'the desktop shell is not available';
  let answer: unknown;
  try {
    answer = await handler.postMessage(JSON.stringify({ cmd: command, args }));
  } catch (error) {
    // The host's rejection arrives as an Error whose message is the host's text.
    throw error instanceof Error ? error.message : String(error);
  }
  return (typeof answer === 'string' ? JSON.parse(answer) : answer) as T;
}

// Host events: the host calls window.__TVQ_CHANNEL__.event(name, payload) in every window.
type Listener = (payload: unknown) => void;
const listeners = new Map<string, Set<Listener>>();

function deliver(name: string, payload: unknown): void {
  for (const listener of [...(listeners.get(name) ?? [])]) {
    try {
      listener(payload);
    } catch (error) {
      console.error('[shell] event listener failed', name, error);
    }
  }
}

(window as unknown as ChannelWindow).__TVQ_CHANNEL__ = { event: deliver };

export function addListener(name: string, listener: Listener): () => void {
  let set = listeners.get(name);
  if (!set) {
    set = new Set();
    listeners.set(name, set);
  }
  set.add(listener);
  return () => {
    set.delete(listener);
    if (set.size === 0) listeners.delete(name);
  };
}
