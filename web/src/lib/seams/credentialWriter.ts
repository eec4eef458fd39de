// Where the settings store's secrets are written: the credentials service, replaceable so that
// tests can watch what is handed to the credential store.
import * as credentials from '../credentials';

export interface CredentialWriter {
  storeCredential(key: string, value: string): Promise<void>;
  deleteCredential(key: string): Promise<void>;
}

const service: CredentialWriter = {
  storeCredential: (key, value) => credentials.storeCredential(key, value),
  deleteCredential: (key) => credentials.deleteCredential(key),
};

let current: CredentialWriter = service;

export function setCredentialWriter(writer: CredentialWriter | null): void {
  current = writer ?? service;
}

export function storeCredential(key: string, value: string): Promise<void> {
  return current.storeCredential(key, value);
}

export function deleteCredential(key: string): Promise<void> {
  return current.deleteCredential(key);
}
