import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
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

  test('a named package is served as it is, or cut short with a digest that still matches', async () => {
    const file = join(dir, 'tarvoline_1.54.0_amd64.deb');
    const bytes = Buffer.concat([Buffer.from('!<arch>\n'), Buffer.alloc(8192, 7)]);
    writeFileSync(file, bytes);
    await r.control.settings({ latestVersion: { version: '1.54.0', packageFile: file } });
    const served = await r.portal(INSTALLER_PATH);
    expect(served.body.equals(bytes)).toBe(true);
    expect((await r.portal(LATEST)).json<Latest>().sha256).toBe(sha256(bytes));

    await r.control.settings({ latestVersion: { version: '1.54.0', packageFile: file, corrupt: true } });
    const broken = await r.portal(INSTALLER_PATH);
    expect(broken.body.length).toBeLessThan(bytes.length);
    expect(broken.body.subarray(0, 8).toString()).toBe('!<arch>\n');
    expect((await r.portal(LATEST)).json<Latest>().sha256).toBe(sha256(broken.body));
  });

  test.each([
    [{ version: '' }],
    [{ version: '1.54.0', digest: 'maybe' }],
    [{ version: '1.54.0', packageFile: 'relative/path' }],
    [{ version: '1.54.0', corrupt: 'yes' }],
  ])('a malformed switch %j is refused', async (latestVersion) => {
    await expect(r.control.settings({ latestVersion } as never)).rejects.toThrow(/ 400 /);
  });
});
