// Crash safety, rounds 6 to 10 of the kills (see harness/crashRounds.ts).
import { testCrashRounds } from '../harness/crashRounds';

testCrashRounds({ email: 'crasher2@tarvoline.test', first: 6, last: 10 });
