import { describe, expect, test } from 'vitest';
import type { AuditEvent } from './auditService';
import { auditLogCsv, recallLogCsv, requestLogCsv } from './logCsv';
import type { RecallLogRow, RequestLogRow } from '../persistence/logs';

const TS = '2025-03-01T10:00:01.000Z';

describe('the request log as CSV', () => {
  const row = (fields: Partial<RequestLogRow>): RequestLogRow => ({
    id: 'm',
    ts: TS,
    model: 'gpt-4o-mini',
    tokensIn: 400,
    tokensOut: 600,
    recall: 2,
    cost: 0.0012,
    ...fields,
  });
  test.each<[string, Partial<RequestLogRow>, string]>([
    ['figures as numbers, the cost with 6 decimals', {}, `"${TS}","gpt-4o-mini",400,600,2,0.001200`],
    ['a model with a double quote', { model: 'my "fast" model' }, `"${TS}","my ""fast"" model",400,600,2,0.001200`],
    ['a model that reads as a formula', { model: '=cmd|"/c calc"!A1' }, `"${TS}","'=cmd|""/c calc""!A1",400,600,2,0.001200`],
    ['a model beginning with a minus', { model: '-1+1' }, `"${TS}","'-1+1",400,600,2,0.001200`],
    ['no model', { model: '—' }, `"${TS}","—",400,600,2,0.001200`],
    ['a large cost and no tokens', { cost: 1234.5, tokensIn: 0, tokensOut: 0, recall: 0 }, `"${TS}","gpt-4o-mini",0,0,0,1234.500000`],
    ['a negative cost stays a number', { cost: -0.25 }, `"${TS}","gpt-4o-mini",400,600,2,-0.250000`],
  ])('%s', (_, fields, line) => {
    expect(requestLogCsv([row(fields)])).toBe(`timestamp,model,tokens_in,tokens_out,recall,cost_usd\n${line}`);
  });

  test('no rows: the header alone, and lines joined by a line feed with none at the end', () => {
    expect(requestLogCsv([])).toBe('timestamp,model,tokens_in,tokens_out,recall,cost_usd');
    expect(requestLogCsv([row({}), row({ ts: 'b' })]).split('\n')).toHaveLength(3);
  });
});

describe('the audit log as CSV', () => {
  const event = (fields: Partial<AuditEvent>): AuditEvent => ({
    id: 'e',
    category: 'export',
    action: 'export.csv.requests',
    details: 'rows=12',
    ts: TS,
    ...fields,
  });
  test.each<[string, Partial<AuditEvent>, string]>([
    ['every text quoted', {}, `"${TS}","export","export.csv.requests","rows=12"`],
    ['no details: empty quotes', { details: null }, `"${TS}","export","export.csv.requests",""`],
    ['details over two lines with a comma', { details: 'line one,\nline two' }, `"${TS}","export","export.csv.requests","line one,\nline two"`],
    ['details beginning with @', { details: '@SUM(A1:A9)' }, `"${TS}","export","export.csv.requests","'@SUM(A1:A9)"`],
    ['details beginning with a tab', { details: '\tx' }, `"${TS}","export","export.csv.requests","'\tx"`],
    ['details beginning with a carriage return', { details: '\rx' }, `"${TS}","export","export.csv.requests","'\rx"`],
    ['a category and an action from elsewhere', { category: '+cat', action: '=act' }, `"${TS}","'+cat","'=act","rows=12"`],
    ['a stored time that is no time', { ts: '-2025' }, `"'-2025","export","export.csv.requests","rows=12"`],
  ])('%s', (_, fields, line) => {
    expect(auditLogCsv([event(fields)])).toBe(`timestamp,category,action,details\n${line}`);
  });
});

describe('the recall log as CSV', () => {
  const row = (fields: Partial<RecallLogRow>): RecallLogRow => ({
    id: 'm',
    ts: TS,
    conversationTitle: 'Fjords',
    snippet: 'not exported',
    recallCount: 3,
    keywords: ['alpha', 'beta'],
    ...fields,
  });
  test.each<[string, Partial<RecallLogRow>, string]>([
    ['keywords joined by "; "', {}, `"${TS}","Fjords",3,"alpha; beta"`],
    ['no keywords', { keywords: [] }, `"${TS}","Fjords",3,""`],
    ['a title with quotes and a line break', { conversationTitle: 'Om "fjorder"\nog fjell' }, `"${TS}","Om ""fjorder""\nog fjell",3,"alpha; beta"`],
    ['non-ASCII kept as it is', { conversationTitle: 'Blåbær på Ærøy', keywords: ['søk', 'ØL'] }, `"${TS}","Blåbær på Ærøy",3,"søk; ØL"`],
    ['a title and keywords that read as formulas', { conversationTitle: '=1+1', keywords: ['-x', 'y'] }, `"${TS}","'=1+1",3,"'-x; y"`],
    ['a keyword with a comma inside one field', { keywords: ['a, b', 'c'] }, `"${TS}","Fjords",3,"a, b; c"`],
  ])('%s', (_, fields, line) => {
    expect(recallLogCsv([row(fields)])).toBe(`timestamp,conversation,recall_count,keywords\n${line}`);
  });
});
