// The PDF report pages over the real database, with the host's commands scripted: the portal's usage
// history, the save dialog and the file writers.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { TestDb } from '../test/dbFixture';
import { commandHost as host } from '../test/fakeHost';
import { closeReportFixture, openReportFixture } from '../test/reportPageFixture';
import { ClimateReportView } from './ClimateReportView';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

// Building a PDF with its embedded font takes seconds in this environment on a busy machine.
vi.setConfig({ testTimeout: 60_000 });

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

describe('writing the climate PDF', () => {
  test('the bytes go to the chosen path as Base64 text, the path shows and the export is audited', async () => {
    host.answers.set('plugin:dialog|save', () => '/home/kari/klima.pdf');
    host.answers.set('write_binary_file', () => null);
    open(<ClimateReportView />);
    expect((await screen.findByTestId('climate-tokens')).textContent).toMatch(/^Tokens consumed1\s234$/);
    await userEvent.click(screen.getByRole('button', { name: 'Generate PDF' }));
    expect(await screen.findByRole('status')).toHaveProperty('textContent', 'Saved to: /home/kari/klima.pdf');
    expect(call('plugin:dialog|save')?.args).toEqual({
      options: { defaultPath: `klimarapport-${new Date().toISOString().slice(0, 10)}.pdf`, filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    });
    const contents = call('write_binary_file')?.args.contents as string;
    expect(atob(contents.slice(0, 8))).toMatch(/^%PDF-/);
    await vi.waitFor(() => expect(audit()).toEqual([{ category: 'export', action: 'export.pdf.klima', details: 'period=month' }]));
  });

  test.each([
    { name: 'a cancelled dialog ends quietly', path: null, write: () => null, shown: null },
    {
      name: 'a refused write shows the host’s text and records nothing',
      path: '/etc/klima.pdf',
      write: () => {
        throw 'Refusing to write protected location: /etc/klima.pdf';
      },
      shown: 'Refusing to write protected location: /etc/klima.pdf',
    },
  ])('$name', async ({ path, write, shown }) => {
    host.answers.set('plugin:dialog|save', () => path);
    host.answers.set('write_binary_file', write);
    open(<ClimateReportView />);
    await screen.findByTestId('climate-tokens');
    await userEvent.click(screen.getByRole('button', { name: 'Generate PDF' }));
    // Building the PDF takes a while in this test environment.
    await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Generate PDF' })).toHaveProperty('disabled', false));
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(shown);
    expect(screen.queryByRole('status')).toBeNull();
    expect(audit()).toEqual([]);
  });
});
