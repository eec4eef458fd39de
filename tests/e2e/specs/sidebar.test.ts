// The chat page's conversation sidebar in the real window: after a restart the stored
// conversations are listed and open with their messages; a conversation is renamed, exported
// through the native save dialog (the file read back) and deleted. And a real PDF, chosen in the
// native open dialog, lands in the knowledge base with its text.
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { makePdf } from '../../../web/src/test/pdfFixture';
import { artifactsDir, launchApp } from '../harness/app';
import { watchForFileChooser } from '../harness/fileChooser';
import { clickButton, FINISHED_ANSWER_SQL, inPage, queryLocalDb, sendMessage, waitForPath, waitForRootText, waitForStartUp } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'sidebar@tarvoline.test', name: 'sidebar', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

const query = <T>(sql: string): Promise<T[]> => queryLocalDb<T>(session(), sql);

// The entries of the sidebar, by group heading.
function sidebarEntries(): Promise<string[]> {
  return inPage<string[]>(
    session(),
    `const bar = document.querySelector('[data-testid="chat-sidebar"] nav');
     return bar ? [...bar.querySelectorAll('li')].map((li) => li.textContent.trim()) : [];`,
  );
}

function waitForEntries(accept: (entries: string[]) => boolean, what: string): Promise<string[]> {
  return poll(sidebarEntries, accept, { timeoutMs: 15_000, what });
}

function pageText(): Promise<string> {
  return inPage<string>(session(), `return document.body.textContent;`);
}

// Right-clicks the sidebar entry whose text is `title`.
async function openEntryMenu(title: string): Promise<void> {
  await inPage(
    session(),
    `const entry = [...document.querySelectorAll('[data-testid="chat-sidebar"] li button')]
       .find((b) => b.textContent.trim() === args[0]);
     if (!entry) throw new Error('no entry ' + args[0]);
     const box = entry.getBoundingClientRect();
     entry.dispatchEvent(new MouseEvent('contextmenu', {
       bubbles: true, cancelable: true, button: 2, clientX: box.left + 20, clientY: box.top + 5 }));
     return null;`,
    [title],
  );
}

async function shoot(name: string): Promise<void> {
  await new Promise((resolve) => setTimeout(resolve, 300)); // a theme's transition
  await session().screenshot(join(artifactsDir, `sidebar-${name}.png`));
}

test('after a restart the stored conversation is listed and opens with its messages', async () => {
  await sendMessage(session(), 'Sidebar trip to Bergen');
  // The finished answer, not the partial row stored while it streams.
  const answered = await poll(
    () => query<{ content: string }>(`SELECT content FROM messages WHERE ${FINISHED_ANSWER_SQL}`),
    (rows) => rows.length === 1,
    { timeoutMs: 30_000, what: 'the finished answer stored' },
  );
  await waitForEntries((e) => e.includes('Sidebar trip to Bergen'), 'the new conversation listed');

  await file.run.app.quitByClosingWindow();
  file.run.app = await launchApp({ profile: file.run.profile, name: 'sidebar-restarted' });
  await waitForStartUp(session());
  await waitForPath(session(), '/chat');
  // The window opens on an empty page, and the stored conversation is there to go back to.
  await waitForEntries((e) => e.includes('Sidebar trip to Bergen'), 'the stored conversation listed after the restart');
  await clickButton(session(), 'Sidebar trip to Bergen', { within: '[data-testid="chat-sidebar"]' });
  // The answer's first line, as the page shows it (without the marks of its heading).
  const answer = answered[0]!.content.trim().split('\n')[0]!.replace(/^#+\s*/, '');
  await poll(pageText, (text) => text.includes(answer), {
    timeoutMs: 15_000,
    what: 'the stored answer on the page',
  });
  expect(await inPage<string>(session(), `return document.querySelector('[data-testid="chat-column"]').textContent;`)).toContain(
    'Sidebar trip to Bergen',
  );
});

test('screenshots of the sidebar in both themes and both languages', async () => {
  await waitForRootText(session(), 'FileEditViewSettingsHelp');
  await shoot('dark-en');
  await clickButton(session(), 'Switch to light mode');
  await shoot('light-en');
  await clickButton(session(), 'Norsk');
  await waitForRootText(session(), 'Samtaler');
  await shoot('light-nb');
  await clickButton(session(), 'Bytt til mørkt tema');
  await shoot('dark-nb');
  await clickButton(session(), 'English');
  await waitForRootText(session(), 'FileEditViewSettingsHelp');
});

test('rename, export (read back) and delete from the context menu', async () => {
  await openEntryMenu('Sidebar trip to Bergen');
  await shoot('menu');
  await clickButton(session(), 'Rename', { within: '[role="menu"]' });
  await inPage(
    session(),
    `const field = document.querySelector('[data-testid="chat-sidebar"] input');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, '  Bergen plans  ');
     field.dispatchEvent(new Event('input', { bubbles: true }));
     field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
     return null;`,
  );
  await waitForEntries((e) => e.includes('Bergen plans'), 'the renamed entry');
  await poll(
    () => query<{ title: string; auto_titled: number }>('SELECT title, auto_titled FROM conversations'),
    (rows) => rows.some((r) => r.title === 'Bergen plans' && r.auto_titled === 0),
    { timeoutMs: 10_000, what: 'the new title stored as the user’s own' },
  );

  const target = join(file.run.profile.home, 'Bergen-export.json');
  await openEntryMenu('Bergen plans');
  const saveDialog = await watchForFileChooser(file.run.app.pid);
  await clickButton(session(), 'Export', { within: '[role="menu"]' });
  await saveDialog.save(target);
  const exported = await poll(
    () => readFile(target, 'utf8').catch(() => ''),
    (text) => text !== '',
    { timeoutMs: 10_000, what: 'the exported file' },
  );
  const parsed = JSON.parse(exported) as {
    conversation: { title: string };
    messages: { role: string; content: string }[];
    exportedAt: string;
  };
  expect(Object.keys(parsed)).toEqual(['conversation', 'messages', 'exportedAt']);
  expect(parsed.conversation.title).toBe('Bergen plans');
  expect(parsed.messages.map((m) => m.role)).toEqual(['user', 'assistant']);
  expect(parsed.messages[0]!.content).toBe('Sidebar trip to Bergen');
  await poll(
    () => query<{ action: string }>("SELECT action FROM audit_log WHERE category = 'export'"),
    (rows) => rows.length === 1 && rows[0]!.action === 'export.json.conversation',
    { timeoutMs: 10_000, what: 'the export in the audit log' },
  );

  await openEntryMenu('Bergen plans');
  await clickButton(session(), 'Delete', { within: '[role="menu"]' });
  await waitForEntries((e) => e.length === 0, 'the list without the deleted conversation');
  await poll(
    () => query<{ n: number }>('SELECT (SELECT COUNT(*) FROM conversations) + (SELECT COUNT(*) FROM messages) AS n'),
    (rows) => rows[0]!.n === 0,
    { timeoutMs: 10_000, what: 'the conversation and its messages gone from the database' },
  );
  await waitForRootText(session(), 'No conversations yet');
});

test('a real PDF chosen in the knowledge base is read by the PDF library in its worker', async () => {
  const pdf = join(file.run.profile.openDialogDir, 'field-notes.pdf');
  await writeFile(pdf, makePdf([['Fjord survey notes', 'Depth 1308 metres'], ['Second page: glacier']]));
  await session().navigate('tvq://localhost/knowledge');
  await waitForRootText(session(), 'Knowledge Base');
  const openDialog = await watchForFileChooser(file.run.app.pid);
  await clickButton(session(), 'Upload Document');
  await openDialog.openTheOnlyFile();
  const rows = await poll(
    () => query<{ filename: string; content: string }>('SELECT filename, content FROM knowledge_docs'),
    (found) => found.length === 1,
    { timeoutMs: 40_000, what: 'the PDF stored in the knowledge base' },
  );
  expect(rows[0]).toEqual({
    filename: 'field-notes.pdf',
    content: 'Fjord survey notes Depth 1308 metres\n\nSecond page: glacier',
  });
  await clickButton(session(), 'field-notes.pdf');
  await poll(pageText, (text) => text.includes('Fjord survey notes Depth 1308 metres'), {
    timeoutMs: 10_000,
    what: 'the extracted text in the preview',
  });
  await shoot('knowledge-pdf');
});
