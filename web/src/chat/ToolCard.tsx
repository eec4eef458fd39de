// A tool call inside an answer (a fenced block whose info text begins with "tool:"): closed, one
// line with the tool's name and a short summary of its arguments; open, its arguments and output.
// The badge words "verktøy" and "feilet" are the same in every language.
import { memo } from 'react';
import { useRememberedState } from './rememberedState';

const SUMMARY_LIMIT = 80;

export interface ToolCall {
  failed: boolean;
  name: string;
  // The body as JSON, or null when it is not a JSON object.
  parsed: { args?: unknown; output?: unknown } | null;
  summary: string;
}

export function readToolCall(info: string, body: string): ToolCall {
  const failed = info.endsWith(':error');
  let name = info.startsWith('tool:') ? info.slice('tool:'.length) : info;
  if (failed) name = name.slice(0, -':error'.length);
  let parsed: ToolCall['parsed'] = null;
  try {
    const value: unknown = JSON.parse(body);
    // Only an object can carry args and output; any other JSON value is shown as written.
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) parsed = value;
  } catch {
    parsed = null;
  }
  let summary = '';
  if (parsed && parsed.args !== undefined && parsed.args !== null) {
    const compact = JSON.stringify(parsed.args) ?? '';
    summary = compact.length > SUMMARY_LIMIT ? `${compact.slice(0, SUMMARY_LIMIT - 3)}…` : compact;
  }
  return { failed, name, parsed, summary };
}

function pretty(value: unknown): string {
  return JSON.stringify(value ?? {}, null, 2) ?? '{}';
}

const SECTION_LABEL =
  'mb-1 text-[10px] font-semibold uppercase tracking-wider text-tarvo-light-muted dark:text-tarvo-dark-muted';
const SECTION_BODY =
  'tvq-code tvq-scroll-x overflow-auto rounded-md bg-black/[0.04] px-3 py-2 text-xs leading-relaxed dark:bg-white/[0.05]';

export const ToolCard = memo(function ToolCard(props: { info: string; body: string; rememberKey?: string }) {
  const call = readToolCall(props.info, props.body);
  const [open, setOpen] = useRememberedState(`tool:${props.rememberKey ?? ''}`, () => false);
  const tone = call.failed
    ? 'border-tarvo-danger/50 bg-tarvo-danger/[0.07]'
    : 'border-tarvo-accent/40 bg-tarvo-accent/[0.06]';
  const badge = call.failed ? 'bg-tarvo-danger/15 text-tarvo-danger' : 'bg-tarvo-accent/15 text-tarvo-accent2 dark:text-tarvo-accent';

  return (
    <div className={`my-3 overflow-hidden rounded-lg border ${tone}`}>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full min-w-0 items-center gap-2 px-3 py-2 text-left text-sm transition-colors hover:bg-black/[0.03] dark:hover:bg-white/[0.04]"
      >
        <span className={`shrink-0 rounded px-1.5 py-1 text-[11px] font-semibold leading-none ${badge}`}>
          {call.failed ? 'feilet' : 'verktøy'}
        </span>
        <span className="tvq-code shrink-0 text-[13px] font-bold">{call.name}</span>
        {call.summary && (
          <span className="tvq-code min-w-0 flex-1 truncate text-xs text-tarvo-light-muted dark:text-tarvo-dark-muted">
            {call.summary}
          </span>
        )}
        <span aria-hidden="true" className="ml-auto shrink-0 pl-1 text-[10px] text-tarvo-light-muted dark:text-tarvo-dark-muted">
          {open ? '▼' : '▶'}
        </span>
      </button>
      {open && (
        <div className="space-y-3 border-t border-inherit px-3 pt-2 pb-3">
          {call.parsed ? (
            <>
              <section>
                <div className={SECTION_LABEL}>Args</div>
                <pre className={SECTION_BODY}>{pretty(call.parsed.args)}</pre>
              </section>
              <section>
                <div className={SECTION_LABEL}>Output</div>
                <pre className={`${SECTION_BODY} max-h-80`}>
                  {typeof call.parsed.output === 'string' ? call.parsed.output : pretty(call.parsed.output)}
                </pre>
              </section>
            </>
          ) : (
            <pre className={`${SECTION_BODY} whitespace-pre-wrap break-words`}>{props.body}</pre>
          )}
        </div>
      )}
    </div>
  );
});
