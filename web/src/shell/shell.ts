// Opening addresses with the system handler (https, http and mailto only).
import { invoke } from './core';

export function openUrl(address: string): Promise<void> {
  return invoke('plugin:shell|open', { path: address });
}
