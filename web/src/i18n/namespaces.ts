// The dictionary's namespaces in their order, and the one way a language's tree is put together
// from the three modules its texts arrive in (see dictionary.ts).

export const NAMESPACES = [
  'menu',
  'sidebar',
  'nav',
  'reports',
  'logs',
  'chat',
  'costComparison',
  'offline',
  'footer',
  'chatErrors',
  'greenAi',
  'welcomeCta',
  'honestSplit',
  'lab',
  'analytics',
  'dashboard',
  'savings',
  'settings',
  'providers',
  'myApiKeys',
  'profile',
  'creditBalancePage',
  'logoutConfirm',
  'keyField',
  'sessionWarning',
  'titleBar',
  'common',
  'pageHelp',
  'agentStatus',
  'outbox',
  'support',
  'knowledge',
  'quickchat',
  'help',
  'scalingProof',
  'vrd',
  'updates',
  'notifications',
  'apiSettings',
  'billing',
  'buyCredits',
  'rateLimit',
  'tarvoMode',
  'onboarding',
  'getStarted',
  'lowBalance',
  'welcome',
  'demoMessages',
] as const;

export type Namespace = (typeof NAMESPACES)[number];

// The namespaces of `parts`, in the dictionary's order.
export function inDictionaryOrder<Parts extends Record<Namespace, unknown>>(
  parts: Parts,
): { [Name in Namespace]: Parts[Name] } {
  return Object.fromEntries(NAMESPACES.map((name) => [name, parts[name]])) as {
    [Name in Namespace]: Parts[Name];
  };
}
