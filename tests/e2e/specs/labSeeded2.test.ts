// The lab page's seeded tests, the second part: each runs from the page and passes against the
// stand-in proxy (the first part in labSeeded1.test.ts, the page itself in lab.test.ts).
import { SEEDED, testSeededRuns } from '../harness/lab';
import { useSignedInRun } from '../harness/signedIn';

const file = useSignedInRun({ email: 'lab2@tarvoline.test', name: 'lab-seeded-2', user: { balance: 25 } });

testSeededRuns(file, SEEDED.slice(5).map((t) => t.name));
