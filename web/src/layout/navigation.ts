// Navigation shared by the title bar, the menu bar and the sidebar: going back, the agent entry
// and the rule that marks an entry as the current page.
import { useCallback } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { useSettingsStore } from '../stores/settingsStore';
import { openOmbrixUserLink } from '../stores/accountActions';

export const AGENT_DASHBOARD_PATH = '/agent/dashboard';
export const AGENT_TAB_PATH = '/settings?tab=agent';

// When an entry counts as the current page.
export type ActiveRule =
  | { match: 'exact'; path: string }
  | { match: 'prefix'; prefix: string }
  // "/settings" with this `tab` query parameter; no `tab` counts as "billing".
  | { match: 'tab'; tab: string }
  | { match: 'never' };

export function isEntryActive(rule: ActiveRule, pathname: string, search: string): boolean {
  switch (rule.match) {
    case 'exact':
      return pathname === rule.path;
    case 'prefix':
      return pathname.startsWith(rule.prefix);
    case 'tab':
      return pathname === '/settings' && (new URLSearchParams(search).get('tab') ?? 'billing') === rule.tab;
    case 'never':
      return false;
  }
}

// One step back in the window's history when there is an entry before this one, else "/chat".
export function useGoBack(): () => void {
  const navigate = useNavigate();
  const location = useLocation();
  return useCallback(() => {
    // The browser router numbers its entries; other routers mark the first entry "default".
    const index = (window.history.state as { idx?: unknown } | null)?.idx;
    const hasPrevious = typeof index === 'number' ? index > 0 : location.key !== 'default';
    if (hasPrevious) void navigate(-1);
    else void navigate('/chat');
  }, [navigate, location.key]);
}

export interface AgentEntry {
  label: string;
  rule: ActiveRule;
  open(): void;
}

// An agent opens the portal's agent dashboard as the signed-in user; everyone else the agent tab
// of the settings.
export function useAgentEntry(): AgentEntry {
  const { t } = useT();
  const navigate = useNavigate();
  const agent = useSettingsStore((s) => s.isAgent || s.agentApplicationStatus === 'approved');
  if (agent) {
    return {
      label: t('agentStatus.sectionTitleApproved'),
      rule: { match: 'never' },
      open: () =>
        void openOmbrixUserLink(AGENT_DASHBOARD_PATH).catch((error: unknown) =>
          console.warn('[Sidebar] agent dashboard link failed:', error),
        ),
    };
  }
  return {
    label: t('agentStatus.sectionTitle'),
    rule: { match: 'tab', tab: 'agent' },
    open: () => void navigate(AGENT_TAB_PATH),
  };
}
