// The user's model preferences kept on the portal: favourites, hidden models, order and last use.
// Nothing here throws: a failed load answers an empty list, a failed save or touch is only logged.
import { hostHttpRequest } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import { getPortalOrigin } from '../portalAddress';

export interface ModelPreference {
  modelId: string;
  isHidden: boolean;
  isFavorite: boolean;
  sortOrder: number | null;
  lastUsedUtc: string | null;
}

// What a save sends: the model id and whichever of the three settings are set.
export type ModelPreferenceUpdate = Pick<ModelPreference, 'modelId'> &
  Partial<Pick<ModelPreference, 'isHidden' | 'isFavorite' | 'sortOrder'>>;

const APP_ID = 'tvq';

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

async function token(): Promise<string | null> {
  try {
    return await getAccessToken();
  } catch {
    return null;
  }
}

export function readPreference(e: Record<string, unknown>): ModelPreference | null {
  const modelId = e.model_id ?? e.modelId;
  if (typeof modelId !== 'string' || modelId === '') return null;
  const sortOrder = e.sort_order ?? e.sortOrder;
  const lastUsed = e.last_used_utc ?? e.lastUsedUtc;
  return {
    modelId,
    isHidden: (e.is_hidden ?? e.isHidden) === true,
    isFavorite: (e.is_favorite ?? e.isFavorite) === true,
    sortOrder: typeof sortOrder === 'number' && Number.isFinite(sortOrder) ? sortOrder : null,
    lastUsedUtc: typeof lastUsed === 'string' ? lastUsed : null,
  };
}

export async function loadModelPreferences(): Promise<ModelPreference[]> {
  const access = await token();
  if (!access) return [];
  let result;
  try {
    result = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/me/model-preferences?app=${APP_ID}`,
      method: 'GET',
      headers: { Authorization: `Bearer ${access}`, Accept: 'application/json' },
      body: null,
    });
  } catch (error) {
    console.warn('[modelPreferences] load network error:', error);
    return [];
  }
  if (result.status === 404) return [];
  if (result.status !== 200) {
    console.warn(`[modelPreferences] load returned ${result.status}`);
    return [];
  }
  let reply: unknown;
  try {
    reply = JSON.parse(result.body);
  } catch {
    return [];
  }
  if (!isObject(reply) || !Array.isArray(reply.preferences)) return [];
  return reply.preferences
    .filter(isObject)
    .map(readPreference)
    .filter((p): p is ModelPreference => p !== null);
}

export function preferencesBody(list: readonly ModelPreferenceUpdate[]): string {
  return JSON.stringify({
    app: APP_ID,
    preferences: list
      .filter((p) => typeof p.modelId === 'string' && p.modelId !== '')
      .map((p) => ({
        model_id: p.modelId,
        ...(typeof p.isHidden === 'boolean' ? { is_hidden: p.isHidden } : {}),
        ...(typeof p.isFavorite === 'boolean' ? { is_favorite: p.isFavorite } : {}),
        ...(typeof p.sortOrder === 'number' ? { sort_order: p.sortOrder } : {}),
      })),
  });
}

export async function saveModelPreferences(list: readonly ModelPreferenceUpdate[]): Promise<void> {
  const access = await token();
  if (!access) return;
  try {
    const result = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/me/model-preferences`,
      method: 'PUT',
      headers: {
        Authorization: `Bearer ${access}`,
        'Content-Type': 'application/json',
        Accept: 'application/json',
      },
      body: preferencesBody(list),
    });
    if (result.status === 404) {
      console.warn('[modelPreferences] PUT 404 — ULVIR endpoint not deployed yet');
    } else if (result.status >= 400) {
      console.warn(`[modelPreferences] PUT returned ${result.status}`);
    }
  } catch (error) {
    console.warn('[modelPreferences] PUT failed:', error);
  }
}

// Records a use of the model; the local `lastUsedUtc` comes back with the next load.
export async function touchModel(modelId: string): Promise<void> {
  const access = await token();
  if (!access) return;
  try {
    const result = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/me/model-preferences/touch`,
      method: 'POST',
      headers: { Authorization: `Bearer ${access}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ app: APP_ID, model_id: modelId }),
    });
    if (result.status !== 404 && result.status >= 400) {
      console.warn(`[modelPreferences] touch returned ${result.status}`);
    }
  } catch {
    // A failed touch is not worth a message.
  }
}
