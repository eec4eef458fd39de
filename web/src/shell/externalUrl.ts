// Hands an http or https page to the system browser; the host refuses other schemes and addresses
// holding unsafe characters.
import { invoke } from './core';

export async function openExternalUrl(url: string): Promise<void> {
  await invoke<null>('open_external_url', { url });
}
