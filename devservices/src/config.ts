// Where the stand-ins find their build values, certificates and state files. The host names and
// ports come from the one configuration file the C++ build and the interface also read, so the
// three can never disagree.
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

export interface BuildHosts {
  siteHost: string;
  sitePort: number;
  proxyHost: string;
  proxyPort: number;
}

export function readBuildHosts(
  configFile = join(repoRoot, 'context', 'tvq.conf.json'),
): BuildHosts {
  const parsed: unknown = JSON.parse(readFileSync(configFile, 'utf8'));
  const maker = isRecord(parsed) ? parsed['maker'] : undefined;
  if (!isRecord(maker)) throw new Error(`${configFile}: no "maker" object`);
  const text = (k: string): string => {
    const v = maker[k];
    if (typeof v !== 'string' || v === '')
      throw new Error(`${configFile}: maker.${k} must be a host name`);
    return v.toLowerCase();
  };
  const port = (k: string): number => {
    const v = maker[k];
    if (typeof v !== 'number' || !Number.isInteger(v) || v < 1 || v > 65535) {
      throw new Error(`${configFile}: maker.${k} must be a port number`);
    }
    return v;
  };
  return {
    siteHost: text('site_host'),
    sitePort: port('site_port'),
    proxyHost: text('proxy_host'),
    proxyPort: port('proxy_port'),
  };
}

/** Git-ignored folders of development runs. */
export const devDir = join(repoRoot, '.dev');
export const defaultCertDir = join(devDir, 'certs');
export const defaultStateDir = join(devDir, 'devservices');

export const controlTokenFileName = 'control-token';
export const requestLogFileName = 'requests.jsonl';

export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}
