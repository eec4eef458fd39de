import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { silenceConsole } from '../test/console';
import { afterFirstPaintComponent } from './afterFirstPaintComponent';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const Notice = () => <p>the notice</p>;

test('renders nothing until its module is there, then the component; a later mount shows it at once', async () => {
  let arrive: (component: typeof Notice) => void = () => {};
  const load = vi.fn(() => new Promise<typeof Notice>((resolve) => (arrive = resolve)));
  const Late = afterFirstPaintComponent(load, 'the notice');
  const first = render(<Late />);
  expect(first.container.innerHTML).toBe('');
  await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(1));
  arrive(Notice);
  expect(await screen.findByText('the notice')).toBeTruthy();
  first.unmount();

  render(<Late />);
  expect(screen.getByText('the notice')).toBeTruthy();
  expect(load).toHaveBeenCalledTimes(1);
});

test('a failed load is reported and the next mount loads again', async () => {
  const console = silenceConsole('error');
  const load = vi
    .fn<() => Promise<typeof Notice>>()
    .mockRejectedValueOnce(new Error('the module did not arrive'))
    .mockResolvedValueOnce(Notice);
  const Late = afterFirstPaintComponent(load, 'the notice');
  const first = render(<Late />);
  await vi.waitFor(() =>
    expect(console.error).toHaveBeenCalledWith(
      '[App] the notice failed to load:',
      expect.objectContaining({ message: 'the module did not arrive' }),
    ),
  );
  expect(first.container.innerHTML).toBe('');
  first.unmount();

  render(<Late />);
  expect(await screen.findByText('the notice')).toBeTruthy();
  expect(load).toHaveBeenCalledTimes(2);
});
