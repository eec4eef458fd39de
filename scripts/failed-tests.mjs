#!/usr/bin/env node
// Prints, one line each, the failures in the reports of a test run: the rows of
// scripts/failures-reporter.mjs (*.json) and CTest's list of failed tests (LastTestsFailed.log).
// scripts/test calls it last, so the names stand at the end of a long log, where a reader of only
// its tail sees them.
//
//   node scripts/failed-tests.mjs REPORT...   (reports that do not exist are skipped)
import { existsSync, readFileSync } from 'node:fs';
import { basename } from 'node:path';

const limit = 20;
const width = 220;

// The first line of a failure message that says something, without colour codes.
function firstLine(message) {
  const plain = String(message ?? '').replace(/\u001b\[[0-9;]*m/g, '');
  const line = plain.split('\n').find((text) => text.trim() !== '') ?? '';
  const trimmed = line.trim();
  return trimmed.length > width ? `${trimmed.slice(0, width - 1)}…` : trimmed;
}

// Rows written by scripts/failures-reporter.mjs.
function fromVitest(path, suite) {
  return JSON.parse(readFileSync(path, 'utf8')).map(
    ({ where, what, message }) =>
      `${suite}: ${[where, what].filter(Boolean).join(' > ')}: ${firstLine(message)}`,
  );
}

function fromCtest(path) {
  // Lines of "NUMBER:NAME".
  return readFileSync(path, 'utf8')
    .split('\n')
    .filter((line) => line.includes(':'))
    .map((line) => `ctest: ${line.slice(line.indexOf(':') + 1)}`);
}

const rows = [];
for (const path of process.argv.slice(2)) {
  if (!existsSync(path)) continue;
  try {
    rows.push(
      ...(path.endsWith('.json') ? fromVitest(path, basename(path, '.json')) : fromCtest(path)),
    );
  } catch (error) {
    rows.push(`${path}: unreadable report (${firstLine(error.message)})`);
  }
}
if (rows.length > 0) {
  console.log(`failed tests (${rows.length}):`);
  for (const row of rows.slice(0, limit)) console.log(`  ${row}`);
  if (rows.length > limit) console.log(`  … and ${rows.length - limit} more`);
}
