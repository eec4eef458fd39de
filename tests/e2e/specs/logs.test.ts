// The logs in the real window after a chat in the same run: two turns with the stand-in proxy (the
// second recalls the first), then each logs page lists its rows and writes its CSV through the
// native save dialog, read back from disk; each export is in the audit log. Screenshots of the hub
// and the three pages in both themes and both languages.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { watchForFileChooser } from '../harness/fileChooser';
import { clickButton, FINISHED_ANSWER_SQL, inPage, queryLocalDb, sendMessage, shootFourLooks, waitForPath, waitForRootText } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'logs@tarvoline.test', name: 'logs', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

const query = <T>(sql: string): Promise<T[]> => queryLocalDb<T>(session(), sql);

// Shots of the page in the four combinations, back in dark English at the end.
const shootAll = (name: string, shownInNorwegian: string, shownInEnglish: string): Promise<void> =>
  shootFourLooks(session(), 'logs', name, shownInNorwegian, shownInEnglish);

// The body rows of the page's table, each as its cells' texts.
function tableRows(testId: string): Promise<string[][]> {
  return inPage<string[][]>(
    session(),
    `return [...document.querySelectorAll('[data-testid="' + args[0] + '"] tbody tr')].map((tr) =>
       [...tr.querySelectorAll('td')].map((td) => td.textContent));`,
    [testId],
  );
}

// Exports the open page's CSV to a file in the profile's home and answers its lines once the
// export's audit event is written (it is written after the file).
async function exportCsv(name: string, action: string): Promise<string[]> {
  const target = join(file.run.profile.home, `${name}.csv`);
  const saveDialog = await watchForFileChooser(file.run.app.pid);
  await clickButton(session(), 'Export CSV');
  await saveDialog.save(target);
  await poll(
    () => query<{ details: string }>(`SELECT details FROM audit_log WHERE action = '${action}'`),
    (rows) => rows.length === 1,
    { timeoutMs: 10_000, what: `the ${action} event in the audit log` },
  );
  return (await readFile(target, 'utf8')).split('\n');
}

test('a chat of two turns, the second recalling the first', async () => {
  await sendMessage(session(), 'My favourite fjord is the Geirangerfjord in Norway');
  await poll(
    () => query<{ n: number }>(`SELECT COUNT(*) AS n FROM messages WHERE ${FINISHED_ANSWER_SQL}`),
    (rows) => rows[0]!.n === 1,
    { timeoutMs: 30_000, what: 'the first answer stored' },
  );
  await sendMessage(session(), 'Which fjord did I say was my favourite?');
  const stored = await poll(
    () =>
      query<{ recall_count: number; recall_keywords: string | null }>(
        `SELECT recall_count, recall_keywords FROM messages WHERE ${FINISHED_ANSWER_SQL} ORDER BY ts`,
      ),
    (rows) => rows.length === 2 && rows[1]!.recall_count > 0,
    { timeoutMs: 30_000, what: 'the second answer stored with its recall' },
  );
  expect(JSON.parse(stored[1]!.recall_keywords ?? '[]')).not.toEqual([]);
});

test('the hub leads to the request log, which lists both answers and exports them', async () => {
  await session().navigate('tvq://localhost/logs');
  await waitForRootText(session(), 'Recall details');
  await shootAll('hub', 'Gjenkallingsdetaljer', 'Recall details');

  await clickButton(session(), 'Request logEvery chat request with its model, tokens, recall and cost.');
  await waitForPath(session(), '/logs/requests');
  const rows = await poll(() => tableRows('request-log'), (r) => r.length === 2, {
    timeoutMs: 10_000,
    what: 'the two answers in the request log',
  });
  // Newest first: the second answer recalled something, the first did not.
  expect(rows[0]![3]).toMatch(/^[1-9]\d*$/);
  expect(rows[1]![3]).toBe('—');
  for (const row of rows) expect(row[4]).toMatch(/^\d+\.\d{4,6} USD$/);
  await shootAll('requests', 'Forespørselslogg', 'Request log');

  const lines = await exportCsv('requests', 'export.csv.requests');
  expect(lines[0]).toBe('timestamp,model,tokens_in,tokens_out,recall,cost_usd');
  expect(lines).toHaveLength(3);
  for (const line of lines.slice(1)) expect(line).toMatch(/^"\d{4}-\d\d-\d\dT[\d:.]+Z","[^"]+",\d+,\d+,\d+,-?\d+\.\d{6}$/);
  expect(lines[1]).toMatch(/,[1-9]\d*,-?\d+\.\d{6}$/);
  const [event] = await query<{ details: string }>("SELECT details FROM audit_log WHERE action = 'export.csv.requests'");
  expect(event!.details).toBe('rows=2');
});

test('the audit log lists the sign-in and the export, and exports itself', async () => {
  await session().navigate('tvq://localhost/logs/audit');
  const rows = await poll(() => tableRows('audit-log'), (r) => r.length >= 2, {
    timeoutMs: 10_000,
    what: 'the events in the audit log',
  });
  expect(rows.map((r) => r.slice(1, 3))).toEqual(
    expect.arrayContaining([
      ['Export', 'export.csv.requests'],
      ['Authentication', 'auth.login.success'],
    ]),
  );
  expect(rows[0]![0]).toMatch(/\d\d:\d\d:\d\d/);
  await shootAll('audit', 'Revisjonslogg', 'Audit log');

  const lines = await exportCsv('audit', 'export.csv.audit');
  expect(lines[0]).toBe('timestamp,category,action,details');
  expect(lines).toContainEqual(expect.stringMatching(/^"[^"]+","export","export\.csv\.requests","rows=2"$/));
  expect(lines).toContainEqual(expect.stringMatching(/^"[^"]+","auth","auth\.login\.success",""$/));
  expect(lines).toHaveLength(rows.length + 1);
});

test('the recall log lists the answer that recalled, with its keywords, and exports it', async () => {
  await session().navigate('tvq://localhost/logs/recall');
  const rows = await poll(() => tableRows('recall-log'), (r) => r.length === 1, {
    timeoutMs: 10_000,
    what: 'the answer in the recall log',
  });
  const tags = await inPage<string[]>(
    session(),
    `return [...document.querySelectorAll('[data-testid="recall-keywords"] bdi')].map((b) => b.textContent);`,
  );
  expect(tags.length).toBeGreaterThan(0);
  expect(rows[0]![2]).toMatch(/^[1-9]\d*$/);
  await shootAll('recall', 'Gjenkallingsdetaljer', 'Recall details');

  const lines = await exportCsv('recall', 'export.csv.recall');
  expect(lines[0]).toBe('timestamp,conversation,recall_count,keywords');
  expect(lines).toHaveLength(2);
  const [title] = await query<{ title: string }>('SELECT title FROM conversations');
  const quoted = `"${title!.title.replaceAll('"', '""')}"`;
  expect(lines[1]).toBe(`${lines[1]!.split(',')[0]},${quoted},${rows[0]![2]},"${tags.join('; ')}"`);
});
