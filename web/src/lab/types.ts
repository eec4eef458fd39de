// What a lab test and its harness share: the test's description, what the harness hands it while
// it runs, what it answers, and one chat turn with the proxy's figures read from its headers.

export type LabIcon = 'flask-conical' | 'target' | 'zap' | 'sliders-horizontal';

export interface LabTestMeta {
  id: string;
  name: string;
  nameNb: string;
  summary: string;
  summaryNb: string;
  icon: LabIcon;
  sortOrder: number;
  durationEstimate: string;
  // True when the test sends real traffic, which the user is billed for.
  hitsLiveApi: boolean;
  // Worst case of one run in USD, before compression; 0 without live traffic.
  estimatedCostUsd: number;
}

export interface LabTestMetric {
  name: string;
  value: number;
  unit?: string;
}

export interface LabTestChartPoint {
  series: string;
  x: number;
  y: number;
}

export interface LabTestContext {
  // Appends one line to the run's output; the page sees it at once.
  log(line: string): void;
  metric(name: string, value: number, unit?: string): void;
  chartPoint(series: string, x: number, y: number): void;
  // Tests check it before each turn; pauses end early when it fires.
  signal: AbortSignal;
  modelOverride?: string;
}

export interface LabTestResult {
  ok: boolean;
  verdict: string;
  verdictNb?: string;
  // Left empty by the tests: the harness fills them from what was logged and recorded.
  output: string;
  metrics: LabTestMetric[];
  chart?: LabTestChartPoint[];
}

export type LabTestRunner = (ctx: LabTestContext) => Promise<LabTestResult>;

export interface ChatTurn {
  role: 'system' | 'user' | 'assistant';
  content: string;
}

// The proxy's figures of one answer.
export interface TarvoFigures {
  originalTokens: number;
  compressedTokens: number;
  tokensSaved: number;
  compressionRatio: number;
  headerInvariantOk: boolean;
  recallCount: number;
  customerCharge: number;
  grossSavings: number;
  customerSavings: number;
  ombrixProfit: number;
  listpriceUsd: number;
  tier: string;
  requestId: string;
  quarnLatencyMs: number;
  oracleSize: number;
  pinnedFacts: number;
  memoryKb: number;
  bypassed: boolean;
}

export interface TurnResult {
  reply: string;
  // Every response header by its lower-cased name.
  headers: Record<string, string>;
  latencyMs: number;
  status: number;
  tarvo: TarvoFigures;
}

// The outcome of a test that stopped on request.
export function cancelledResult(): LabTestResult {
  return { ok: false, verdict: 'Cancelled', output: '', metrics: [] };
}
