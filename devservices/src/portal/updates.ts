// The portal's latest-version answer and the package it points to: a Debian package a test
// built and named (served as it is, or with its contents broken while the announced digest still
// matches what is served), else a few bytes that are no package at all.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import type { Env } from '../env';
import { json, reply, Router, type Reply } from '../http';
import type { LatestVersion } from '../state';

export const INSTALLER_PATH = '/downloads/tvq-update';

export function installerBytes(latest: LatestVersion | null): Buffer {
  if (latest?.packageFile == null) return Buffer.from('Stand-in update of the development portal: no package.\n', 'utf8');
  const bytes = readFileSync(latest.packageFile);
  if (!latest.corrupt) return bytes;
  // The archive's header intact, the rest cut off: dpkg refuses it while unpacking.
  return bytes.subarray(0, Math.min(bytes.length, 2048));
}

function sha256Hex(bytes: Buffer): string {
  return createHash('sha256').update(bytes).digest('hex');
}

function latestVersion(env: Env): Reply {
  const latest = env.state.settings.latestVersion;
  if (latest === null) return json(404, { error: 'not_found' }, { 'Cache-Control': 'no-store' });
  const digest = sha256Hex(installerBytes(latest));
  const sha256 =
    latest.digest === 'correct'
      ? digest
      : latest.digest === 'wrong'
        ? sha256Hex(Buffer.from(digest, 'utf8'))
        : undefined;
  return json(
    200,
    {
      version: latest.version,
      publishedUtc: latest.publishedUtc,
      downloadUrl: `${env.portalOrigin}${INSTALLER_PATH}`,
      ...(latest.releaseNotes === null ? {} : { releaseNotes: latest.releaseNotes }),
      ...(sha256 === undefined ? {} : { sha256 }),
    },
    { 'Cache-Control': 'no-store' },
  );
}

export function addUpdateRoutes(router: Router, env: Env): void {
  router.add('GET', '/api/tvq/latest-version', () => latestVersion(env));
  router.add('GET', INSTALLER_PATH, () =>
    reply(200, installerBytes(env.state.settings.latestVersion), {
      'Content-Type': 'application/octet-stream',
      'Cache-Control': 'no-store',
    }),
  );
}
