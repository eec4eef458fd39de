// A Vitest reporter that writes every failure of a run to the JSON file TVQ_FAILURES_FILE names,
// for scripts/failed-tests.mjs to list at the end of the log. It sees more than Vitest's JSON
// report: a describe's beforeAll or afterAll that fails lands on the suite, not on any test, and
// an error thrown outside every test lands on the run.
//
//   vitest run --reporter=default --reporter=/path/to/failures-reporter.mjs
//
// Each row is { where, what, message }: the test file, the test or suite (empty for the file),
// and the error's message.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, relative } from 'node:path';

export default class FailuresReporter {
  onTestRunEnd(testModules, unhandledErrors) {
    const output = process.env.TVQ_FAILURES_FILE;
    if (!output) return;
    const rows = [];
    const add = (where, what, errors) => {
      for (const error of errors ?? []) {
        rows.push({ where, what, message: String(error?.message ?? error ?? '') });
      }
    };
    for (const module of testModules) {
      const where = relative(process.cwd(), module.moduleId);
      add(where, '', module.errors());
      for (const suite of module.children.allSuites()) {
        add(where, `${suite.fullName} (in a hook)`, suite.errors());
      }
      for (const test of module.children.allTests('failed')) {
        add(where, test.fullName, test.result().errors);
      }
    }
    add('', 'outside the tests', unhandledErrors);
    mkdirSync(dirname(output), { recursive: true });
    writeFileSync(output, JSON.stringify(rows, null, 1));
  }
}
