import { expect, test, vi } from 'vitest';
import { loadOnce } from './loadOnce';

test('every call answers the one load, while it is on its way and after it has arrived', async () => {
  const load = vi.fn(() => Promise.resolve('module'));
  const once = loadOnce(load);
  const [first, second] = [once(), once()];
  expect(second).toBe(first);
  expect(await first).toBe('module');
  expect(await once()).toBe('module');
  expect(load).toHaveBeenCalledTimes(1);
});

test('a failed load reaches every caller of it, and the next call loads again', async () => {
  const load = vi
    .fn<() => Promise<string>>()
    .mockRejectedValueOnce(new Error('the module did not arrive'))
    .mockResolvedValueOnce('module');
  const once = loadOnce(load);
  const [first, second] = [once(), once()];
  await expect(first).rejects.toThrow('the module did not arrive');
  await expect(second).rejects.toThrow('the module did not arrive');
  expect(await once()).toBe('module');
  expect(await once()).toBe('module');
  expect(load).toHaveBeenCalledTimes(2);
});
