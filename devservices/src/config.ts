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
  /** The stand-in model provider of development builds ("stand_in_provider"). */
  providerHost: string;
  providerPort: number;
}

// The version the build under test carries ("version" of the configuration file).
export function readBuildVersion(configFile = join(repoRoot, 'context', 'tvq.conf.json')): string {
  const parsed: unknown = JSON.parse(readFileSync(configFile, 'utf8'));
  const version = isRecord(parsed) ? parsed['version'] : undefined;
  if (typeof version !== 'string' || version === '') throw new Error(`${configFile}: no "version"`);
  return version;
}

export function readBuildHosts(
  configFile = join(repoRoot, 'context', 'tvq.conf.json'),
): BuildHosts {
  const parsed: unknown = JSON.parse(readFileSync(configFile, 'utf8'));
  const maker = isRecord(parsed) ? parsed['maker'] : undefined;
  if (!isRecord(maker)) throw new Error(`${configFile}: no "maker" object`);
  const provider = isRecord(parsed) ? parsed['stand_in_provider'] : undefined;
  if (!isRecord(provider)) throw new Error(`${configFile}: no "stand_in_provider" object`);
  const text = (o: Record<string, unknown>, where: string, k: string): string => {
    const v = o[k];
    if (typeof v !== 'string' || v === '')
      throw new Error(`${configFile}: ${where}.${k} must be a host name`);
    return v.toLowerCase();
  };
  const port = (o: Record<string, unknown>, where: string, k: string): number => {
    const v = o[k];
    if (typeof v !== 'number' || !Number.isInteger(v) || v < 1 || v > 65535) {
      throw new Error(`${configFile}: ${where}.${k} must be a port number`);
    }
    return v;
  };
  return {
    siteHost: text(maker, 'maker', 'site_host'),
    sitePort: port(maker, 'maker', 'site_port'),
    proxyHost: text(maker, 'maker', 'proxy_host'),
    proxyPort: port(maker, 'maker', 'proxy_port'),
    providerHost: text(provider, 'stand_in_provider', 'host'),
    providerPort: port(provider, 'stand_in_provider', 'port'),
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
