// Hand-over point for the sign-in session as the start-up chain needs it. Until sign-in is wired
// in, nobody is signed in and the renew timer does nothing; sign-in registers its functions with
// `setSession`.

export interface Session {
  isAuthenticated(): Promise<boolean>;
  startSilentRenewTimer(): void;
  stopSilentRenewTimer(): void;
  // Makes USER_ID the ID token's subject and hands the previous user's rows to it.
  syncUserIdFromIdToken(): Promise<void>;
}

const signedOut: Session = {
  isAuthenticated: async () => false,
  startSilentRenewTimer: () => {},
  stopSilentRenewTimer: () => {},
  syncUserIdFromIdToken: async () => {},
};

let current: Session = signedOut;

export function setSession(session: Session | null): void {
  current = session ?? signedOut;
}

export function session(): Session {
  return current;
}
