// The sync diagnostics of the profile page's debug panel: every read-only account path of the
// portal asked once with the current access token, one after another, and the answers written up
// as a Markdown report. Neither the result nor the report holds a character of the token or of
// the proxy key: the auth line only says whether a token was sent, the key paths' bodies are never
// kept, and what the portal answers is scrubbed as the logs are.
import { hostHttpRequest } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import { scrubSecrets, withoutKnownSecrets } from '../auth/authProtocol';
import { DIAGNOSTIC_ENDPOINTS } from './diagnosticEndpoints';
import { getPortalBaseUrl } from '../portalAddress';

export { DIAGNOSTIC_ENDPOINTS };

// The reference that names the report, its file and the panel's button.
export const SYNC_DIAGNOSTICS_REF = 'TVQ';
const FILE_SUFFIX = '-synk-feil-diagnose';
const PREVIEW_CHARS = 500;
const NO_AUTH = '(none)';
const BEARER_SENT = 'Bearer …';

export interface ProbeResult {
  url: string;
  method: 'GET';
  authPrefix: string;
  status: number;
  bodyPreview: string;
  ok: boolean;
  error?: string;
}

export interface DiagnosticsSummary {
  total: number;
  ok: number;
  unauthorized: number;
  notFound: number;
  serverError: number;
  networkError: number;
}

export interface DiagnosticsResult {
  generatedAt: string;
  base: string;
  hasToken: boolean;
  tokenLength: number;
  results: ProbeResult[];
  summary: DiagnosticsSummary;
}

// The two paths that answer with the user's proxy key, with or without a query.
export function isKeyPath(address: string): boolean {
  const path = address.split('?')[0] ?? '';
  return path.endsWith('tarvo-key');
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

// One GET of `url`, with the token when there is one; never throws.
export async function probeEndpoint(url: string, token: string): Promise<ProbeResult> {
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (token !== '') headers.Authorization = `Bearer ${token}`;
  const known = token === '' ? [] : [token];
  const result: ProbeResult = {
    url,
    method: 'GET',
    authPrefix: token === '' ? NO_AUTH : BEARER_SENT,
    status: 0,
    bodyPreview: '',
    ok: false,
  };
  try {
    const reply = await hostHttpRequest({ url, method: 'GET', headers, body: null });
    result.status = reply.status;
    result.ok = reply.status >= 200 && reply.status <= 299;
    if (!isKeyPath(url)) result.bodyPreview = scrubSecrets(reply.body, known).slice(0, PREVIEW_CHARS);
  } catch (error) {
    result.status = 0;
    result.error = scrubSecrets(messageOf(error), known);
  }
  return result;
}

export function summarize(results: readonly ProbeResult[]): DiagnosticsSummary {
  const count = (test: (status: number) => boolean) => results.filter((r) => test(r.status)).length;
  return {
    total: results.length,
    ok: count((s) => s >= 200 && s <= 299),
    unauthorized: count((s) => s === 401),
    notFound: count((s) => s === 404),
    serverError: count((s) => s >= 500),
    networkError: count((s) => s === 0),
  };
}

// Every path, strictly one after another, with the token read once at the start.
export async function runSyncDiagnostics(now: () => Date = () => new Date()): Promise<DiagnosticsResult> {
  const token = (await getAccessToken()) ?? '';
  const base = getPortalBaseUrl().replace(/\/$/, '');
  const generatedAt = now().toISOString();
  const results: ProbeResult[] = [];
  for (const path of DIAGNOSTIC_ENDPOINTS) results.push(await probeEndpoint(base + path, token));
  return {
    generatedAt,
    base,
    hasToken: token !== '',
    tokenLength: token.length,
    results,
    summary: summarize(results),
  };
}

// The report's title and its default file name (without ".md"), by the UTC date of the run.
export function syncDiagnosticsTitle(generatedAt: string): string {
  return `${SYNC_DIAGNOSTICS_REF}-${generatedAt.slice(0, 10)}${FILE_SUFFIX}`;
}

// The panel's one-line summary: the token's length, the successes and each kind of failure met.
export function syncDiagnosticsSummaryLine(result: DiagnosticsResult): string {
  const { summary } = result;
  const parts = [result.hasToken ? `Token: ${result.tokenLength} tegn` : 'Token: MANGLER', `${summary.ok} OK`];
  const failures: [number, string][] = [
    [summary.unauthorized, ' × 401'],
    [summary.notFound, ' × 404'],
    [summary.serverError, ' × 5xx'],
    [summary.networkError, ' × nett'],
  ];
  for (const [n, label] of failures) if (n > 0) parts.push(`${n}${label}`);
  return parts.join(' · ');
}

// The Markdown report. `secrets` are the values that must not appear in it whatever the portal
// answered; the previews and errors are scrubbed once more with them.
export function formatSyncDiagnosticsReport(result: DiagnosticsResult, secrets: readonly string[] = []): string {
  const { summary } = result;
  const lines = [
    `# ${syncDiagnosticsTitle(result.generatedAt)}`,
    '',
    `**Generert:** ${result.generatedAt}`,
    `**Base:** ${result.base}`,
    `**Token i keychain:** ${result.hasToken ? `ja (${result.tokenLength} tegn)` : 'NEI — login mangler'}`,
    '',
    '## Sammendrag',
    '',
    `- Totalt probet: ${summary.total}`,
    `- 2xx OK: ${summary.ok}`,
    `- 401 Unauthorized: ${summary.unauthorized}`,
    `- 404 Not Found: ${summary.notFound}`,
    `- 5xx Server error: ${summary.serverError}`,
    `- 0 Network/transport error: ${summary.networkError}`,
    '',
    '## Per-endpoint',
    '',
  ];
  for (const probe of result.results) {
    const preview = isKeyPath(probe.url) ? '' : scrubSecrets(probe.bodyPreview, secrets);
    lines.push(`### GET ${probe.url}`, '', `- **Auth:** ${probe.authPrefix}`);
    const failure = probe.error === undefined ? '' : ` (network error: ${scrubSecrets(probe.error, secrets)})`;
    lines.push(`- **Status:** ${probe.status}${failure}`);
    if (preview !== '') {
      // A fence longer than any run of backticks in the preview, so the block cannot end early.
      const longest = Math.max(2, ...(preview.match(/`+/g) ?? []).map((run) => run.length));
      const fence = '`'.repeat(longest + 1);
      lines.push('- **Body (≤500 tegn):**', '', fence, preview, fence);
    } else if (probe.error === undefined) {
      lines.push('- **Body:** _(empty)_');
    }
    lines.push('');
  }
  return withoutKnownSecrets(lines.join('\n'), secrets);
}
