// The chat's records: a conversation and one message with the proxy's figures. The chat store holds
// them in memory; the persistence operations map them to and from their table rows. An attachment
// lives only until the message that takes it is sent.

export interface Conversation {
  id: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  // true (or absent): the automatic title may still replace the title; false: the user chose it.
  autoTitled?: boolean;
}

export interface Attachment {
  // The file's name.
  name: string;
  // The text put in front of the next message.
  content: string;
}

export interface RecallSource {
  snippet: string;
  turnNumber?: number;
  score?: number;
  ts?: string;
}

export interface VrdSource {
  type: string;
  url?: string;
  title?: string;
  turn?: number;
  category?: string;
  value?: string;
  keywords?: string[];
}

export interface VrdCheck {
  name: string;
  status: 'passed' | 'flagged' | 'failed';
  value?: number;
}

// The trust verification of one answer, kept as JSON with its message.
export interface VrdData {
  confidence?: number;
  level?: string;
  sources?: VrdSource[];
  alignment?: string;
  alignmentChecks?: VrdCheck[];
  processId?: string;
  processSteps?: string[];
  sourceCount?: number;
  compliance?: 'ok' | 'failed' | 'not_applicable';
  sourcesStatus?: 'validated' | 'available' | 'unavailable';
  status?: 'verified' | 'partial' | 'failed';
  source?: string;
  trust?: 'high' | 'medium' | 'low' | 'critical';
  vrdVersion?: string;
  dataSource?: 'training-data' | 'quarn-memory' | 'mixed';
  dataSourceLabel?: string;
  dataSourceBreakdown?: { quarn_pct: number; training_pct: number };
}

export type MessageMode = 'normal' | 'passive' | 'first-turn' | 'passthrough' | 'degraded';

export const MESSAGE_MODES: readonly MessageMode[] = [
  'normal',
  'passive',
  'first-turn',
  'passthrough',
  'degraded',
];

// Money fields are in USD. An optional field that is absent is not shown.
export interface Message {
  id: string;
  convId: string;
  role: 'user' | 'assistant';
  content: string;
  ts: string;
  modelUsed?: string;
  routingReason?: string;
  // Saved tokens and recalled memories of the turn (0 when none; null when a stored row has none).
  tokensSaved: number | null;
  recallCount: number | null;
  tokensSavedCustomer?: number;
  tokensSavedOmbrix?: number;
  recallKeywords?: string[];
  recallSources?: RecallSource[];
  compressionRatio?: number;
  originalTokens?: number;
  compressedTokens?: number;
  costWithTarvo?: number;
  costWithoutTarvo?: number;
  customerCharge?: number;
  bonusBurn?: number;
  grossSavings?: number;
  customerSavings?: number;
  ombrixProfit?: number;
  customerType?: 'api' | 'credit';
  balanceAfter?: number | null;
  balanceEstimated?: boolean;
  mode?: MessageMode;
  // Held in memory only; never stored.
  billingDegradedReason?: string;
  firstTurn?: boolean;
  listpriceUsd?: number;
  tier?: string;
  enterpriseDiscountPctApplied?: number;
  requestId?: string;
  vrdData?: VrdData;
}
