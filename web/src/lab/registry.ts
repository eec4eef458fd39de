// The built-in lab tests, fixed at build time, each with the readable text of its own source and
// of the helpers and types it uses, so a user can read exactly what a run executes.
import helpersSource from './helpers.ts?raw';
import typesSource from './types.ts?raw';
import * as abCostSavings from './tests/abCostSavings';
import abCostSavingsSource from './tests/abCostSavings.ts?raw';
import * as compressionSavings from './tests/compressionSavings';
import compressionSavingsSource from './tests/compressionSavings.ts?raw';
import * as crossSessionIsolation from './tests/crossSessionIsolation';
import crossSessionIsolationSource from './tests/crossSessionIsolation.ts?raw';
import * as firstTurnBilling from './tests/firstTurnBilling';
import firstTurnBillingSource from './tests/firstTurnBilling.ts?raw';
import * as memoryBoundsProof from './tests/memoryBoundsProof';
import memoryBoundsProofSource from './tests/memoryBoundsProof.ts?raw';
import * as o1TokenBounded from './tests/o1TokenBounded';
import o1TokenBoundedSource from './tests/o1TokenBounded.ts?raw';
import * as recallAccuracy from './tests/recallAccuracy';
import recallAccuracySource from './tests/recallAccuracy.ts?raw';
import type { LabTestMeta, LabTestRunner } from './types';

export interface BuiltInTest {
  meta: LabTestMeta;
  run: LabTestRunner;
  source: string;
  helpersSource: string;
  typesSource: string;
}

const entry = (test: { meta: LabTestMeta; run: LabTestRunner }, source: string): BuiltInTest => ({
  meta: test.meta,
  run: test.run,
  source,
  helpersSource,
  typesSource,
});

export const BUILT_IN_TESTS: readonly BuiltInTest[] = [
  entry(compressionSavings, compressionSavingsSource),
  entry(o1TokenBounded, o1TokenBoundedSource),
  entry(memoryBoundsProof, memoryBoundsProofSource),
  entry(abCostSavings, abCostSavingsSource),
  entry(firstTurnBilling, firstTurnBillingSource),
  entry(crossSessionIsolation, crossSessionIsolationSource),
  entry(recallAccuracy, recallAccuracySource),
];

export function getBuiltInTest(id: string): BuiltInTest | undefined {
  return BUILT_IN_TESTS.find((test) => test.meta.id === id);
}
