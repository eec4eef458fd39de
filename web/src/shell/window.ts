// Windows by label. Operations without a label address the calling window.
import { invoke } from './core';

export class Window {
  constructor(readonly label: string) {}

  private call<T = void>(command: string): Promise<T> {
    return invoke<T>(`plugin:window|${command}`, { label: this.label });
  }

  minimize = () => this.call('minimize');
  unminimize = () => this.call('unminimize');
  toggleMaximize = () => this.call('toggle_maximize');
  close = () => this.call('close');
  show = () => this.call('show');
  hide = () => this.call('hide');
  setFocus = () => this.call('set_focus');
  center = () => this.call('center');
  startDragging = () => this.call('start_dragging');
  isVisible = () => this.call<boolean>('is_visible');
  isMaximized = () => this.call<boolean>('is_maximized');
  isMinimized = () => this.call<boolean>('is_minimized');
  title = () => this.call<string>('title');
}

declare global {
  interface Window {
    __TVQ_WINDOW_LABEL__?: string;
  }
}

export function getCurrentWindow(): Window {
  // The host names each window after its label; a page on its own stands for "main".
  return new Window(window.__TVQ_WINDOW_LABEL__ ?? 'main');
}

export async function getAllWindows(): Promise<Window[]> {
  const labels = await invoke<string[]>('plugin:window|get_all_windows');
  return labels.map((label) => new Window(label));
}
