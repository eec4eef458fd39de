// What the page says about a document: its token estimate and size, and the totals line.
import type { KnowledgeDoc } from '../stores/knowledgeStore';
import { estimateTokens } from '../lib/knowledge/knowledgeText';

// "~" tokens, a blank, the tokens word, " · ", the characters and " chars".
export function sizeLine(doc: KnowledgeDoc, tokensWord: string): string {
  return `~${estimateTokens(doc.content)} ${tokensWord} · ${doc.content.length} chars`;
}

// The import date in the locale's date form; a stored text that is not a date stays as it is.
export function importDate(createdAt: string): string {
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? createdAt : date.toLocaleDateString();
}

// A totals text with its literal "${tokens}" and "${count}" replaced.
export function fillTotals(template: string, docs: readonly KnowledgeDoc[]): string {
  const tokens = docs.reduce((sum, doc) => sum + estimateTokens(doc.content), 0);
  return template
    .split('${tokens}')
    .join(tokens.toLocaleString())
    .split('${count}')
    .join(String(docs.length));
}
