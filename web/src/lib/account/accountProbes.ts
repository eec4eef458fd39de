// Two diagnostic probes of the account endpoints for the profile page's debug panel: what the
// portal answers, without acting on it. The key probe never shows the reply's body, which carries
// the key; only its first 8 characters.
import type { HttpResult } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import {
  isJsonObject,
  portalGet,
  PROFILE_PATH,
  TARVO_KEY_PATH,
  type JsonObject,
} from './account';
import { getPortalBaseUrl } from '../portalAddress';

// What both probes report: the address asked, whether there was an access token to ask with,
// the reply's status (0 when none came) and what went wrong, if anything.
interface ProbeOutcome {
  url: string;
  hasToken: boolean;
  status: number;
  error?: string;
}

export interface TarvoKeyProbe extends ProbeOutcome {
  bodyPreview: string;
  parsedTarvoKeyPrefix: string | null;
}

export interface ProfileProbe extends ProbeOutcome {
  topLevelKeys: string[];
  agentIdFound: string;
  agentCodeFound: string;
  bodyPreview: string;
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

// Asks `path` of the portal with the access token; `read` fills the probe's own fields from the
// reply. Whatever fails is reported in `error`, never thrown.
async function probe<Fields extends object>(
  path: string,
  fields: Fields,
  read: (result: ProbeOutcome & Fields, reply: HttpResult) => void,
): Promise<ProbeOutcome & Fields> {
  const result = { url: getPortalBaseUrl() + path, hasToken: false, status: 0, ...fields };
  try {
    const token = await getAccessToken();
    if (!token) return { ...result, error: 'no access token' };
    result.hasToken = true;
    const reply = await portalGet(result.url, token);
    result.status = reply.status;
    read(result, reply);
    return result;
  } catch (error) {
    return { ...result, status: 0, error: messageOf(error) };
  }
}

export function probeTarvoKeyEndpoint(): Promise<TarvoKeyProbe> {
  const fields: Omit<TarvoKeyProbe, keyof ProbeOutcome> = { bodyPreview: '', parsedTarvoKeyPrefix: null };
  return probe(TARVO_KEY_PATH, fields, (result, reply) => {
    const key = parseObject(reply.body)?.tarvoKey;
    if (typeof key === 'string' && key !== '') {
      result.parsedTarvoKeyPrefix = `${key.slice(0, 8)}…`;
    }
  });
}

// Where a profile reply may name the agent's id and code, in the order they are looked for: a
// member of the reply, or a member of one of its objects.
type MemberPlaces = readonly (readonly [string] | readonly [string, string])[];

const AGENT_ID_AT: MemberPlaces = [
  ['agentId'],
  ['agent_id'],
  ['AgentId'],
  ['agent', 'id'],
  ['assignedAgent', 'id'],
];
const AGENT_CODE_AT: MemberPlaces = [
  ['agentCode'],
  ['agent_code'],
  ['AgentCode'],
  ['agent', 'code'],
  ['agentProfile', 'agentCode'],
];

function textAt(source: JsonObject | null, name: string): string {
  const value = source?.[name];
  return typeof value === 'string' ? value : '';
}

function objectAt(source: JsonObject, name: string): JsonObject | null {
  const value = source[name];
  return isJsonObject(value) ? value : null;
}

// The first non-empty text at one of the places, else ''.
function firstFound(source: JsonObject, places: MemberPlaces): string {
  for (const place of places) {
    const text = place.length === 1 ? textAt(source, place[0]) : textAt(objectAt(source, place[0]), place[1]);
    if (text !== '') return text;
  }
  return '';
}

export function probeProfileEndpoint(): Promise<ProfileProbe> {
  const fields: Omit<ProfileProbe, keyof ProbeOutcome> = {
    topLevelKeys: [],
    agentIdFound: '',
    agentCodeFound: '',
    bodyPreview: '',
  };
  return probe(PROFILE_PATH, fields, (result, reply) => {
    result.bodyPreview = reply.body.slice(0, 800);
    const parsed = parseObject(reply.body);
    if (parsed === null) return;
    result.topLevelKeys = Object.keys(parsed);
    result.agentIdFound = firstFound(parsed, AGENT_ID_AT);
    result.agentCodeFound = firstFound(parsed, AGENT_CODE_AT);
  });
}
