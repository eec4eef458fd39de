// Runs the stand-in portal and proxy on the build's hosts and ports until SIGINT or SIGTERM.
//
//   node --import tsx devservices/src/main.ts [--auto-approve] [--no-log-file]
//
// The control token goes to .dev/devservices/control-token (readable by the user only) and is
// removed again at exit; the request log to .dev/devservices/requests.jsonl. Set
// TVQ_PROXY_UPSTREAM (and TVQ_PROXY_UPSTREAM_KEY, TVQ_PROXY_UPSTREAM_MODEL) to pass chats to a real
// OpenAI-compatible service.
import { randomBytes } from 'node:crypto';
import { chmodSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  controlTokenFileName,
  defaultStateDir,
  readBuildHosts,
  requestLogFileName,
} from './config';
import { upstreamFromEnv } from './proxy/upstream';
import { startDevServices } from './services';

async function main(): Promise<void> {
  const args = new Set(process.argv.slice(2));
  for (const a of args) {
    if (!['--auto-approve', '--no-log-file'].includes(a)) {
      console.error(`devservices: unknown argument ${a}`);
      process.exit(2);
    }
  }
  mkdirSync(defaultStateDir, { recursive: true, mode: 0o700 });
  chmodSync(defaultStateDir, 0o700);
  const tokenFile = join(defaultStateDir, controlTokenFileName);
  const token = randomBytes(32).toString('hex');

  const upstream = upstreamFromEnv();
  const hosts = readBuildHosts();
  let services;
  try {
    services = await startDevServices({
      hosts,
      controlToken: token,
      logFile: args.has('--no-log-file') ? null : join(defaultStateDir, requestLogFileName),
      upstream,
      settings: { autoApprove: args.has('--auto-approve') },
    });
  } catch (e) {
    const err = e as NodeJS.ErrnoException;
    if (err.code === 'EADDRINUSE') {
      console.error(
        `devservices: a port is already in use (${err.message}); is another copy running? (scripts/devservices stop)`,
      );
    } else {
      console.error('devservices: could not start:', err.message);
    }
    process.exit(1);
  }

  // Written only once the ports are ours, so a second copy that fails to start leaves it alone.
  writeFileSync(tokenFile, `${token}\n`, { mode: 0o600 });
  chmodSync(tokenFile, 0o600);

  console.log(
    `devservices: portal ${services.portalOrigin} (also https://www.${hosts.siteHost}:${services.portalPort})`,
  );
  console.log(
    `devservices: proxy  ${services.proxyOrigin}${upstream === null ? '' : ` → upstream ${upstream.baseUrl}`}`,
  );
  console.log(`devservices: provider ${services.providerOrigin} (for own provider keys)`);
  console.log(`devservices: trust ${services.caFile}; control token in ${tokenFile}`);

  let stopping = false;
  const stop = (): void => {
    if (stopping) return;
    stopping = true;
    services
      .close()
      .catch(() => undefined)
      .finally(() => {
        rmSync(tokenFile, { force: true });
        console.log('devservices: stopped');
        process.exit(0);
      });
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

void main();
