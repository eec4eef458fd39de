import { expect, test, vi } from 'vitest';
import { loadOnce } from './loadOnce';

test('callers share one load and its result', async () => {
  const load = vi.fn(() => Promise.resolve({ name: 'module' }));
  const get = loadOnce(load);
  const [a, b] = await Promise.all([get(), get()]);
  expect(a).toBe(b);
  expect(await get()).toBe(a);
  expect(load).toHaveBeenCalledTimes(1);
});

test('a failed load reaches its callers, and the next call loads again', async () => {
  const load = vi
    .fn<() => Promise<string>>()
    .mockRejectedValueOnce(new Error('the module did not arrive'))
    .mockResolvedValueOnce('module');
  const get = loadOnce(load);
  const first = [get(), get()];
  for (const attempt of first) await expect(attempt).rejects.toThrow('the module did not arrive');
  expect(await get()).toBe('module');
  expect(await get()).toBe('module');
  expect(load).toHaveBeenCalledTimes(2);
});
