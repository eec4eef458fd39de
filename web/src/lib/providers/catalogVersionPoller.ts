// Notices a new catalogue version or a changed permission list and has the model store reload.
// Every 30 s while the page is visible, and on window focus, it asks the portal for the catalogue
// version and re-reads the allowed models (at most once per 20 s); neither check overlaps itself.
import { hostHttpRequest } from '../../shell/http';
import { fetchAllowedModels, invalidateAllowedModels, type AllowedModels } from './allowedModels';
import { getPortalOrigin } from '../portalAddress';
import { invalidateAllowedModelsRich } from './richModelsCache';

export const CATALOG_POLL_INTERVAL_MS = 30_000;
export const ALLOWED_CHECK_MIN_GAP_MS = 20_000;

// What a detected change reloads: the model store registers its actions here when it is created.
export interface CatalogReloads {
  loadAllowedModels(): Promise<void>;
  loadModels(): Promise<void>;
}

const noReloads: CatalogReloads = {
  loadAllowedModels: async () => {},
  loadModels: async () => {},
};

let reloads: CatalogReloads = noReloads;

export function setCatalogReloads(next: CatalogReloads | null): void {
  reloads = next ?? noReloads;
}

let lastVersion: string | null = null;
let lastSignature: string | null = null;
let lastPermissionCheckAt: number | null = null;
let versionBusy = false;
let permissionBusy = false;
let timer: ReturnType<typeof setInterval> | null = null;
let focusInstalled = false;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// A text that changes whenever the permission list does.
export function allowedModelsSignature(value: AllowedModels | null): string {
  if (value === null) return 'null';
  const ids = [...value.allowedModelIds].sort().join(',');
  const meta = Object.values(value.meta)
    .map(
      (m) =>
        `${m.id}:${m.availableForUser ? 1 : 0}:${m.unavailableReason ?? ''}:${m.isDeprecated ? 1 : 0}`,
    )
    .sort()
    .join('|');
  return `${value.filteredBy}#${ids}#${meta}`;
}

export async function checkCatalogVersion(): Promise<void> {
  if (versionBusy) return;
  versionBusy = true;
  try {
    let version: string | null = null;
    try {
      const result = await hostHttpRequest({
        url: `${getPortalOrigin()}/api/catalog/v1/version`,
        method: 'GET',
        headers: { Accept: 'application/json' },
        body: null,
      });
      if (result.status !== 200) return;
      const reply: unknown = JSON.parse(result.body);
      if (
        isObject(reply) &&
        (typeof reply.version === 'string' || typeof reply.version === 'number')
      ) {
        version = String(reply.version);
      }
    } catch {
      return;
    }
    if (version === null) return;
    if (lastVersion === null) {
      lastVersion = version;
      return;
    }
    if (version === lastVersion) return;
    lastVersion = version;
    invalidateAllowedModels();
    invalidateAllowedModelsRich();
    try {
      await reloads.loadAllowedModels();
      await reloads.loadModels();
    } catch (error) {
      console.warn('[catalogVersionPoller] reload failed:', error);
    }
  } finally {
    versionBusy = false;
  }
}

export async function checkAllowedModels(): Promise<void> {
  if (permissionBusy) return;
  const now = Date.now();
  if (lastPermissionCheckAt !== null && now - lastPermissionCheckAt < ALLOWED_CHECK_MIN_GAP_MS)
    return;
  lastPermissionCheckAt = now;
  permissionBusy = true;
  try {
    invalidateAllowedModels();
    const signature = allowedModelsSignature(await fetchAllowedModels('tvq'));
    if (lastSignature === null) {
      lastSignature = signature;
      return;
    }
    if (signature === lastSignature) return;
    lastSignature = signature;
    invalidateAllowedModelsRich();
    await reloads.loadAllowedModels();
  } catch {
    // A failed check changes nothing; the next one tries again.
  } finally {
    permissionBusy = false;
  }
}

function runChecks(): void {
  void checkCatalogVersion();
  void checkAllowedModels();
}

function pageHidden(): boolean {
  return typeof document !== 'undefined' && document.visibilityState === 'hidden';
}

// Focus after polling was stopped does nothing: the listener stays for the window's life, but it
// acts only while polling runs.
function onFocus(): void {
  if (timer !== null) runChecks();
}

export function startCatalogVersionPolling(): void {
  if (timer !== null) return;
  timer = setInterval(() => {
    if (!pageHidden()) runChecks();
  }, CATALOG_POLL_INTERVAL_MS);
  runChecks();
  if (!focusInstalled && typeof window !== 'undefined') {
    window.addEventListener('focus', onFocus);
    focusInstalled = true;
  }
}

export function stopCatalogVersionPolling(): void {
  if (timer !== null) clearInterval(timer);
  timer = null;
  lastVersion = null;
  lastSignature = null;
  lastPermissionCheckAt = null;
}
