// Test-only: the account cards rendered inside a router at "/billing", over a scripted portal.
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router';
import { fakeHost, jsonAnswer, type SentRequest } from './fakeHost';
import { EXPIRES_AT_KEY } from '../lib/auth/tokenStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import type { HttpResult } from '../shell/http';

export const TOKEN = 'tvqat_account-cards';

// Routes each path to its answer; everything else, and the billing settings, 404 (the defaults).
export function portal(answers: Record<string, (req: SentRequest) => HttpResult | Promise<HttpResult>>): void {
  fakeHost.route = (req) => {
    const path = new URL(req.url).pathname;
    const answer = answers[path];
    return answer ? answer(req) : jsonAnswer(404, {});
  };
}

export function signedInWindow(): void {
  fakeHost.reset();
  useSettingsStore.setState({
    ...DEFAULT_SETTINGS,
    isConnectedToOmbrix: true,
    welcomeCompleted: true,
    currency: 'usd',
    language: 'en',
  });
  fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? TOKEN : null));
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
}

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname}</output>;
}

export function renderCard(ui: ReactNode) {
  return render(
    <MemoryRouter initialEntries={['/billing']}>
      {ui}
      <Where />
    </MemoryRouter>,
  );
}
