// Crash safety, rounds 1 to 5 of the kills (see harness/crashRounds.ts).
import { testCrashRounds } from '../harness/crashRounds';

testCrashRounds({ email: 'crasher1@tarvoline.test', first: 1, last: 5 });
