// The development CA in a user's browser trust stores: `scripts/dev-certs install` makes the NSS
// databases that Chromium and Firefox read trust the stand-ins' certificate, and the CA still
// vouches for nothing but the loopback names; `uninstall` takes the trust back. The user is a
// throw-away HOME: no real user's stores are touched.
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { defaultCertDir, repoRoot } from '../src/config';

const run = promisify(execFile);
const devCerts = join(repoRoot, 'scripts', 'dev-certs');

let home: string;
let stores: string[];

function devCertsAs(action: 'install' | 'uninstall') {
  return run('bash', [devCerts, action], { env: { ...process.env, HOME: home } });
}

// Whether NSS, with the store's trust, accepts the certificate as a TLS server's.
async function chainIsGood(store: string, cert: string): Promise<boolean> {
  try {
    await run('vfychain', ['-d', `sql:${store}`, '-u', '1', '-a', cert]);
    return true;
  } catch {
    return false;
  }
}

async function trustedNicknames(store: string): Promise<string[]> {
  const { stdout } = await run('certutil', ['-L', '-d', `sql:${store}`]);
  return stdout.split('\n').filter((line) => line.startsWith('Tarvoline development CA'));
}

beforeAll(async () => {
  home = await mkdtemp(join(tmpdir(), 'tvq-dev-certs-'));
  // A Firefox profile that exists; Chromium's store is made by the install.
  const firefox = join(home, '.mozilla', 'firefox', 'abcd1234.default-esr');
  await mkdir(firefox, { recursive: true });
  await run('certutil', ['-N', '-d', `sql:${firefox}`, '--empty-password']);
  stores = [join(home, '.pki', 'nssdb'), firefox];
});

afterAll(async () => {
  await rm(home, { recursive: true, force: true });
});

// certutil runs many times over: on a busy machine that takes a while.
describe('scripts/dev-certs install and uninstall', { timeout: 120_000 }, () => {
  const server = join(defaultCertDir, 'server.pem');

  test('install makes every browser store trust the stand-ins, once however often it runs', async () => {
    for (const store of stores) expect(await chainIsGood(store, server)).toBe(false);
    await devCertsAs('install');
    await devCertsAs('install');
    for (const store of stores) {
      expect(await chainIsGood(store, server), store).toBe(true);
      expect(await trustedNicknames(store)).toHaveLength(1);
    }
  });

  test('the trusted CA vouches for no name outside loopback', async () => {
    const work = await mkdtemp(join(tmpdir(), 'tvq-foreign-cert-'));
    try {
      const ext = join(work, 'ext');
      await writeFile(ext, 'basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:example.com\n');
      await run('openssl', [
        'req', '-new', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
        '-keyout', join(work, 'key.pem'), '-out', join(work, 'csr.pem'), '-subj', '/CN=example.com',
      ]);
      await run('openssl', [
        'x509', '-req', '-in', join(work, 'csr.pem'), '-CA', join(defaultCertDir, 'ca.pem'),
        '-CAkey', join(defaultCertDir, 'ca-key.pem'), '-set_serial', '7', '-days', '1',
        '-extfile', ext, '-out', join(work, 'foreign.pem'),
      ]);
      for (const store of stores) expect(await chainIsGood(store, join(work, 'foreign.pem'))).toBe(false);
    } finally {
      await rm(work, { recursive: true, force: true });
    }
  });

  test('uninstall takes the trust back from every store', async () => {
    await devCertsAs('uninstall');
    for (const store of stores) {
      expect(await chainIsGood(store, server)).toBe(false);
      expect(await trustedNicknames(store)).toEqual([]);
    }
  });
});
