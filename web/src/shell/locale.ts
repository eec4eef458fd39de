// The language the installer was run in, as the host read it from its locale file.
import { invoke } from './core';

export async function getInstallLocale(): Promise<string | null> {
  const answer = await invoke<unknown>('get_install_locale');
  return typeof answer === 'string' ? answer : null;
}
