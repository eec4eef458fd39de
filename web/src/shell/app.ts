// The application's identity as the host knows it.
import { invoke } from './core';

export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

export function getName(): Promise<string> {
  return invoke<string>('plugin:app|name');
}
