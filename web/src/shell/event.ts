// Events between the host and the windows, and between the windows themselves.
import { addListener, invoke } from './core';

export interface Event<T> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

export async function listen<T>(event: string, handler: (e: Event<T>) => void): Promise<UnlistenFn> {
  const id = await invoke<number>('plugin:event|listen', { event });
  const remove = addListener(event, (payload) => handler({ event, payload: payload as T }));
  return () => {
    remove();
    invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => undefined);
  };
}

// Reaches every window, this one included.
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload: payload ?? null });
}

export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit_to', { target, event, payload: payload ?? null });
}
