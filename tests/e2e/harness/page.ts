// What the suites ask of a page, and what they compute in Node to compare it with.
import { createHash } from 'node:crypto';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { artifactsDir } from './app';
import { decodePng, type Image } from './png';
import { poll, type Session } from './webdriver';

// The "'sha256-<base64>'" source of every script file under `dir`, sorted.
export async function scriptHashSources(dir: string): Promise<string[]> {
  const sources: string[] = [];
  for (const entry of await readdir(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile() || !/\.m?js$/.test(entry.name)) continue;
    const bytes = await readFile(join(entry.parentPath, entry.name));
    sources.push(`'sha256-${createHash('sha256').update(bytes).digest('base64')}'`);
  }
  return sources.sort();
}

// The source list of one directive of a policy, or undefined when the policy has none.
export function directiveSources(policy: string, name: string): string[] | undefined {
  for (const directive of policy.split(';')) {
    const [directiveName, ...sources] = directive.trim().split(/\s+/);
    if (directiveName?.toLowerCase() === name) return sources;
  }
  return undefined;
}

export interface InterfaceState {
  href: string;
  title: string;
  rootText: string | null;
  htmlClasses: string[];
}

const READ_INTERFACE = `return {
  href: location.href,
  title: document.title,
  rootText: document.getElementById('root')?.textContent ?? null,
  htmlClasses: [...document.documentElement.classList],
}`;

// The page's side of `inPage` scripts: `call` makes a host call as the shell module does, and
// the script body's value or failure comes back to Node.
const PRELUDE = `
  const call = (cmd, args) =>
    window.webkit.messageHandlers.tvq.postMessage(JSON.stringify({ cmd, args }))
      .then((answer) => JSON.parse(answer));
  const settle = (work, done) => work.then(
    (value) => done({ ok: true, value }),
    (error) => done({ ok: false, value: String(error?.message ?? error) }));
`;

interface Outcome<T> {
  ok: boolean;
  value: T | string;
}

// Runs `body` as an async function in the page with `args` as its array of arguments; answers its
// value, or throws with its failure.
export async function inPage<T>(session: Session, body: string, args: unknown[] = []): Promise<T> {
  const outcome = await session.executeAsync<Outcome<T>>(
    `${PRELUDE}
     const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     settle((async () => { ${body} })(), done);`,
    args,
  );
  if (!outcome.ok) throw new Error(`the page failed: ${String(outcome.value)}`);
  return outcome.value as T;
}

// Types `text` into the page's message box as a user would (the value through the element's own
// setter, so React sees the change) and presses Enter: in a form that submits it, elsewhere the
// box's own key handler sends. Like a user it waits for the box first: the page's path can change
// before the chat page has rendered it, and it is disabled while an answer is being finished.
export async function sendMessage(
  session: Session,
  text: string,
  timeoutMs = 20_000,
): Promise<void> {
  await poll(
    () =>
      inPage<string>(
        session,
        `const box = document.querySelector('textarea, input[type=text]');
         return box === null ? 'missing' : box.disabled ? 'disabled' : 'ready';`,
      ),
    (state) => state === 'ready',
    { timeoutMs, what: 'the message box to take a message' },
  );
  return inPage<void>(
    session,
    `const box = document.querySelector('textarea, input[type=text]');
     if (!box || box.disabled) throw new Error('no message box to type into');
     const proto = box instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;
     Object.getOwnPropertyDescriptor(proto.prototype, 'value').set.call(box, args[0]);
     box.dispatchEvent(new Event('input', { bubbles: true }));
     box.focus();
     await new Promise((resolve) => requestAnimationFrame(resolve));
     if (box.form) box.form.requestSubmit();
     else box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true }));
     return null;`,
    [text],
  );
}

// Waits until the page script `script` (run as `inPage` runs it) answers true.
export function waitForScript(session: Session, what: string, script: string, timeoutMs = 30_000): Promise<boolean> {
  return poll(() => inPage<boolean>(session, script), (ok) => ok, { timeoutMs, what });
}

// Waits until #root shows `text` (among whatever else it shows, such as a banner) and returns what
// the page looked like then.
export function waitForRootText(
  session: Session,
  text: string,
  timeoutMs = 20_000,
): Promise<InterfaceState> {
  return poll(
    () => session.execute<InterfaceState>(READ_INTERFACE),
    (state) => state.rootText?.includes(text) ?? false,
    { timeoutMs, what: `#root to show ${JSON.stringify(text)}` },
  );
}

// WebKitGTK answers a screenshot with whatever the view holds at that moment: it does not wait for
// a frame of the page. Right after start-up the page's first frame can still be on its way to the
// window while the document is ready, and the screenshot then shows the bare view (white). Takes
// screenshots into `file` until the `measure` of one is accepted, and returns that measure; the
// last screenshot taken stays in `file` either way.
export function screenshotShowing<T>(
  session: Session,
  file: string,
  measure: (image: Image) => T,
  accept: (measured: T) => boolean,
  what: string,
  timeoutMs = 10_000,
): Promise<T> {
  return poll(
    async () => measure(decodePng(await session.screenshot(file))),
    accept,
    { timeoutMs, what: `a screenshot showing ${what}` },
  );
}

// The Content-Security-Policy header of a second request for the page, made from the page.
export interface FetchedPolicy {
  status?: number;
  policy?: string | null;
  error?: string;
}

export function fetchPagePolicy(session: Session, path = '/index.html'): Promise<FetchedPolicy> {
  return session.execute<FetchedPolicy>(
    `return fetch(location.origin + arguments[0], { cache: 'no-store' }).then(
      (response) => ({
        status: response.status,
        policy: response.headers.get('content-security-policy'),
      }),
      (error) => ({ error: String(error) }),
    )`,
    [path],
  );
}

export interface Violation {
  effectiveDirective: string;
  violatedDirective: string;
  originalPolicy: string;
  blockedURI: string;
  disposition: string;
}

const VIOLATION_FIELDS = `(event) => ({
  effectiveDirective: event.effectiveDirective,
  violatedDirective: event.violatedDirective,
  originalPolicy: event.originalPolicy,
  blockedURI: event.blockedURI,
  disposition: event.disposition,
})`;

export interface InlineScriptOutcome {
  // Whether the inline script ran.
  ran: boolean;
  // The violation the page reported, null when none came within the bound.
  violation: Violation | null;
}

// Inserts an inline script. A policy without 'unsafe-inline' blocks it and reports a violation
// that carries the policy the document was served with.
export function insertInlineScript(
  session: Session,
  boundMs = 5_000,
): Promise<InlineScriptOutcome> {
  return session.execute<InlineScriptOutcome>(
    `const boundMs = arguments[0];
    const fields = ${VIOLATION_FIELDS};
    return new Promise((resolve) => {
      const finish = (violation) => {
        clearTimeout(timer);
        document.removeEventListener('securitypolicyviolation', onViolation);
        resolve({ ran: window.__tvqInlineRan === true, violation });
      };
      const onViolation = (event) => {
        if (event.effectiveDirective.startsWith('script-src')) finish(fields(event));
      };
      const timer = setTimeout(() => finish(null), boundMs);
      document.addEventListener('securitypolicyviolation', onViolation);
      const script = document.createElement('script');
      script.textContent = 'window.__tvqInlineRan = true';
      document.head.appendChild(script);
      script.remove();
    })`,
    [boundMs],
  );
}

export interface ForeignFetchOutcome {
  // How the fetch settled: rejected with an error name and message, or fulfilled with a status.
  settled:
    { rejected: true; name: string; message: string } | { rejected: false; status: number } | null;
  violation: Violation | null;
}

// Fetches `url` from the page and reports how it settled and the violation it caused, if any.
export function fetchFromPage(
  session: Session,
  url: string,
  boundMs = 5_000,
): Promise<ForeignFetchOutcome> {
  return session.execute<ForeignFetchOutcome>(
    `const [url, boundMs] = arguments;
    const fields = ${VIOLATION_FIELDS};
    return new Promise((resolve) => {
      let settled = null;
      let violation = null;
      const finish = () => {
        clearTimeout(timer);
        document.removeEventListener('securitypolicyviolation', onViolation);
        resolve({ settled, violation });
      };
      const onViolation = (event) => {
        if (!event.blockedURI.startsWith(new URL(url).origin)) return;
        violation = fields(event);
        if (settled) finish();
      };
      const timer = setTimeout(finish, boundMs);
      document.addEventListener('securitypolicyviolation', onViolation);
      fetch(url).then(
        (response) => ({ rejected: false, status: response.status }),
        (error) => ({ rejected: true, name: error.name, message: String(error.message) }),
      ).then((outcome) => {
        settled = outcome;
        if (violation || !outcome.rejected) finish();
      });
    })`,
    [url, boundMs],
  );
}

// What #root shows once start-up has ended for a user who has not signed in: the sign-in page's
// heading, lead and button.
export const SIGNED_OUT_SCREEN_TEXT =
  'Welcome to TarvolineSign in with your Ombrix account to start chatting and saving tokens.Sign in with Ombrix';

// What the splash shows while a window's start-up runs (the text is not translated).
const SPLASH_TEXT = 'Loading...';

// Waits until the window has left its splash, that is until its start-up has ended.
export function waitForStartUp(session: Session, timeoutMs = 20_000): Promise<InterfaceState> {
  return poll(
    () => session.execute<InterfaceState>(READ_INTERFACE),
    (state) => !!state.rootText && !state.rootText.includes(SPLASH_TEXT),
    { timeoutMs, what: 'the window to leave its splash' },
  );
}

// The path the page's router shows.
export function currentPath(session: Session): Promise<string> {
  return session.execute<string>('return location.pathname');
}

// Waits until the page shows `path` and answers what the page looked like then.
export function waitForPath(
  session: Session,
  path: string,
  timeoutMs = 20_000,
): Promise<InterfaceState> {
  return poll(
    () => session.execute<InterfaceState>(READ_INTERFACE),
    (state) => new URL(state.href).pathname === path,
    { timeoutMs, what: `the page to show ${path}` },
  );
}

// While an answer streams, its row holds the text so far followed by this notice (what it must say
// if the program ends mid-answer); a finished answer replaces it.
export const LOST_NOTICE = 'Connection to the Tarvo service was lost. Please try again in a moment.';

// The condition on `messages` of a stored answer that has finished streaming.
export const FINISHED_ANSWER_SQL =
  `role = 'assistant' AND content <> '' AND substr(content, -${LOST_NOTICE.length}) <> '${LOST_NOTICE}'`;

// Reads the local database through the window's own SQL plug-in, as the interface does.
export function queryLocalDb<T>(session: Session, sql: string, values: unknown[] = []): Promise<T[]> {
  return inPage<T[]>(
    session,
    `const db = await call('plugin:sql|load', { db: 'sqlite:tvq.db' });
     return call('plugin:sql|select', { db, values: args[1], query: args[0] });`,
    [sql, values],
  );
}

// Two animation frames: whatever the last change of state drew is on screen.
export async function nextFrames(session: Session): Promise<void> {
  await inPage<null>(
    session,
    'await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return null;',
  );
}

// Opens `path` as the interface's own links do (the router hears the history change), then waits
// for the page to show it.
export async function navigateTo(session: Session, path: string): Promise<void> {
  await inPage<null>(
    session,
    `history.pushState({}, '', args[0]); dispatchEvent(new PopStateEvent('popstate')); return null;`,
    [path],
  );
  await waitForPath(session, new URL(path, 'tvq://page').pathname);
}

// A picture of the window in the artefacts directory as `name`.png, once a theme's colour
// transition has run out and the page's last change has been drawn.
export async function shootSettled(session: Session, name: string): Promise<void> {
  await new Promise((resolve) => setTimeout(resolve, 300)); // a theme's transition
  await nextFrames(session);
  await session.screenshot(join(artifactsDir, `${name}.png`));
}

// Pictures `prefix`-`name` of the page in the four looks, starting from dark English and ending
// there: each language's look once the page shows the given text of it.
export async function shootFourLooks(
  session: Session,
  prefix: string,
  name: string,
  shownInNorwegian: string,
  shownInEnglish: string,
): Promise<void> {
  await shootSettled(session, `${prefix}-${name}-dark-en`);
  await clickButton(session, 'Switch to light mode');
  await shootSettled(session, `${prefix}-${name}-light-en`);
  await clickButton(session, 'Norsk');
  await waitForRootText(session, shownInNorwegian);
  await shootSettled(session, `${prefix}-${name}-light-nb`);
  await clickButton(session, 'Bytt til mørkt tema');
  await shootSettled(session, `${prefix}-${name}-dark-nb`);
  await clickButton(session, 'English');
  await waitForRootText(session, shownInEnglish);
}

// Switches the theme and the language through the title bar's own buttons, as a user would, and
// waits until the new look is drawn.
export async function showIn(session: Session, theme: 'dark' | 'light', language: 'en' | 'nb'): Promise<void> {
  const state = () =>
    inPage<{ dark: boolean; lang: string }>(
      session,
      `return { dark: document.documentElement.classList.contains('dark'), lang: document.querySelector('[aria-label="Norsk"]') ? 'en' : 'nb' };`,
    );
  if ((await state()).dark !== (theme === 'dark')) {
    await inPage<null>(
      session,
      `document.querySelector('header button[aria-label^="Switch to"], header button[aria-label^="Bytt til"]').click(); return null;`,
    );
  }
  if ((await state()).lang !== language) await clickButton(session, language === 'nb' ? 'Norsk' : 'English');
  await poll(state, (s) => s.dark === (theme === 'dark') && s.lang === language, {
    timeoutMs: 10_000,
    what: `${theme}, ${language}`,
  });
  await nextFrames(session);
}

// Clicks the enabled button whose accessible name (aria-label, else its text) is `name`, inside the
// first element that `within` selects (default: the whole document), as soon as there is exactly
// one. Several such buttons are a mistake of the test's, not something to wait out.
export async function clickButton(
  session: Session,
  name: string,
  {
    within = 'body',
    timeoutMs = 10_000,
    endsTheProgram = false,
  }: { within?: string; timeoutMs?: number; endsTheProgram?: boolean } = {},
): Promise<void> {
  // A click that ends the program is made after the script has answered: otherwise the program
  // can end before the answer, and the click seems never made.
  const click = endsTheProgram ? 'setTimeout(() => named[0].click(), 0)' : 'named[0].click()';
  const found = await poll(
    () =>
      session.execute<number>(
        `const [name, within] = arguments;
        const scope = document.querySelector(within);
        if (!scope) return 0;
        const named = [...scope.querySelectorAll('button')].filter((button) =>
          !button.disabled &&
          (button.getAttribute('aria-label') ?? button.textContent ?? '').trim() === name);
        if (named.length === 1) ${click};
        return named.length;`,
        [name, within],
      ),
    (count) => count > 0,
    { timeoutMs, what: `a button named ${JSON.stringify(name)} in ${within}` },
  );
  if (found > 1) throw new Error(`${found} buttons named ${JSON.stringify(name)} in ${within}`);
}

// Presses `keys` until `probe` yields a value `accept` takes: a key pressed while the window is
// still putting a page up can be lost on a busy machine, and a user whose key did nothing presses
// it again. Each press has `settleMs` to show its effect before the next, so that a key that
// toggles is not pressed twice before the first press could show.
export async function pressUntil<T>(
  session: Session,
  keys: (string | string[])[],
  probe: () => Promise<T>,
  accept: (value: T) => boolean,
  what: string,
  settleMs = 10_000,
): Promise<T> {
  return poll(
    async () => {
      const now = await probe();
      if (accept(now)) return now;
      await session.pressKeys(...keys);
      return poll(probe, accept, { timeoutMs: settleMs, retryAfter: true, what }).catch(() => now);
    },
    accept,
    { timeoutMs: 60_000, what },
  );
}
