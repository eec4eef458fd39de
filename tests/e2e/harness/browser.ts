// A scripted system browser for a profile: `xdg-open` in the profile's bin directory, which the
// program finds first on its PATH and starts for every address it opens in the browser. It hands
// the address to scripted-browser.mjs, which loads it as a browser would (redirects included) and
// records what it saw.
import { chmod, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Profile } from './app';
import { poll } from './webdriver';

const SCRIPT = fileURLToPath(new URL('./scripted-browser.mjs', import.meta.url));

export interface BrowserHop {
  // Origin and path; the query is left out.
  address: string;
  status: number;
}

// One address the program opened: the hops it took, and the last page, or what stopped it.
export interface BrowserVisit {
  hops: BrowserHop[];
  title?: string | null;
  text?: string;
  error?: string;
}

export interface ScriptedBrowser {
  // Every visit so far, oldest first.
  visits(): Promise<BrowserVisit[]>;
  // Waits until at least `count` visits are recorded and answers them all.
  waitForVisits(count: number, timeoutMs?: number): Promise<BrowserVisit[]>;
}

// A POSIX shell word holding `text` literally.
function shellWord(text: string): string {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

// Installs the browser on `profile`; it trusts `caFile` (the stand-ins' development CA).
export async function installScriptedBrowser(
  profile: Profile,
  caFile: string,
): Promise<ScriptedBrowser> {
  const record = join(profile.root, 'browser-visits.jsonl');
  await writeFile(record, '');
  const launcher = join(profile.binDir, 'xdg-open');
  // The address is the one argument; it reaches the script as an argument, never as shell text.
  await writeFile(
    launcher,
    `#!/bin/sh\nexec ${[process.execPath, SCRIPT, caFile, record].map(shellWord).join(' ')} "$1"\n`,
  );
  await chmod(launcher, 0o755);

  const visits = async () =>
    (await readFile(record, 'utf8'))
      .split('\n')
      .filter((line) => line !== '')
      .map((line) => JSON.parse(line) as BrowserVisit);
  return {
    visits,
    waitForVisits: (count, timeoutMs = 20_000) =>
      poll(visits, (all) => all.length >= count, {
        timeoutMs,
        what: `the scripted browser to record ${count} visit(s)`,
      }),
  };
}
