// The portal's read-only account paths that the sync diagnostics probe, in their order. A module of
// its own, free of imports, so the stand-in portal's tests can hold themselves to the same list.
export const DIAGNOSTIC_ENDPOINTS = [
  '/api/me',
  '/api/me/credits',
  '/api/me/billing-settings',
  '/api/me/customer-type',
  '/api/me/account-status',
  '/api/me/allowed-models?app=tvq',
  '/api/me/api-settings',
  '/api/me/theme',
  '/api/me/api-keys-summary',
  '/api/me/plan',
  '/api/me/employees',
  '/api/me/tarvo-key',
  '/api/me/autotopup',
  '/api/account/balance',
  '/api/account/preferences',
  '/api/account/tarvo-key?app=tvq',
  '/api/exchange-rates',
] as const;
