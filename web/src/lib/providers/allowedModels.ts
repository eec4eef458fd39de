// The portal's per-user permission list: which models the user's customer type and keys allow.
// Cached for 5 minutes; a null answer means "apply no filter" and is never cached.
import { hostHttpRequest } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import { getPortalOrigin } from '../portalAddress';

export interface AllowedModelMeta {
  id: string;
  availableForUser: boolean;
  unavailableReason: string | null;
  isDeprecated: boolean;
}

export interface AllowedModels {
  allowedModelIds: string[];
  // May be empty.
  filteredBy: string;
  meta: Record<string, AllowedModelMeta>;
}

export const ALLOWED_MODELS_TTL_MS = 300_000;

let cached: { value: AllowedModels; at: number } | null = null;
let shapeLogged = false;

export function invalidateAllowedModels(): void {
  cached = null;
}

// The last successful answer, however old, or null.
export function getCachedAllowedModels(): AllowedModels | null {
  return cached?.value ?? null;
}

// Forgets the cache and the first-reply note, as a page reload does.
export function resetAllowedModels(): void {
  cached = null;
  shapeLogged = false;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const nonEmptyText = (value: unknown): string | null =>
  typeof value === 'string' && value !== '' ? value : null;

function metaOf(entry: Record<string, unknown> & { id: string }): AllowedModelMeta {
  const available = entry.available_for_user ?? entry.availableForUser;
  const reason = nonEmptyText(entry.unavailable_reason ?? entry.unavailableReason);
  const deprecated = entry.is_deprecated ?? entry.isDeprecated;
  return {
    id: entry.id,
    availableForUser: available !== false,
    unavailableReason: reason,
    isDeprecated: deprecated === true,
  };
}

// The reply in either of its two forms, or null when it names no list of ids.
export function parseAllowedModels(reply: unknown): AllowedModels | null {
  const r = isObject(reply) ? reply : {};
  const filteredBy = nonEmptyText(r.filteredBy) ?? nonEmptyText(r.filtered_by) ?? '';
  if (Array.isArray(r.allowedModelIds)) {
    return {
      allowedModelIds: r.allowedModelIds.filter((id): id is string => typeof id === 'string'),
      filteredBy,
      meta: {},
    };
  }
  if (Array.isArray(r.models)) {
    const list: unknown[] = r.models;
    const metas: AllowedModelMeta[] = [];
    let texts = 0;
    let objects = 0;
    for (const element of list) {
      if (typeof element === 'string') {
        texts += 1;
        metas.push({
          id: element,
          availableForUser: true,
          unavailableReason: null,
          isDeprecated: false,
        });
      } else if (isObject(element) && typeof element.id === 'string') {
        objects += 1;
        metas.push(metaOf(element as Record<string, unknown> & { id: string }));
      }
    }
    if (texts !== list.length && objects !== list.length) {
      console.warn(`[allowedModels] mixed element shapes; parsed ${metas.length}/${list.length}`);
    }
    // Own properties only, whatever the ids are called.
    const meta: Record<string, AllowedModelMeta> = Object.fromEntries(metas.map((m) => [m.id, m]));
    return {
      allowedModelIds: metas.filter((m) => m.availableForUser).map((m) => m.id),
      filteredBy,
      meta,
    };
  }
  console.warn(
    '[allowedModels] no recognisable id field in response (expected allowedModelIds or models); treating as no filter',
  );
  return null;
}

export async function fetchAllowedModels(appId = 'tvq'): Promise<AllowedModels | null> {
  if (cached && Date.now() - cached.at < ALLOWED_MODELS_TTL_MS) return cached.value;
  const token = await getAccessToken();
  if (!token) return null;
  let result;
  try {
    result = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/me/allowed-models?app=${encodeURIComponent(appId)}`,
      method: 'GET',
      headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
      body: null,
    });
  } catch (error) {
    console.warn('[allowedModels] fetch error:', error);
    return null;
  }
  if (result.status === 404) return null;
  if (result.status !== 200) {
    console.warn(`[allowedModels] /api/me/allowed-models returned ${result.status}`);
    return null;
  }
  let reply: unknown;
  try {
    reply = JSON.parse(result.body);
  } catch (error) {
    console.warn('[allowedModels] parse error, treating as no filter:', error);
    return null;
  }
  if (!shapeLogged) {
    shapeLogged = true;
    console.debug(
      '[allowedModels] ULVIR raw shape:',
      isObject(reply) ? Object.keys(reply) : typeof reply,
    );
  }
  const value = parseAllowedModels(reply);
  if (value) cached = { value, at: Date.now() };
  return value;
}
