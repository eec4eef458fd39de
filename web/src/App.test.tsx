import { render, screen } from '@testing-library/react';
import { expect, test } from 'vitest';
import { App } from './App';

test('shows the splash while starting', () => {
  render(<App />);
  expect(screen.getByText('Loading...')).toBeTruthy();
});
