// Attachments and saved answers in the real window, against the stand-in portal and proxy: a text
// file dropped on the page and a PDF chosen in the file picker become attachments (the PDF's text
// through the portal's conversion), a prompt that asks to save the answer into a folder of the
// home directory writes it there under the dated name, and a file that already exists is only
// replaced after the native dialog asked (declining keeps it).
import { execFile } from 'node:child_process';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { endFileRun, startSignedInRun, type AccountRun } from '../harness/account';
import { artifactsDir } from '../harness/app';
import { clickButton, inPage, sendMessage, waitForRootText } from '../harness/page';
import { startStandIns, type StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const EMAIL = 'attacher@tarvoline.test';
const run$ = promisify(execFile);

// A small one-page PDF whose page draws two lines of text.
function onePagePdf(lines: string[]): Buffer {
  const content = lines.map((line, i) => `BT /F1 14 Tf 72 ${720 - i * 20} Td (${line}) Tj ET`).join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let pdf = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(pdf.length);
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) pdf += `${String(offset).padStart(10, '0')} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(pdf, 'latin1');
}

function chips(session: Session): Promise<string[]> {
  return inPage<string[]>(
    session,
    `return [...document.querySelectorAll('[data-testid="attachment-chip"]')].map((c) => c.textContent);`,
  );
}

function waitForChips(session: Session, names: string[]): Promise<string[]> {
  return poll(() => chips(session), (shown) => names.every((n) => shown.includes(n)), {
    timeoutMs: 15_000,
    what: `the chips ${names.join(', ')}`,
  });
}

interface StoredMessage {
  role: string;
  content: string;
}

function storedMessages(session: Session): Promise<StoredMessage[]> {
  return inPage<StoredMessage[]>(
    session,
    `const db = await call('plugin:sql|load', { db: 'sqlite:tvq.db' });
     return call('plugin:sql|select', { db, values: [], query: 'SELECT role, content FROM messages ORDER BY ts' });`,
  );
}

function saveStatus(session: Session): Promise<{ state: string; text: string } | null> {
  return inPage(
    session,
    `const box = document.querySelector('[data-testid="save-status"]');
     return box ? { state: box.dataset.state, text: box.textContent } : null;`,
  );
}

async function shoot(session: Session, name: string): Promise<void> {
  await session.screenshot(join(artifactsDir, `attachments-${name}.png`));
}

let standIns: StandIns;
let run: AccountRun | undefined;

beforeAll(async () => {
  standIns = await startStandIns();
  run = await startSignedInRun(standIns, { email: EMAIL, name: 'attachments', user: { balance: 25 } });
});

afterAll(() => endFileRun(run, standIns));

describe('attachments', () => {
  test('a text file dropped on the page becomes an attachment, with the overlay while it is dragged', async () => {
    const session = run!.app.session;
    await poll(
      () => inPage<boolean>(session, `return document.querySelector('[data-testid="chat-column"]') !== null;`),
      (shown) => shown,
      { timeoutMs: 15_000, what: 'the chat page' },
    );
    await inPage(
      session,
      `const file = new File(['# Dropped notes\\nfirst line'], 'dropped.md', { type: '' });
       const data = new DataTransfer();
       data.items.add(file);
       const column = document.querySelector('[data-testid="chat-column"]');
       const target = document.querySelector('[data-testid="chat-empty"]') ?? column;
       target.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: data }));
       target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }));
       window.__tvqDrop = data;
       return null;`,
    );
    await poll(
      () => inPage<boolean>(session, `return document.querySelector('[data-testid="drop-overlay"]') !== null;`),
      (shown) => shown,
      { timeoutMs: 5_000, what: 'the drop overlay' },
    );
    await shoot(session, 'drop-overlay');
    await inPage(
      session,
      `const target = document.querySelector('[data-testid="chat-empty"]') ?? document.querySelector('[data-testid="chat-column"]');
       target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: window.__tvqDrop }));
       return null;`,
    );
    expect(await waitForChips(session, ['dropped.md'])).toEqual(['dropped.md']);
    expect(
      await inPage<boolean>(session, `return document.querySelector('[data-testid="drop-overlay"]') === null;`),
    ).toBe(true);
  });

  test('a PDF chosen in the picker is converted by the portal and goes with the next message', async () => {
    const session = run!.app.session;
    const pdfPath = join(run!.profile.home, 'report.pdf');
    await writeFile(pdfPath, onePagePdf(['Quarterly figures', 'Revenue rose by 12 percent']));
    const mark = await standIns.logMark();
    await session.sendKeys(await session.findElement('[data-testid="attach-picker"]'), pdfPath);
    expect(await waitForChips(session, ['dropped.md', 'report.pdf'])).toEqual(['dropped.md', 'report.pdf']);
    const [upload] = await standIns.logSince(mark, '/api/ai/attachments');
    expect(upload).toMatchObject({ method: 'POST', status: 200, note: { file: { filename: 'report.pdf' } } });
    await shoot(session, 'chips-dark-en');

    await sendMessage(session, 'What do these say?');
    const stored = await poll(
      () => storedMessages(session),
      (rows) => rows.some((r) => r.role === 'user'),
      { timeoutMs: 15_000, what: 'the message to be stored' },
    );
    const question = stored.find((r) => r.role === 'user')!.content;
    expect(question).toContain('dropped.md');
    expect(question).toContain('# Dropped notes');
    expect(question).toContain('Quarterly figures\nRevenue rose by 12 percent');
    expect(question.endsWith('What do these say?')).toBe(true);
    expect(await chips(session)).toEqual([]);
  });
});

describe('saved answers', () => {
  test('"save this to ~/notes/" writes the answer there under the dated name', async () => {
    const session = run!.app.session;
    await sendMessage(session, 'Explain QUARN and save this to ~/notes/');
    const folder = join(run!.profile.home, 'notes');
    // The file is written beside its final name first and then renamed, so a listing may catch
    // the hidden temporary file; the answer is there once its own name is.
    const names = await poll(
      async () => (await readdir(folder).catch(() => [] as string[])).filter((name) => !name.startsWith('.')),
      (found) => found.length === 1,
      { timeoutMs: 30_000, what: 'the answer to be saved in ~/notes' },
    );
    expect(names[0]).toMatch(/^tarvo-svar-\d{8}-\d{6}\.md$/);
    const written = await readFile(join(folder, names[0]!), 'utf8');
    const answers = (await storedMessages(session)).filter((r) => r.role === 'assistant');
    expect(written.length).toBeGreaterThan(20);
    expect(answers.at(-1)!.content).toContain(written.trim().split('\n')[0]!);
    const status = await poll(() => saveStatus(session), (s) => s?.state === 'ok', {
      timeoutMs: 5_000,
      what: 'the save status',
    });
    expect(status!.text).toBe(`Response saved to ${join(folder, names[0]!)}`);
    await shoot(session, 'saved-dark-en');
  });

  test('an existing file is replaced only after the dialog asked; declining keeps it', async () => {
    const session = run!.app.session;
    const target = join(run!.profile.home, 'keep', 'existing.md');
    await mkdir(join(run!.profile.home, 'keep'), { recursive: true });
    await writeFile(target, 'keep me');
    await sendMessage(session, 'Now write a haiku and save it to ~/keep/existing.md');
    // The native dialog names the file; Escape declines.
    const { stdout } = await run$('xdotool', ['search', '--sync', '--name', 'Replace file\\?'], {
      timeout: 30_000,
    });
    const windowId = stdout.trim().split('\n')[0]!;
    await run$('xdotool', ['windowactivate', '--sync', windowId, 'key', 'Escape']);
    const status = await poll(() => saveStatus(session), (s) => s?.state === 'err', {
      timeoutMs: 10_000,
      what: 'the status after declining',
    });
    expect(status!.text).toBe(`Response not saved: ${target} was left as it was`);
    expect(await readFile(target, 'utf8')).toBe('keep me');
    await shoot(session, 'kept-dark-en');
  });

  test('the shortcut menu, the chips and the status box in both themes and languages', async () => {
    const session = run!.app.session;
    const showMenu = async (name: string, label: string) => {
      await clickButton(session, label);
      await poll(
        () => inPage<boolean>(session, `return document.querySelector('[role="menu"]') !== null;`),
        (open) => open,
        { timeoutMs: 5_000, what: 'the shortcut menu' },
      );
      await shoot(session, `menu-${name}`);
      await clickButton(session, label);
    };
    await showMenu('dark-en', 'Commands');
    await clickButton(session, 'Switch to light mode');
    await showMenu('light-en', 'Commands');
    await clickButton(session, 'Norsk');
    await waitForRootText(session, 'FilRedigerVis');
    await showMenu('light-nb', 'Kommandoer');
    await clickButton(session, 'Bytt til mørkt tema');
    await showMenu('dark-nb', 'Kommandoer');
    await clickButton(session, 'English');
    await waitForRootText(session, 'FileEditViewSettingsHelp');
  });
});
