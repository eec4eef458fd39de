// Every page of the signed-in window, as the address that opens it: the settings page once per tab.
export const SIGNED_IN_PAGES = [
  '/chat',
  '/knowledge',
  '/settings/providers',
  '/settings/providers/openai',
  '/my-api-keys',
  '/dashboard',
  '/analytics',
  '/green-ai',
  '/reports',
  '/reports/klima',
  '/reports/total',
  '/reports/models',
  '/reports/quarn',
  '/reports/compliance',
  '/logs',
  '/logs/requests',
  '/logs/audit',
  '/logs/recall',
  '/lab',
  '/help',
  '/help/demo',
  '/credit-balance',
  '/settings?tab=billing',
  '/settings?tab=appearance',
  '/settings?tab=models',
  '/settings?tab=profile',
  '/settings?tab=agent',
  '/settings?tab=notifications',
  '/profile',
] as const;

// The pages in two parts, for files that each check one; the first file also checks the pages
// before signing in, and so takes fewer.
const HALF = 13;
export const FIRST_HALF = SIGNED_IN_PAGES.slice(0, HALF);
export const SECOND_HALF = SIGNED_IN_PAGES.slice(HALF);
