import { defaultCertDir } from '../src/config';
import { ensureDevCerts } from '../src/services';

export default async function setup(): Promise<void> {
  await ensureDevCerts(defaultCertDir);
}
