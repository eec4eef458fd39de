// The debug panel's two account probes written out as lines, for their boxes and for "Copy result".
import type { ProfileProbe, TarvoKeyProbe } from './accountProbes';

function common(probe: TarvoKeyProbe | ProfileProbe): string[] {
  const lines = [`URL: ${probe.url}`, `Token: ${probe.hasToken ? 'present' : 'MISSING'}`, `Status: ${probe.status}`];
  if (probe.error !== undefined) lines.push(`Error: ${probe.error}`);
  return lines;
}

const body = (preview: string) => `Body: ${preview === '' ? '(empty)' : preview}`;

export function tarvoKeyProbeLines(probe: TarvoKeyProbe): string[] {
  return [...common(probe), `Parsed: ${probe.parsedTarvoKeyPrefix ?? '(none)'}`, body(probe.bodyPreview)];
}

export function profileProbeLines(probe: ProfileProbe): string[] {
  return [
    ...common(probe),
    `Keys: ${probe.topLevelKeys.length === 0 ? '(none)' : probe.topLevelKeys.join(', ')}`,
    `AgentId: ${JSON.stringify(probe.agentIdFound)}`,
    `AgentCode: ${JSON.stringify(probe.agentCodeFound)}`,
    body(probe.bodyPreview),
  ];
}

export function probeCopyText(key: TarvoKeyProbe | null, profile: ProfileProbe | null): string {
  return [
    '=== TARVO-KEY ENDPOINT ===',
    ...(key === null ? ['(not probed)'] : tarvoKeyProbeLines(key)),
    '',
    '=== /api/me ENDPOINT ===',
    ...(profile === null ? ['(not probed)'] : profileProbeLines(profile)),
  ].join('\n');
}
