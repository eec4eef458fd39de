// Runs one lab test definition by its runner and saves the run: a built-in test of the registry,
// the proxy health probe, the offline token estimate, or a legacy script through a host command.
// A failing test is a result with `ok` false, never a rejection.
import { getAccessToken } from '../lib/auth/auth';
import type { LabTestDefinition } from '../lib/lab/definitions';
import { saveLabRun } from '../lib/lab/runs';
import { isProxyUrl } from '../lib/providers/providers';
import { invoke } from '../shell/core';
import { hostHttpRequest } from '../shell/http';
import { useModelStore } from '../stores/modelStore';
import { estimateTokens, pad, proxyEndpoint } from './helpers';
import { getBuiltInTest } from './registry';
import type { LabTestChartPoint, LabTestContext, LabTestMetric } from './types';

export interface LabRunOptions {
  scriptPath?: string;
  signal?: AbortSignal;
  modelOverride?: string;
  onLog?: (line: string) => void;
}

export interface LabRunResult {
  ok: boolean;
  output: string;
  durationMs: number;
  verdict?: string;
  verdictNb?: string;
  metrics?: LabTestMetric[];
  chart?: LabTestChartPoint[];
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function runLabTest(
  definition: LabTestDefinition,
  options: LabRunOptions = {},
): Promise<LabRunResult> {
  const started = performance.now();
  const elapsed = () => performance.now() - started;
  let result: LabRunResult;
  try {
    switch (definition.runner) {
      case 'in-app':
        result = await runInAppTest(definition, options);
        break;
      case 'node-script':
        result = await runNodeScriptTest(definition, options);
        break;
      case 'http-probe':
        result = await runHealthProbe();
        break;
      case 'token-estimate':
        result = runTokenEstimate();
        break;
      default:
        result = { ok: false, output: `Unknown runner: ${definition.runner}`, durationMs: 0 };
    }
  } catch (error) {
    result = { ok: false, output: messageOf(error), durationMs: elapsed() };
  }
  if (result.durationMs === 0) result = { ...result, durationMs: elapsed() };
  await saveLabRun(definition.id, { ok: result.ok, durationMs: result.durationMs, output: result.output });
  return result;
}

export async function runInAppTest(
  definition: LabTestDefinition,
  options: LabRunOptions,
): Promise<LabRunResult> {
  const entry = getBuiltInTest(definition.id);
  if (!entry) {
    return { ok: false, output: `Built-in test "${definition.id}" not registered.`, durationMs: 0 };
  }
  const lines: string[] = [];
  const metrics: LabTestMetric[] = [];
  const chart: LabTestChartPoint[] = [];
  const ctx: LabTestContext = {
    log: (line) => {
      lines.push(line);
      options.onLog?.(line);
    },
    metric: (name, value, unit) => {
      metrics.push(unit === undefined ? { name, value } : { name, value, unit });
    },
    chartPoint: (series, x, y) => {
      chart.push({ series, x, y });
    },
    signal: options.signal ?? new AbortController().signal,
    modelOverride: options.modelOverride,
  };
  const started = performance.now();
  const elapsed = () => Math.round(performance.now() - started);
  try {
    const outcome = await entry.run(ctx);
    return {
      ok: outcome.ok,
      verdict: outcome.verdict,
      verdictNb: outcome.verdictNb,
      output: lines.join('\n'),
      durationMs: elapsed(),
      metrics,
      chart,
    };
  } catch (error) {
    const message = messageOf(error);
    lines.push(`\nERROR: ${message}`);
    return { ok: false, output: lines.join('\n'), durationMs: elapsed(), verdict: message, metrics, chart };
  }
}


export async function runHealthProbe(): Promise<LabRunResult> {
  const started = performance.now();
  const endpoint = proxyEndpoint();
  const targets = [`${endpoint.replace(/\/$/, '')}/health`, endpoint];
  let token: string | null;
  try {
    token = await getAccessToken();
  } catch {
    token = null;
  }
  const hasToken = token !== null && token !== '';
  const lines = ['QUARN health-check', `endpoint: ${endpoint}`, `hasToken: ${hasToken}`, ''];
  let ok = false;
  for (const target of targets) {
    const headers: Record<string, string> = { Accept: 'application/json' };
    // The token goes only to the build's own proxy, over https.
    if (hasToken && isProxyUrl(target)) headers.Authorization = `Bearer ${token}`;
    const sent = performance.now();
    try {
      const answer = await hostHttpRequest({ url: target, method: 'GET', headers, body: null });
      const latency = Math.round(performance.now() - sent);
      lines.push(
        `GET ${target}`,
        `  status: ${answer.status}`,
        `  latency: ${latency}ms`,
        `  bodyLen: ${answer.body.length}`,
      );
      for (const [name, value] of Object.entries(answer.headers)) {
        if (name.toLowerCase().startsWith('x-tarvo-')) lines.push(`  ${name}: ${value}`);
      }
      if (answer.status >= 200 && answer.status <= 399) ok = true;
    } catch (error) {
      lines.push(`GET ${target}`, `  ERROR: ${messageOf(error)}`);
    }
    lines.push('');
  }
  return { ok, output: lines.join('\n'), durationMs: Math.round(performance.now() - started) };
}

const SAMPLE_PROMPT =
  'You are a senior product engineer. Summarise the following customer-support thread into 5 bullet points, identify the root cause, and suggest a fix. Keep the tone professional and concise. Thread:' +
  '\n\n' +
  'Customer: My API requests are being rate-limited. '.repeat(15) +
  '\n\n' +
  'Thanks.';

export function runTokenEstimate(): LabRunResult {
  const started = performance.now();
  const grouped = (n: number) => n.toLocaleString();
  const raw = estimateTokens(SAMPLE_PROMPT);
  const compressed = Math.round(raw * 0.4);
  const delta = raw - compressed;
  const lines = [
    `Token & cost estimate (sample prompt, ${grouped(SAMPLE_PROMPT.length)} chars)`,
    '',
    `Raw input tokens (approx):       ${grouped(raw)}`,
    `After typical 60% compression:   ${grouped(compressed)}`,
    `Compression delta:               -${grouped(delta)} tokens (${Math.round((delta / Math.max(raw, 1)) * 100)}%)`,
    '',
  ];
  const models = useModelStore.getState().getAvailableModels();
  if (models.length === 0) {
    lines.push('No models loaded yet — token cost estimate skipped.');
  } else {
    lines.push('Cost across available models (input only, USD):');
    for (const model of models) {
      const rawCost = (raw / 1000) * model.inputPricePer1k;
      const quarnCost = (compressed / 1000) * model.inputPricePer1k;
      lines.push(
        `  ${pad(model.name, 28)} raw=$${rawCost.toFixed(6)}  quarn=$${quarnCost.toFixed(6)}  saved=$${(rawCost - quarnCost).toFixed(6)}`,
      );
    }
  }
  return { ok: true, output: lines.join('\n'), durationMs: Math.round(performance.now() - started) };
}

// Legacy definitions only (the seeding disables every one): the named host command of the program
// itself, never a plug-in command, with nothing but the script path.
export async function runNodeScriptTest(
  definition: LabTestDefinition,
  options: LabRunOptions,
): Promise<LabRunResult> {
  const command = definition.hostCommand.trim();
  if (command === '') {
    return { ok: false, output: `Test "${definition.id}" has no host command binding.`, durationMs: 0 };
  }
  if (command.startsWith('plugin:')) {
    return {
      ok: false,
      output: `Test "${definition.id}" names a plug-in command (${command}); only the program's own commands can run a script.`,
      durationMs: 0,
    };
  }
  const scriptPath = options.scriptPath ?? '';
  if (scriptPath.trim() === '') {
    return {
      ok: false,
      output: `The script path of "${definition.id}" is not configured. Set it under Settings → Lab.`,
      durationMs: 0,
    };
  }
  const started = performance.now();
  try {
    const answer = await invoke<unknown>(command, { scriptPath });
    const text = typeof answer === 'string' ? answer : answer === null || answer === undefined ? '' : JSON.stringify(answer);
    return { ok: true, output: text === '' ? '(no stdout)' : text, durationMs: Math.round(performance.now() - started) };
  } catch (error) {
    return { ok: false, output: messageOf(error), durationMs: Math.round(performance.now() - started) };
  }
}
