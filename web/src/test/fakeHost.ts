// Test-only: scripted stand-ins for the host's command channel.
//
// `fakeHost`, for services: `http_request` and the few other commands a test scripts. A test file
// routes `../shell/core` here with
//   vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());
// and scripts the answers with `fakeHost.route`; a route throws a text to make the command reject.
// Any other command answers from `fakeHost.commands`, and rejects as unknown without an entry.
//
// `commandHost`, for pages: every command through one table, over the real `../shell/core` (so the
// host's events reach the page's listeners as they do in the shell). A test file routes it with
//   vi.mock('../shell/core', async (original) =>
//     (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
//   );
// and scripts each command in `commandHost.answers`; every call is kept in `commandHost.calls`.
import type { HttpResult } from '../shell/http';

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

export type Route = (req: SentRequest) => HttpResult | Promise<HttpResult>;

const notFound: Route = () => ({ status: 404, body: '', headers: {} });

export type CommandAnswer = (args: Record<string, unknown>) => unknown;

export const fakeHost = {
  requests: [] as SentRequest[],
  route: notFound,
  commands: new Map<string, CommandAnswer>(),
  reset(): void {
    fakeHost.requests.length = 0;
    fakeHost.route = notFound;
    fakeHost.commands.clear();
  },
  // The requests whose address contains the text.
  sentTo(fragment: string): SentRequest[] {
    return fakeHost.requests.filter((r) => r.url.includes(fragment));
  },
};

export function fakeCoreModule() {
  return {
    isShell: () => true,
    addListener: () => () => {},
    invoke: async (
      command: string,
      args: Record<string, unknown> & { req?: SentRequest } = {},
    ): Promise<unknown> => {
      if (command === 'http_request' && args.req) {
        const req = { ...args.req, headers: { ...args.req.headers } };
        fakeHost.requests.push(req);
        return fakeHost.route(req);
      }
      const answer = fakeHost.commands.get(command);
      if (!answer) throw `Command ${command} not found`;
      return answer(args);
    },
  };
}

export function jsonAnswer(
  status: number,
  body: unknown,
  headers: Record<string, string> = {},
): HttpResult {
  return { status, body: JSON.stringify(body), headers };
}

// A route answering `status` with `body`: a text as it is, any other value as JSON.
export function answering(status: number, body: unknown): Route {
  return async () => ({ status, body: typeof body === 'string' ? body : JSON.stringify(body), headers: {} });
}

export interface HostCall {
  command: string;
  args: Record<string, unknown>;
}

export const commandHost = {
  calls: [] as HostCall[],
  answers: new Map<string, CommandAnswer>(),
  reset(): void {
    commandHost.calls.length = 0;
    commandHost.answers.clear();
  },
  async invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    commandHost.calls.push({ command, args });
    const answer = commandHost.answers.get(command);
    if (!answer) throw `Command ${command} not found`;
    return answer(args);
  },
};

// The real core module with its `invoke` answered by `commandHost`.
export function scriptedCoreModule<Core extends object>(original: Core): Core {
  return { ...original, invoke: commandHost.invoke };
}
