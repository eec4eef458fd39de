// The deep link the program was started with. The host hands it over once; later calls answer
// null. Links handed over by a second instance arrive as the event "deeplink-received".
import { invoke } from './core';

export const DEEPLINK_EVENT = 'deeplink-received';

export async function takeLaunchDeepLink(): Promise<string | null> {
  const answer = await invoke<unknown>('take_launch_deeplink');
  return typeof answer === 'string' ? answer : null;
}
