// The session operations the rest of the interface reaches on demand (`import('./authService')`):
// renewal, the access token, sign-out, and the account reads that follow a sign-in.
export { cancelLogin, getAccessToken, isAuthenticated, logout } from './auth';
export { refreshTokens, startSilentRenewTimer, stopSilentRenewTimer } from './tokenRefresh';
export { fetchProfile, fetchTarvoKey, syncUserIdFromIdToken } from './account';
