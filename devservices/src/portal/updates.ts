// The portal's latest-version answer and the installer it points to. The installer is a small
// shell script: when a test names a file for it, it writes the arguments it was started with
// there, one a line, so the test can see after the program ended that it ran and how.
import { createHash } from 'node:crypto';
import type { Env } from '../env';
import { json, reply, Router, type Reply } from '../http';

export const INSTALLER_PATH = '/downloads/tvq-update';

/** A text as one single-quoted word of the POSIX shell. */
function shellWord(text: string): string {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

export function installerScript(recordArgsTo: string | null): Buffer {
  const lines = ['#!/bin/sh', '# Stand-in installer of the development portal.'];
  if (recordArgsTo !== null) lines.push(`printf '%s\\n' "$@" > ${shellWord(recordArgsTo)}`);
  lines.push('exit 0', '');
  return Buffer.from(lines.join('\n'), 'utf8');
}

function sha256Hex(bytes: Buffer): string {
  return createHash('sha256').update(bytes).digest('hex');
}

function latestVersion(env: Env): Reply {
  const latest = env.state.settings.latestVersion;
  if (latest === null) return json(404, { error: 'not_found' }, { 'Cache-Control': 'no-store' });
  const digest = sha256Hex(installerScript(latest.recordArgsTo));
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
    reply(200, installerScript(env.state.settings.latestVersion?.recordArgsTo ?? null), {
      'Content-Type': 'application/octet-stream',
      'Cache-Control': 'no-store',
    }),
  );
}
