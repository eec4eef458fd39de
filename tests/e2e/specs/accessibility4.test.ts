// The accessibility rules (axe-core) on the last third of the signed-in pages, in the real window and in
// both themes: no violation of impact "serious" or "critical".
import { expect, test } from 'vitest';
import { checkPages } from '../harness/axe';
import { PAGE_PARTS } from '../harness/routes';
import { useSignedInRun } from '../harness/signedIn';

const file = useSignedInRun({
  email: 'a11y-pages3@tarvoline.test',
  name: 'accessibility4',
  user: { balance: 12, bonusRemainingUsd: 1 },
});

test.each(['dark', 'light'] as const)('the pages in the %s theme', async (theme) => {
  expect(await checkPages(file.run.app.session, PAGE_PARTS[2]!, theme)).toBe('');
});
