// Ending the process.
import { invoke } from './core';

export function exit(code = 0): Promise<void> {
  return invoke('plugin:process|exit', { code });
}
