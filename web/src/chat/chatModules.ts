// The parts of the chat page that its first frame does not need, each its own module: the send
// path (prompt, route, stream, stored answer), the reading of attached files, the model picker's
// open list, the memory graph and the prompt shortcuts' open menu. They load once the chat has
// shown and the window is idle (see preloadNextScreens), so they are normally here before the user
// acts; whatever needs one before it arrived waits for the same load. The portal reads behind the
// header's and the sidebar's figures load with their first read, which the page starts once it
// shows.
import { loadOnce } from '../lib/loadOnce';
import { ShortcutMenuList } from './attachments/PromptShortcutMenu';
import { lazyPart } from './lazyPart';

export const loadSendPath = loadOnce(() => import('./send/chatSender'));
export const loadAttachmentReading = loadOnce(() => import('./attachments/attachmentFiles'));
export const loadDashboardReads = loadOnce(() => import('../stores/dashboardActions'));
export const loadUsageReads = loadOnce(() => import('../lib/usage/dashboardSnapshot'));

export const ModelPickerPanel = lazyPart(() => import('./ModelPickerPanel'), (m) => m.ModelPickerPanel);
export const MemoryGraph = lazyPart(() => import('./MemoryGraph'), (m) => m.MemoryGraph);

export function preloadChatModules(): Promise<void> {
  const loads = [
    loadSendPath,
    loadAttachmentReading,
    ModelPickerPanel.preload,
    MemoryGraph.preload,
    ShortcutMenuList.preload,
  ];
  return Promise.all(
    loads.map((load) => load().catch((error: unknown) => console.warn('[chat] module failed to load:', error))),
  ).then(() => undefined);
}
