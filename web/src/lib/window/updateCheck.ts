// The portal's latest-version answer, the version comparison and the release-notes summary.
import { getPortalOrigin } from '../portalAddress';
import { httpRequest } from '../transport';

export interface LatestVersionInfo {
  version: string;
  publishedUtc: string;
  downloadUrl: string;
  releaseNotes?: string;
  sha256?: string;
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

// The announced version, or null for no answer, an error status, a body that is not JSON or one
// without a version or download address. Never throws.
export async function fetchLatestVersion(): Promise<LatestVersionInfo | null> {
  try {
    const result = await httpRequest(`${getPortalOrigin()}/api/tvq/latest-version`, {
      headers: { Accept: 'application/json' },
    });
    if (result.status < 200 || result.status > 299) return null;
    const body: unknown = JSON.parse(result.body);
    if (typeof body !== 'object' || body === null) return null;
    const record = body as Record<string, unknown>;
    const version = text(record['version']);
    const downloadUrl = text(record['downloadUrl']);
    if (!version || !downloadUrl) return null;
    const releaseNotes = text(record['releaseNotes']);
    const sha256 = text(record['sha256']);
    return {
      version,
      publishedUtc: text(record['publishedUtc']) ?? '',
      downloadUrl,
      ...(releaseNotes === undefined ? {} : { releaseNotes }),
      ...(sha256 === undefined ? {} : { sha256 }),
    };
  } catch {
    return null;
  }
}

function versionParts(version: string): number[] | null {
  const parts: number[] = [];
  for (const part of version.split('.')) {
    const digits = /^\d+/.exec(part);
    if (digits === null) return null;
    parts.push(Number(digits[0]));
  }
  return parts;
}

// True when candidate is a later version than current; false when either has a part that does
// not begin with a digit.
export function isNewerVersion(current: string, candidate: string): boolean {
  const a = versionParts(current);
  const b = versionParts(candidate);
  if (a === null || b === null) return false;
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (y > x) return true;
    if (y < x) return false;
  }
  return false;
}

// The first line of the notes that is not a heading, without a leading list mark.
export function releaseNotesSummary(notes: string): string {
  for (const raw of notes.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) continue;
    return line.replace(/^[-*]\s*/, '');
  }
  return '';
}
