// Two diagnostic probes of the account endpoints for the profile page's debug panel: what the
// portal answers, without acting on it. The key probe never shows the reply's body, which carries
// the key; only its first 8 characters.
import { getAccessToken } from './auth';
import {
  isJsonObject,
  portalGet,
  PROFILE_PATH,
  TARVO_KEY_PATH,
  type JsonObject,
} from './account';
import { getPortalBaseUrl } from './portalAddress';

export interface TarvoKeyProbe {
  url: string;
  hasToken: boolean;
  status: number;
  bodyPreview: string;
  parsedTarvoKeyPrefix: string | null;
  error?: string;
}

export interface ProfileProbe {
  url: string;
  hasToken: boolean;
  status: number;
  topLevelKeys: string[];
  agentIdFound: string;
  agentCodeFound: string;
  bodyPreview: string;
  error?: string;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function parseObject(body: string): JsonObject | null {
  try {
    const parsed: unknown = JSON.parse(body);
    return isJsonObject(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

export async function probeTarvoKeyEndpoint(): Promise<TarvoKeyProbe> {
  const url = getPortalBaseUrl() + TARVO_KEY_PATH;
  const result: TarvoKeyProbe = {
    url,
    hasToken: false,
    status: 0,
    bodyPreview: '',
    parsedTarvoKeyPrefix: null,
  };
  try {
    const token = await getAccessToken();
    if (!token) return { ...result, error: 'no access token' };
    result.hasToken = true;
    const reply = await portalGet(url, token);
    result.status = reply.status;
    const key = parseObject(reply.body)?.tarvoKey;
    if (typeof key === 'string' && key !== '') {
      result.parsedTarvoKeyPrefix = `${key.slice(0, 8)}…`;
    }
    return result;
  } catch (error) {
    return { ...result, status: 0, error: messageOf(error) };
  }
}

function textAt(source: JsonObject | null, name: string): string {
  const value = source?.[name];
  return typeof value === 'string' ? value : '';
}

function objectAt(source: JsonObject, name: string): JsonObject | null {
  const value = source[name];
  return isJsonObject(value) ? value : null;
}

function firstFound(candidates: readonly string[]): string {
  return candidates.find((text) => text !== '') ?? '';
}

export async function probeProfileEndpoint(): Promise<ProfileProbe> {
  const url = getPortalBaseUrl() + PROFILE_PATH;
  const result: ProfileProbe = {
    url,
    hasToken: false,
    status: 0,
    topLevelKeys: [],
    agentIdFound: '',
    agentCodeFound: '',
    bodyPreview: '',
  };
  try {
    const token = await getAccessToken();
    if (!token) return { ...result, error: 'no access token' };
    result.hasToken = true;
    const reply = await portalGet(url, token);
    result.status = reply.status;
    result.bodyPreview = reply.body.slice(0, 800);
    const parsed = parseObject(reply.body);
    if (parsed !== null) {
      result.topLevelKeys = Object.keys(parsed);
      result.agentIdFound = firstFound([
        textAt(parsed, 'agentId'),
        textAt(parsed, 'agent_id'),
        textAt(parsed, 'AgentId'),
        textAt(objectAt(parsed, 'agent'), 'id'),
        textAt(objectAt(parsed, 'assignedAgent'), 'id'),
      ]);
      result.agentCodeFound = firstFound([
        textAt(parsed, 'agentCode'),
        textAt(parsed, 'agent_code'),
        textAt(parsed, 'AgentCode'),
        textAt(objectAt(parsed, 'agent'), 'code'),
        textAt(objectAt(parsed, 'agentProfile'), 'agentCode'),
      ]);
    }
    return result;
  } catch (error) {
    return { ...result, status: 0, error: messageOf(error) };
  }
}
