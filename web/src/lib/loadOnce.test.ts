import { expect, test, vi } from 'vitest';
import { loadOnce } from './loadOnce';

test('callers before and after the module arrived share one load', async () => {
  let arrive: (value: string) => void = () => {};
  const load = vi.fn(() => new Promise<string>((resolve) => (arrive = resolve)));
  const get = loadOnce(load);
  const early = [get(), get()];
  arrive('module');
  expect(await Promise.all(early)).toEqual(['module', 'module']);
  expect(await get()).toBe('module');
  expect(load).toHaveBeenCalledTimes(1);
});

test('a failed load reaches its callers and the next call loads again', async () => {
  const load = vi
    .fn<() => Promise<string>>()
    .mockRejectedValueOnce(new Error('module did not arrive'))
    .mockResolvedValueOnce('module');
  const get = loadOnce(load);
  const [first, second] = [get(), get()];
  await expect(first).rejects.toThrow('module did not arrive');
  await expect(second).rejects.toThrow('module did not arrive');
  expect(await get()).toBe('module');
  expect(await get()).toBe('module');
  expect(load).toHaveBeenCalledTimes(2);
});
