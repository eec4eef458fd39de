// The desktop notifications of a falling balance, as a component of its own module: App shows it
// once the first screen has painted (a level reached meanwhile is announced as it mounts).
import { useLowBalanceToasts } from '../account/useLowBalanceToasts';

export function LowBalanceToasts() {
  useLowBalanceToasts();
  return null;
}
