// The lab page: the enabled test definitions, the chosen one's description, cost and model choice,
// the run with its streamed output, verdict, chart and metrics, the source of a built-in test, the
// test's recent runs and the export of a run.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { logAuditEvent } from '../lib/reports/auditService';
import { getLabTests, type LabTestDefinition } from '../lib/lab/definitions';
import { listRecentRuns, type LabRunSummary } from '../lib/lab/runs';
import { loadSetting } from '../lib/persistence/settings';
import { invoke } from '../shell/core';
import { save } from '../shell/dialog';
import { useLabStore } from '../stores/labStore';
import { useModelStore } from '../stores/modelStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import {
  CheckCircleIcon,
  ChevronDownIcon,
  EnergyIcon,
  FlaskIcon,
  SlidersIcon,
  Spinner,
  TargetIcon,
  WarningIcon,
} from '../ui/icons';
import { opensWithArrows, usePopupKeys } from '../ui/menuKeys';
import {
  chartData,
  exportFileName,
  formatMetric,
  formatPricePer1k,
  formatSeconds,
  MODEL_OPTION_HEADING,
  modelOptionText,
  runExportText,
} from './labFormat';
import { getBuiltInTest } from './registry';
import { runLabTest, type LabRunResult } from './runner';
import { PageFrame } from '../ui/PageFrame';

const LabChart = lazy(() => import('./LabChart'));

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-bg dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
const primaryButton = `inline-flex h-9 items-center justify-center gap-1.5 rounded-lg bg-tarvo-accent px-4 text-sm font-semibold text-tarvo-dark-bg shadow-sm hover:bg-tarvo-accent2 hover:text-white disabled:cursor-default disabled:opacity-60 ${focusRing}`;
const secondaryButton = `inline-flex h-9 items-center justify-center gap-1.5 rounded-lg border border-tarvo-light-border px-3 text-sm font-medium hover:bg-tarvo-light-surface disabled:opacity-60 dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border ${focusRing}`;
const heading = 'mb-2 text-xs font-semibold uppercase tracking-wide';
const optionColours =
  'bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text';

function TestIcon({ name, size = 16 }: { name: string; size?: number }) {
  const className = 'shrink-0 text-tarvo-accent';
  if (name === 'target') return <TargetIcon size={size} className={className} />;
  if (name === 'zap') return <EnergyIcon size={size} className={className} />;
  if (name === 'sliders-horizontal') return <SlidersIcon size={size} className={className} />;
  return <FlaskIcon size={size} className={className} />;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

interface Loaded {
  definitions: LabTestDefinition[];
  ready: Record<string, boolean>;
}

// A legacy script definition is ready only once its script path is set.
async function readiness(definitions: readonly LabTestDefinition[]): Promise<Record<string, boolean>> {
  const ready: Record<string, boolean> = {};
  for (const d of definitions) {
    if (d.runner !== 'node-script' || d.scriptPathKey === '') {
      ready[d.id] = true;
      continue;
    }
    try {
      ready[d.id] = ((await loadSetting(d.scriptPathKey)) ?? '') !== '';
    } catch {
      ready[d.id] = false;
    }
  }
  return ready;
}

function useLabDefinitions(language: string, selectedId: string | null) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  useEffect(() => {
    let live = true;
    (async () => {
      let definitions: LabTestDefinition[] = [];
      try {
        definitions = await getLabTests(language);
      } catch (error) {
        console.warn('[LabView] loading the tests failed:', error);
      }
      const ready = await readiness(definitions);
      if (live) setLoaded({ definitions, ready });
    })();
    return () => {
      live = false;
    };
  }, [language, selectedId]);
  return loaded;
}

// The models a test may bill, by provider and then name.
function useModelChoices() {
  const models = useModelStore((s) => s.models);
  const apiMode = useSettingsStore((s) => s.apiMode);
  const providerKeys = useSettingsStore((s) => s.providerKeys);
  return useMemo(() => {
    const label = (m: { name: string; id: string }) => (m.name === '' ? m.id : m.name);
    // The store's rule of what is available reads these three values; a change of any reruns it.
    const available = models.length === 0 ? [] : useModelStore.getState().getAvailableModels();
    return [...available].sort(
      (a, b) => a.provider.localeCompare(b.provider) || label(a).localeCompare(label(b)),
    );
  }, [models, apiMode, providerKeys]);
}

export function LabView() {
  const { t, language } = useT();
  const { formatCostPrecise } = useCurrency();
  const { isRunning, selectedTestId, output } = useLabStore(
    useShallow((s) => ({ isRunning: s.isRunning, selectedTestId: s.selectedTestId, output: s.output })),
  );
  const loaded = useLabDefinitions(language, selectedTestId);
  const definitions = useMemo(() => loaded?.definitions ?? [], [loaded]);
  const [pickerOpen, setPickerOpen] = useState(false);
  const pickerList = useRef<HTMLUListElement>(null);
  const onPickerKeyDown = usePopupKeys(pickerOpen, pickerList, () => setPickerOpen(false), {
    selector: '[role="option"] > button',
  });
  const [result, setResult] = useState<LabRunResult | null>(null);
  const [resultTest, setResultTest] = useState<LabTestDefinition | null>(null);
  const resultFor = useRef<string | null>(null);
  const [history, setHistory] = useState<LabRunSummary[]>([]);
  const [scriptPath, setScriptPath] = useState('');
  const [sourceOpen, setSourceOpen] = useState(false);
  const [sourceTab, setSourceTab] = useState<'test' | 'helpers' | 'types'>('test');
  const [model, setModel] = useState('');
  const controller = useRef<AbortController | null>(null);
  const models = useModelChoices();

  // The first ready definition is chosen when nothing is yet.
  useEffect(() => {
    if (!loaded || selectedTestId !== null || loaded.definitions.length === 0) return;
    const first = loaded.definitions.find((d) => loaded.ready[d.id]) ?? loaded.definitions[0]!;
    useLabStore.getState().setSelectedTestId(first.id);
  }, [loaded, selectedTestId]);

  const shown = definitions.find((d) => d.id === selectedTestId) ?? definitions[0] ?? null;
  const entry = shown ? getBuiltInTest(shown.id) : undefined;
  const shownId = shown?.id ?? null;
  const shownKey = shown?.scriptPathKey ?? '';

  const reloadHistory = useCallback(async (id: string) => {
    try {
      setHistory((await listRecentRuns(id, 5)).slice(0, 5));
    } catch (error) {
      console.warn('[LabView] loading the recent runs failed:', error);
      setHistory([]);
    }
  }, []);

  useEffect(() => {
    if (shownId === null) return;
    void reloadHistory(shownId);
    // A result belongs to the test it was run for: choosing another test puts it away.
    setResult((shownResult) => (shownResult !== null && resultFor.current !== shownId ? null : shownResult));
    setSourceOpen(false);
    setSourceTab('test');
    if (shownKey === '') {
      setScriptPath('');
    } else {
      loadSetting(shownKey).then(
        (value) => setScriptPath(value ?? ''),
        () => setScriptPath(''),
      );
    }
  }, [shownId, shownKey, reloadHistory]);

  const run = async () => {
    if (!shown || useLabStore.getState().isRunning) return;
    const store = useLabStore.getState();
    store.setRunning(true);
    store.setOutput('');
    setResult(null);
    const abort = new AbortController();
    controller.current = abort;
    let streamed = '';
    try {
      const outcome = await runLabTest(shown, {
        scriptPath,
        signal: abort.signal,
        modelOverride: model === '' ? undefined : model,
        onLog: (line) => {
          streamed = streamed === '' ? line : `${streamed}\n${line}`;
          useLabStore.getState().appendOutput(line);
        },
      });
      resultFor.current = shown.id;
      setResult(outcome);
      setResultTest(shown);
      useLabStore.getState().setOutput(outcome.output !== '' ? outcome.output : streamed);
      await reloadHistory(shown.id);
    } catch (error) {
      const message = messageOf(error);
      useLabStore.getState().setOutput(`${t('common.errorPrefix')}${message}`);
      resultFor.current = shown.id;
      setResult({ ok: false, output: message, durationMs: 0 });
      setResultTest(shown);
    } finally {
      useLabStore.getState().setRunning(false);
      controller.current = null;
    }
  };

  const exportRun = async () => {
    if (!result || !resultTest) return;
    try {
      const now = new Date();
      const contents = runExportText(resultTest, result, now);
      const path = await save({
        defaultPath: exportFileName(resultTest.id, now),
        filters: [{ name: 'JSON', extensions: ['json'] }],
      });
      if (path === null) return;
      await invoke('write_text_file', { path, contents });
      void logAuditEvent('export', 'export.json.lab_run', `test=${resultTest.id}`);
    } catch (error) {
      console.error('[LabView] export failed:', error);
      window.alert(`${t('common.errorPrefix')}${messageOf(error)}`);
    }
  };

  if (loaded === null) {
    return (
      <div className="flex h-full items-center justify-center" role="status" aria-label={t('lab.running')}>
        <Spinner size={20} className="text-tarvo-accent" />
      </div>
    );
  }

  const runDisabled = shown?.runner === 'node-script' && shown.scriptPathKey !== '' && scriptPath === '';
  const verdict =
    result === null
      ? ''
      : language === 'nb' && result.verdictNb
        ? result.verdictNb
        : (result.verdict ?? '');
  const chart = result?.chart && result.chart.length > 0 ? chartData(result.chart) : null;
  const sourceText = entry
    ? sourceTab === 'test'
      ? entry.source
      : sourceTab === 'helpers'
        ? entry.helpersSource
        : entry.typesSource
    : '';
  const locale = language === 'nb' ? 'nb-NO' : 'en-US';

  return (
    <PageFrame title={t('lab.title')} subtitle={t('lab.intro')} icon={<FlaskIcon size={22} />}>
        <p className="rounded-lg border border-tarvo-accent/30 bg-tarvo-accent/10 px-3 py-2 text-sm">{t('lab.helpHint')}</p>

        {definitions.length === 0 || shown === null ? (
          <p className={`text-sm ${muted}`}>{t('lab.noTests')}</p>
        ) : (
          <>
            <section className="relative">
              <span id="lab-select-label" className={`${heading} block ${muted}`}>
                {t('lab.selectTest')}
              </span>
              <button
                type="button"
                aria-labelledby="lab-select-label lab-select-current"
                aria-haspopup="listbox"
                aria-expanded={pickerOpen}
                onClick={() => setPickerOpen((open) => !open)}
                onKeyDown={(event) => opensWithArrows(event, () => setPickerOpen(true))}
                className={`${card} flex w-full items-center gap-2 px-3 py-2 text-left ${focusRing}`}
              >
                <TestIcon name={shown.icon} />
                <span id="lab-select-current" className="flex-1 truncate font-medium">
                  {shown.name}
                  {shown.durationEstimate !== '' && <span className={muted}>{` · ${shown.durationEstimate}`}</span>}
                </span>
                <ChevronDownIcon />
              </button>
              {pickerOpen && (
                <ul
                  ref={pickerList}
                  role="listbox"
                  aria-labelledby="lab-select-label"
                  onKeyDown={onPickerKeyDown}
                  className={`${card} absolute z-20 mt-1 max-h-96 w-full overflow-y-auto p-1 shadow-lg`}
                >
                  {definitions.map((d) => (
                    <li key={d.id} role="option" aria-selected={d.id === shown.id}>
                      <button
                        type="button"
                        onClick={() => {
                          useLabStore.getState().setSelectedTestId(d.id);
                          setPickerOpen(false);
                        }}
                        className={`flex w-full items-start gap-2 rounded-lg px-2 py-2 text-left hover:bg-tarvo-light-surface dark:hover:bg-tarvo-dark-border ${focusRing}`}
                      >
                        <TestIcon name={d.icon} />
                        <span className="flex min-w-0 flex-1 flex-col">
                          <span className="flex items-center gap-2">
                            <span className="truncate text-sm font-medium">{d.name}</span>
                            <span className={`text-xs ${muted}`}>{d.durationEstimate}</span>
                            <span
                              className={`ml-auto rounded-full px-2 py-0.5 text-xs ${loaded.ready[d.id] ? 'bg-tarvo-success/15 text-tarvo-success' : 'bg-tarvo-warning/15 text-tarvo-warning'}`}
                            >
                              {loaded.ready[d.id] ? t('lab.statusReady') : t('lab.statusNeedsConfig')}
                            </span>
                          </span>
                          <span className={`line-clamp-2 text-xs ${muted}`}>{d.summary}</span>
                        </span>
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </section>

            <section className={`${card} flex flex-col gap-3 p-4 text-sm`}>
              <p>{shown.summary}</p>
              <div>
                <h2 className={`${heading} ${muted}`}>{t('lab.detailsLabel')}</h2>
                <p className="whitespace-pre-line">{shown.details}</p>
              </div>
              {shown.whatItMeasures !== '' && (
                <div>
                  <h2 className={`${heading} ${muted}`}>{t('lab.measuresLabel')}</h2>
                  <p>{shown.whatItMeasures}</p>
                </div>
              )}
              {shown.prerequisites !== '' && (
                <div>
                  <h2 className={`${heading} ${muted}`}>{t('lab.prereqLabel')}</h2>
                  <p>{shown.prerequisites}</p>
                </div>
              )}
            </section>

            {entry?.meta.hitsLiveApi && entry.meta.estimatedCostUsd > 0 && (
              <p className="flex items-center gap-2 rounded-lg border border-tarvo-warning/40 bg-tarvo-warning/10 px-3 py-2 text-sm">
                <WarningIcon className="text-tarvo-warning" />
                <span>
                  <strong>{t('lab.costEstimateLabel')}</strong>
                  {`: ~${formatCostPrecise(entry.meta.estimatedCostUsd)} — ${t('lab.costEstimateNote')}`}
                </span>
              </p>
            )}

            {entry?.meta.hitsLiveApi && models.length > 0 && (
              <label className="flex flex-col gap-1 text-sm">
                <span className={`${heading} ${muted}`}>{t('lab.modelOverrideLabel')}</span>
                <span className="relative flex items-center">
                  <select
                    value={model}
                    disabled={isRunning}
                    onChange={(event) => setModel(event.target.value)}
                    className={`${card} h-9 w-full cursor-pointer appearance-none pl-2 pr-7 font-mono text-xs text-tarvo-light-text disabled:cursor-default disabled:opacity-60 dark:text-tarvo-dark-text ${focusRing}`}
                  >
                    <option value="" className={optionColours}>{t('lab.modelOverrideAuto')}</option>
                    <option disabled className={optionColours}>{MODEL_OPTION_HEADING}</option>
                    {models.map((m) => (
                      <option key={m.id} value={m.id} className={optionColours}>
                        {modelOptionText(
                          m.provider,
                          m.name === '' ? m.id : m.name,
                          formatPricePer1k(m.inputPricePer1k),
                          formatPricePer1k(m.outputPricePer1k),
                        )}
                      </option>
                    ))}
                  </select>
                  <ChevronDownIcon size={14} className={`pointer-events-none absolute right-2 ${muted}`} />
                </span>
                <span className={`text-xs ${muted}`}>{t('lab.modelOverrideHint')}</span>
              </label>
            )}

            <div className="flex flex-wrap items-center gap-2">
              {isRunning ? (
                <>
                  <button type="button" className={secondaryButton} onClick={() => controller.current?.abort()}>
                    {t('lab.cancel')}
                  </button>
                  <span className="flex items-center gap-2 text-sm" role="status">
                    <Spinner className="text-tarvo-accent" />
                    {t('lab.running')}
                  </span>
                </>
              ) : (
                <button
                  type="button"
                  className={primaryButton}
                  disabled={runDisabled}
                  aria-label={`${t('lab.runTest')} — ${shown.name}`}
                  onClick={() => void run()}
                >
                  {t('lab.runTest')}
                </button>
              )}
              {entry && (
                <button
                  type="button"
                  className={secondaryButton}
                  title={t('lab.viewSourceHelp')}
                  aria-expanded={sourceOpen}
                  onClick={() => setSourceOpen((open) => !open)}
                >
                  {sourceOpen ? t('lab.hideSource') : t('lab.viewSource')}
                </button>
              )}
              {result && !isRunning && (
                <>
                  <button type="button" className={secondaryButton} onClick={() => void exportRun()}>
                    {t('lab.exportJson')}
                  </button>
                  <span
                    data-testid="lab-outcome"
                    className={`ml-auto text-sm font-semibold ${result.ok ? 'text-tarvo-success' : 'text-tarvo-danger'}`}
                  >
                    {result.ok ? t('lab.statusOk') : t('lab.statusFailed')}
                    {result.durationMs > 0 && ` · ${formatSeconds(result.durationMs)}`}
                  </span>
                </>
              )}
            </div>

            {result && !isRunning && verdict !== '' && (
              <p
                data-testid="lab-verdict"
                className={`rounded-lg border px-3 py-2 text-sm ${result.ok ? 'border-tarvo-success/40 bg-tarvo-success/10 text-tarvo-success' : 'border-tarvo-danger/40 bg-tarvo-danger/10 text-tarvo-danger'}`}
              >
                <strong>{`${t('lab.verdict')}:`}</strong> {verdict}
              </p>
            )}

            {sourceOpen && entry && (
              <section className={`${card} flex flex-col gap-2 p-3`}>
                <div role="tablist" className="flex gap-1">
                  {(
                    [
                      ['test', 'lab.testSrcLabel'],
                      ['helpers', 'lab.helpersSrcLabel'],
                      ['types', 'lab.typesSrcLabel'],
                    ] as const
                  ).map(([tab, key]) => (
                    <button
                      key={tab}
                      type="button"
                      role="tab"
                      aria-selected={sourceTab === tab}
                      onClick={() => setSourceTab(tab)}
                      className={`rounded-md px-3 py-1 text-sm ${sourceTab === tab ? 'bg-tarvo-accent text-tarvo-dark-bg' : 'hover:bg-tarvo-light-surface dark:hover:bg-tarvo-dark-border'} ${focusRing}`}
                    >
                      {t(key)}
                    </button>
                  ))}
                </div>
                <p className={`text-xs ${muted}`}>{t('lab.sourceIntro')}</p>
                <pre className="max-h-[480px] overflow-auto rounded-lg bg-tarvo-light-surface p-3 font-mono text-xs dark:bg-tarvo-dark-bg">
                  {sourceText}
                </pre>
              </section>
            )}

            <section className={`${card} p-3`}>
              {output === '' ? (
                <p className={`text-sm ${muted}`}>{t('lab.noResults')}</p>
              ) : (
                <pre data-testid="lab-output" className="whitespace-pre-wrap break-words font-mono text-xs">
                  {output}
                </pre>
              )}
            </section>

            {chart && (
              <section className={`${card} p-3`}>
                <h2 className={`${heading} ${muted}`}>{t('lab.chartLabel')}</h2>
                <Suspense fallback={<div className="h-[220px]" />}>
                  <LabChart data={chart} />
                </Suspense>
              </section>
            )}

            {result?.metrics && result.metrics.length > 0 && (
              <section className={`${card} p-3`}>
                <h2 className={`${heading} ${muted}`}>{t('lab.metricsLabel')}</h2>
                <dl data-testid="lab-metrics" className="grid grid-cols-[auto_1fr] gap-x-6 gap-y-1 font-mono text-xs">
                  {result.metrics.map((metric, index) => (
                    <div key={`${metric.name}-${index}`} className="contents">
                      <dt className={muted}>{metric.name}</dt>
                      <dd>{formatMetric(metric, locale)}</dd>
                    </div>
                  ))}
                </dl>
              </section>
            )}

            <section className={`${card} p-3`}>
              <h2 className={`${heading} ${muted}`}>{t('lab.historyTitle')}</h2>
              {history.length === 0 ? (
                <p className={`text-sm ${muted}`}>{t('lab.historyEmpty')}</p>
              ) : (
                <ul data-testid="lab-history" className="flex flex-col gap-1 text-xs">
                  {history.map((run) => (
                    <li key={run.id} className="flex items-center gap-2">
                      {run.ok ? (
                        <CheckCircleIcon size={14} className="shrink-0 text-tarvo-success" />
                      ) : (
                        <WarningIcon size={14} className="shrink-0 text-tarvo-danger" />
                      )}
                      <span className="shrink-0">{new Date(run.runAt).toLocaleString(locale)}</span>
                      {run.durationMs !== null && <span className={`shrink-0 ${muted}`}>{formatSeconds(run.durationMs)}</span>}
                      <span className={`truncate font-mono ${muted}`}>{run.preview.replace(/\s+/g, ' ')}</span>
                    </li>
                  ))}
                </ul>
              )}
            </section>
          </>
        )}
    </PageFrame>
  );
}
