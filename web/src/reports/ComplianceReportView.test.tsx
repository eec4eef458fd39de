// The compliance page over the real database, with the host's commands scripted: the portal's
// usage history, the save dialog and the text writer.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { TestDb } from '../test/dbFixture';
import { commandHost as host } from '../test/fakeHost';
import { closeReportFixture, openReportFixture } from '../test/reportPageFixture';
import { ComplianceReportView } from './ComplianceReportView';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

let testDb: TestDb;

beforeEach(async () => {
  testDb = await openReportFixture();
});

afterEach(() => closeReportFixture(testDb));

const audit = () => testDb.raw().prepare('SELECT category, action, details FROM audit_log').all();
const call = (command: string) => host.calls.find((c) => c.command === command);

function open(page: React.ReactNode) {
  render(<MemoryRouter>{page}</MemoryRouter>);
}

test('the compliance page: the preview follows the period; the CSV goes through the text writer', async () => {
  host.answers.set('plugin:dialog|save', () => '/home/kari/esrs.csv');
  host.answers.set('write_text_file', () => null);
  open(<ComplianceReportView />);
  const tokensRow = async () => (await screen.findAllByRole('row')).find((r) => r.textContent?.startsWith('esrs:TokensConsumed'))?.textContent;
  expect(await tokensRow()).toMatch(/^esrs:TokensConsumed90000pure/);
  await userEvent.selectOptions(screen.getByRole('combobox'), 'month');
  expect(await tokensRow()).toMatch(/^esrs:TokensConsumed1234pure/);
  await userEvent.click(screen.getByRole('button', { name: 'Generate CSV' }));
  await screen.findByRole('status');
  const written = call('write_text_file')?.args as { path: string; contents: string };
  expect(written.path).toBe('/home/kari/esrs.csv');
  expect(written.contents.split('\n')[6]).toMatch(/^esrs:TokensConsumed,1234,pure,\d{4}-\d{2}-01,\d{4}-\d{2}-\d{2},"Kari"$/);
  await vi.waitFor(() => expect(audit()).toEqual([{ category: 'export', action: 'export.csv.compliance', details: 'period=month' }]));
});
