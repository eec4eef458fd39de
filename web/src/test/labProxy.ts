// Test-only: a scripted proxy behind the fake host's `http_request`, for the lab's tests. Each
// chat request is answered by `answer` with the request's messages, its headers and its number.
import { fakeHost, type SentRequest } from './fakeHost';

export interface LabTurn {
  n: number;
  messages: { role: string; content: string }[];
  headers: Record<string, string>;
}

export interface LabAnswer {
  status?: number;
  reply?: string;
  headers?: Record<string, string>;
  body?: unknown;
}

export const PROXY_KEY = 'tk_lab_key';

// Points the fake host at a proxy answering every chat turn with `answer`; the other commands the
// lab reaches (the credential store) answer as a signed-in user's do.
export function scriptProxy(answer: (turn: LabTurn) => LabAnswer): LabTurn[] {
  const turns: LabTurn[] = [];
  localStorage.setItem('tvq_auth_expires_at', String(Date.now() + 24 * 3600_000));
  fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'access-token' : null));
  fakeHost.route = (req: SentRequest) => {
    if (!req.url.endsWith('/v1/chat/completions')) return { status: 404, body: '', headers: {} };
    const body = JSON.parse(req.body ?? '{}') as { messages: LabTurn['messages'] };
    const turn = { n: turns.length + 1, messages: body.messages, headers: req.headers };
    turns.push(turn);
    const a = answer(turn);
    const json = a.body ?? { choices: [{ index: 0, message: { role: 'assistant', content: a.reply ?? 'ok' } }] };
    return { status: a.status ?? 200, body: JSON.stringify(json), headers: a.headers ?? {} };
  };
  return turns;
}
