// Folders of the user's machine, as the host knows them.
import { invoke } from './core';

// The user's home folder.
export async function homeDir(): Promise<string> {
  const answer = await invoke<unknown>('plugin:path|resolve_directory', { directory: 'Home' });
  if (typeof answer !== 'string' || answer === '') throw 'resolve_directory: malformed answer';
  return answer;
}
