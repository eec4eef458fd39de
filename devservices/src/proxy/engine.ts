// The stand-in's compression engine. It behaves like the real one where the lab looks: a later
// turn's prompt is compressed into a fixed token budget, the engine's own state (its oracle index
// of messages and the facts it pins) is capped, and facts told in a session come back when asked
// for in that session only. Switches make it misbehave so the lab's failing verdicts can be seen:
// `bounded: false` drops the caps, `leakSessions: true` recalls facts from the user's other
// sessions too.
import { createHash } from 'node:crypto';
import { estimateTokens, isRecallQuestion, type ChatMessage } from './replies';

export interface EngineSwitches {
  bounded: boolean;
  leakSessions: boolean;
}

// Tokens a compressed prompt may take; a short conversation is compressed below it.
export const PROMPT_BUDGET = 320;
export const COMPRESSION_KEEPS = 0.62;
export const ORACLE_CAP = 12;
export const PINNED_CAP = 6;
const MEMORY_BASE_KB = 8;
const ORACLE_ENTRY_BYTES = 512;

export interface EngineState {
  oracleSize: number;
  pinnedFacts: number;
  memoryKb: number;
  latencyMs: number;
}

export function promptTokens(messages: readonly ChatMessage[]): number {
  return messages.reduce((n, m) => n + estimateTokens(m.content) + 4, 0);
}

// What the engine sends on: a first turn as it is, a later one compressed, within the budget.
export function compressedTokens(prompt: number, firstTurn: boolean, switches: EngineSwitches): number {
  if (firstTurn) return prompt;
  const compressed = Math.round(prompt * COMPRESSION_KEEPS);
  return switches.bounded ? Math.min(compressed, PROMPT_BUDGET) : compressed;
}

const hasDigit = (text: string) => /\d/.test(text);

// The engine's state after indexing every message before the last one.
export function engineState(messages: readonly ChatMessage[], switches: EngineSwitches): EngineState {
  const earlier = messages.slice(0, -1);
  const facts = earlier.filter((m) => m.role === 'user' && hasDigit(m.content));
  const pinned = switches.bounded ? facts.slice(-PINNED_CAP) : facts;
  const oracleSize = switches.bounded ? Math.min(ORACLE_CAP, earlier.length) : earlier.length;
  const pinnedBytes = pinned.reduce((n, m) => n + Buffer.byteLength(m.content), 0);
  const memoryKb = MEMORY_BASE_KB + Math.ceil((oracleSize * ORACLE_ENTRY_BYTES + pinnedBytes) / 1024);
  return { oracleSize, pinnedFacts: pinned.length, memoryKb, latencyMs: 2 + oracleSize };
}

// The session a request belongs to: the one it names, else its conversation, else the
// conversation's opening messages.
export function sessionOf(headers: { session: string; conversation: string }, messages: readonly ChatMessage[]): string {
  if (headers.session !== '') return `s:${headers.session}`;
  if (headers.conversation !== '') return `c:${headers.conversation}`;
  const opening = messages.slice(0, 2).map((m) => `${m.role}:${m.content}`).join('\n');
  return `h:${createHash('sha256').update(opening).digest('hex').slice(0, 16)}`;
}

interface Remembered {
  session: string;
  text: string;
}

/** Statements the users told the engine, per user, oldest first. */
export class EngineMemory {
  private byUser = new Map<string, Remembered[]>();

  clear(): void {
    this.byUser.clear();
  }

  /** Keeps the user messages of a request that are statements, once per session. */
  remember(user: string, session: string, messages: readonly ChatMessage[]): void {
    const list = this.byUser.get(user) ?? [];
    for (const m of messages) {
      if (m.role !== 'user' || isRecallQuestion(m.content)) continue;
      if (list.some((r) => r.session === session && r.text === m.content)) continue;
      list.push({ session, text: m.content });
    }
    this.byUser.set(user, list);
  }

  /** What the engine may recall in this session: its own facts, or every session's when leaking. */
  recallable(user: string, session: string, switches: EngineSwitches): string[] {
    const list = this.byUser.get(user) ?? [];
    return list.filter((r) => switches.leakSessions || r.session === session).map((r) => r.text);
  }
}
