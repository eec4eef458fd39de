// Keeps a secret's durable copy in the credential store: a non-empty value is stored, an empty one
// deletes the entry. A failure is logged (never the value) and not thrown.
import { deleteCredential, storeCredential } from './credentials';

export async function persistSecret(name: string, value: string): Promise<void> {
  try {
    if (value !== '') await storeCredential(name, value);
    else await deleteCredential(name);
  } catch (error) {
    console.warn(`[credentials] Failed to persist ${name}:`, error);
  }
}
