import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import { readBuildVersion } from '../src/config';
import { INSTALLER_PATH } from '../src/portal/updates';
import { useDevServices } from './support';

const r = useDevServices();
const dir = mkdtempSync(join(tmpdir(), 'tvq-updates-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const LATEST = '/api/tvq/latest-version';

interface Latest {
  version: string;
  publishedUtc: string;
  downloadUrl: string;
  releaseNotes?: string;
  sha256?: string;
}

const sha256 = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');

describe('the latest version', () => {
  test('by default the version of the build is announced; with no release, 404; both without a token', async () => {
    const announced = await r.portal(LATEST, { headers: { Accept: 'application/json' } });
    expect(announced.status).toBe(200);
    expect((JSON.parse(announced.body.toString('utf8')) as Latest).version).toBe(readBuildVersion());
    await r.control.settings({ latestVersion: null });
    expect((await r.portal(LATEST, { headers: { Accept: 'application/json' } })).status).toBe(404);
  });

  test.each([
    ['correct', true],
    ['wrong', false],
  ] as const)('a %s digest is announced with the installer it points to', async (digest, matches) => {
    await r.control.settings({ latestVersion: { version: '1.54.0', digest, releaseNotes: '# New\n- Faster' } });
    const latest = (await r.portal(LATEST)).json<Latest>();
    expect(latest).toMatchObject({ version: '1.54.0', publishedUtc: '', releaseNotes: '# New\n- Faster' });
    const url = new URL(latest.downloadUrl);
    expect(url.protocol).toBe('https:');
    expect(url.pathname).toBe(INSTALLER_PATH);
    const installer = await r.portal(url.pathname);
    expect(installer.status).toBe(200);
    expect(latest.sha256).toMatch(/^[0-9a-f]{64}$/);
    expect(latest.sha256 === sha256(installer.body)).toBe(matches);
  });

  test('digest none leaves the member out', async () => {
    await r.control.settings({ latestVersion: { version: '2.0.0', digest: 'none' } });
    const latest = (await r.portal(LATEST)).json<Latest>();
    expect(latest).not.toHaveProperty('sha256');
    expect(latest).not.toHaveProperty('releaseNotes');
  });

  test('the installer records the arguments it ran with, quotes and blanks intact', async () => {
    const record = join(dir, "it's recorded.txt");
    await r.control.settings({ latestVersion: { version: '1.54.0', recordArgsTo: record } });
    const script = join(dir, 'installer');
    writeFileSync(script, (await r.portal(INSTALLER_PATH)).body);
    chmodSync(script, 0o700);
    execFileSync(script, ['/VERYSILENT', '/SUPPRESSMSGBOXES', '/NORESTART', 'a b']);
    expect(readFileSync(record, 'utf8')).toBe('/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\na b\n');
  });

  test.each([
    [{ version: '' }],
    [{ version: '1.54.0', digest: 'maybe' }],
    [{ version: '1.54.0', recordArgsTo: 'relative/path' }],
  ])('a malformed switch %j is refused', async (latestVersion) => {
    await expect(r.control.settings({ latestVersion } as never)).rejects.toThrow(/ 400 /);
  });
});
