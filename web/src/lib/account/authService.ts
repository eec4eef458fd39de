// The session operations the rest of the interface reaches on demand (a dynamic import):
// renewal, the access token, sign-out, and the account reads that follow a sign-in.
export { getAccessToken, isAuthenticated, logout } from '../auth/auth';
export { cancelLogin } from '../auth/signIn';
export { refreshTokens, startSilentRenewTimer, stopSilentRenewTimer } from '../auth/tokenRefresh';
export { fetchProfile, fetchTarvoKey, syncUserIdFromIdToken } from './account';
