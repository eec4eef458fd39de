// Creating windows with a web view, and listing them.
import { invoke } from './core';
import { Window } from './window';

export interface WebviewWindowOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  center?: boolean;
  decorations?: boolean;
  resizable?: boolean;
  visible?: boolean;
  focus?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  minimizable?: boolean;
  maximizable?: boolean;
}

export async function createWebviewWindow(
  label: string,
  options: WebviewWindowOptions = {},
): Promise<Window> {
  await invoke('plugin:webview|create_webview_window', { options: { ...options, label } });
  return new Window(label);
}

export async function getAllWebviewWindows(): Promise<Window[]> {
  const labels = await invoke<string[]>('plugin:webview|get_all_webviews');
  return labels.map((label) => new Window(label));
}
