import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, expect, test, vi } from 'vitest';
import { SecretInput } from './SecretInput';

function Field() {
  const [value, setValue] = useState('');
  return <SecretInput aria-label="Key" value={value} onChange={setValue} />;
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

test('masked until shown; copied only by its button, and only when it holds a key', async () => {
  const user = userEvent.setup();
  const writeText = vi.spyOn(navigator.clipboard, 'writeText');
  render(<Field />);
  const field = screen.getByLabelText('Key') as HTMLInputElement;
  expect(field.type).toBe('password');
  expect(field.autocomplete).toBe('off');
  expect((screen.getByRole('button', { name: 'Copy key' }) as HTMLButtonElement).disabled).toBe(true);

  await user.type(field, 'sk-secret-value');
  await user.click(screen.getByRole('button', { name: 'Show key' }));
  expect(field.type).toBe('text');
  await user.click(screen.getByRole('button', { name: 'Hide key' }));
  expect(field.type).toBe('password');
  expect(writeText).not.toHaveBeenCalled();

  await user.click(screen.getByRole('button', { name: 'Copy key' }));
  expect(writeText).toHaveBeenCalledWith('sk-secret-value');
  expect(await screen.findByRole('button', { name: 'Copied!' })).toBeTruthy();
});

test('a refused clipboard is logged without the key', async () => {
  const user = userEvent.setup();
  vi.spyOn(navigator.clipboard, 'writeText').mockRejectedValue(new DOMException('denied', 'NotAllowedError'));
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  render(<Field />);
  await user.type(screen.getByLabelText('Key'), 'sk-secret-value');
  await user.click(screen.getByRole('button', { name: 'Copy key' }));
  await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('[SecretInput] clipboard write failed:', 'NotAllowedError'));
  expect(JSON.stringify(warn.mock.calls)).not.toContain('sk-secret');
  expect(screen.getByRole('button', { name: 'Copy key' })).toBeTruthy();
});
