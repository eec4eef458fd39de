// Test-only: a scripted stand-in for the host's command channel, as far as `http_request` goes.
// A test file routes `../shell/core` here with
//   vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());
// and scripts the answers with `fakeHost.route`; a route throws a text to make the command reject.
import type { HttpResult } from '../shell/http';

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

export type Route = (req: SentRequest) => HttpResult | Promise<HttpResult>;

const notFound: Route = () => ({ status: 404, body: '', headers: {} });

export const fakeHost = {
  requests: [] as SentRequest[],
  route: notFound,
  reset(): void {
    fakeHost.requests.length = 0;
    fakeHost.route = notFound;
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
    invoke: async (command: string, args: { req?: SentRequest } = {}): Promise<unknown> => {
      if (command !== 'http_request' || !args.req) throw `Command ${command} not found`;
      const req = { ...args.req, headers: { ...args.req.headers } };
      fakeHost.requests.push(req);
      return fakeHost.route(req);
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
