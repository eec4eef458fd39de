import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { fetchProfile } from '../lib/account/account';
import { useSettingsStore, type SettingsState } from '../stores/settingsStore';
import { adoptProfile } from './startupChain';

const edge = vi.hoisted(() => ({
  reply: {} as unknown,
  invoke: async (command: string) => {
    if (command !== 'http_request') throw `Command ${command} not found`;
    return { status: 200, body: JSON.stringify(edge.reply), headers: {} };
  },
}));

vi.mock('../shell/core', () => ({ invoke: edge.invoke }));
vi.mock('../lib/auth/auth', () => ({
  getAccessToken: async () => 'tvqat_token',
  // Not signed in, so that the profile read does not write AGENT_ID.
  isAuthenticated: async () => false,
  getIdTokenClaims: async () => null,
}));

const initialSettings = useSettingsStore.getState();

beforeEach(() => {
  for (const level of ['log', 'warn'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  useSettingsStore.setState(initialSettings, true);
});

afterEach(() => {
  vi.restoreAllMocks();
});

// The profile as the start-up chain reads it from the portal, and adopts it.
test.each<{ what: string; before: Partial<SettingsState>; reply: unknown; after: Partial<SettingsState> }>([
  { what: 'pounds sterling leave the currency', before: { currency: 'eur' }, reply: { preferred_currency: 'GBP' }, after: { currency: 'eur' } },
  { what: 'a known code is taken', before: { currency: 'eur' }, reply: { preferredCurrency: 'NOK' }, after: { currency: 'nok' } },
  { what: 'an unknown culture leaves the language', before: { language: 'nb' }, reply: { preferredCulture: 'sv-SE' }, after: { language: 'nb' } },
  {
    what: 'a reply without a level clears the level; no rate keeps the rate',
    before: { lowBalanceLevel: 'warn', usdToNokRate: 9 },
    reply: { credits: { balance: 4 } },
    after: { lowBalanceLevel: null, usdToNokRate: 9, creditBalance: 4 },
  },
])('$what', async ({ before, reply, after }) => {
  useSettingsStore.setState(before);
  edge.reply = reply;
  const profile = await fetchProfile();
  expect(profile).not.toBeNull();
  if (profile) adoptProfile(profile);
  expect(useSettingsStore.getState()).toMatchObject(after);
});
