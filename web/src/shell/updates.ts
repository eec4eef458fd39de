// The host's side of an update: the background download and the restart that installs it.
import { invoke } from './core';

export function downloadUpdate(url: string, expectedSha256: string, version: string): Promise<void> {
  return invoke('download_update', { url, expectedSha256, version });
}

export function applyPendingUpdateNow(): Promise<void> {
  return invoke('apply_pending_update_now');
}
