// The parts a screen's first frame does not draw: nothing shows until a part's module is here,
// then the whole part; a part asked for before then loads at once, and a failed load says so and
// is tried again by the next ask.
import { act, cleanup, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, expect, test, vi } from 'vitest';
import { silenceConsole } from '../test/console';
import { deferredPart, dialogFailed, loadParts, useLoadWhen } from './deferred';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Banner({ text }: { text: string }) {
  return <p role="status">{text}</p>;
}

// A module load the test settles by hand.
function manualLoad() {
  const calls: { resolve: (value: typeof Banner) => void; reject: (error: Error) => void }[] = [];
  const load = vi.fn(
    () => new Promise<typeof Banner>((resolve, reject) => calls.push({ resolve, reject })),
  );
  return { load, calls };
}

test('a part renders nothing until its module is here, then the whole part', async () => {
  const { load, calls } = manualLoad();
  const part = deferredPart(load);
  const { container } = render(<part.Part text="Rate limit reached" />);
  expect(container.innerHTML).toBe('');
  expect(load).not.toHaveBeenCalled();

  const loading = [part.load(), part.load()];
  expect(load).toHaveBeenCalledTimes(1);
  await act(async () => {
    calls[0]?.resolve(Banner);
    await Promise.all(loading);
  });
  expect(screen.getByRole('status').textContent).toBe('Rate limit reached');
});

test('a preload that fails is reported, and the next one loads the part', async () => {
  const console = silenceConsole('warn');
  const { load, calls } = manualLoad();
  const part = deferredPart(load);
  render(<part.Part text="Session ends soon" />);

  loadParts([part], 'layout');
  await act(async () => calls[0]?.reject(new Error('the module did not arrive')));
  await vi.waitFor(() => expect(console.warn).toHaveBeenCalledWith('[layout] a part failed to load:', expect.any(Error)));
  expect(screen.queryByRole('status')).toBeNull();

  loadParts([part], 'layout');
  expect(load).toHaveBeenCalledTimes(2);
  await act(async () => calls[1]?.resolve(Banner));
  expect(await screen.findByRole('status')).toBeTruthy();
});

test('a dialog asked for before its module arrives loads at once; a failed load says so, closes, and the next ask loads again', async () => {
  const console = silenceConsole('error');
  const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
  const { load, calls } = manualLoad();
  const part = deferredPart(load);
  let ask: (open: boolean) => void = () => {};
  function Dialog() {
    const [open, setOpen] = useState(false);
    ask = setOpen;
    const failed = useState(() => dialogFailed('test dialog', () => setOpen(false)))[0];
    useLoadWhen(part, open, failed);
    return open ? <part.Part text="Buy credits" /> : <p>closed</p>;
  }
  render(<Dialog />);
  expect(load).not.toHaveBeenCalled();

  act(() => ask(true));
  expect(load).toHaveBeenCalledTimes(1);
  await act(async () => calls[0]?.reject(new Error('the module did not arrive')));
  expect(await screen.findByText('closed')).toBeTruthy();
  expect(alert).toHaveBeenCalledWith('Error: the module did not arrive');
  expect(console.error).toHaveBeenCalledWith('[ui] the test dialog failed to load:', expect.any(Error));

  act(() => ask(true));
  expect(load).toHaveBeenCalledTimes(2);
  await act(async () => calls[1]?.resolve(Banner));
  expect((await screen.findByRole('status')).textContent).toBe('Buy credits');
});
