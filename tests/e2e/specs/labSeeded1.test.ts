// The lab page's seeded tests, the first part: each runs from the page and passes against the
// stand-in proxy (the rest in labSeeded2.test.ts, the page itself in lab.test.ts).
import { SEEDED, testSeededRuns } from '../harness/lab';
import { useSignedInRun } from '../harness/signedIn';

const file = useSignedInRun({ email: 'lab1@tarvoline.test', name: 'lab-seeded-1', user: { balance: 25 } });

testSeededRuns(file, SEEDED.slice(0, 5).map((t) => t.name));
