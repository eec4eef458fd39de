// The parts of the chat page that its first frame does not need, each its own module: the send
// path (prompt, route, stream, stored answer, and the incremental reading of the answer it
// streams, with its code blocks and tool cards), the reading of attached files, the model
// picker's open list, the memory graph, the prompt shortcuts' open menu, the conversation list's
// context menu and the typesetter of formulas. They load once the chat has shown and the window is
// idle (see preloadNextScreens), so they are normally here before the user acts; whatever needs
// one before it arrived waits for the same load. The portal reads behind the header's and the
// sidebar's figures load with their first read, which the page starts once it shows.
import { loadOnce } from '../lib/loadOnce';
import { ShortcutMenuList } from './attachments/PromptShortcutMenu';
import { loadFencedBlocks } from './fencedBlocks';
import { loadIncrementalReader } from './messageReader';
import { loadTypesetter } from './renderTex';
import { deferredPart } from '../ui/deferred';

// The chips above the input and the save status box, from one module: the attachments the
// reading of files gives show as chips, and the send path saves answers to files.
const inputNotes = loadOnce(() => import('./attachments/InputNotes'));
export const AttachmentChips = deferredPart(() => inputNotes().then((m) => m.AttachmentChips));
export const SaveStatusBox = deferredPart(() => inputNotes().then((m) => m.SaveStatusBox));

// The send path brings the incremental reader of the answers it streams, the code blocks and tool
// cards they may hold, and the box that shows an answer being saved to a file.
export const loadSendPath = loadOnce(() =>
  Promise.all([import('./send/chatSender'), loadIncrementalReader(), loadFencedBlocks(), SaveStatusBox.load()]).then(
    ([sendPath]) => sendPath,
  ),
);
export const loadAttachmentReading = loadOnce(() =>
  Promise.all([import('./attachments/attachmentFiles'), AttachmentChips.load()]).then(([reading]) => reading),
);
export const loadDashboardReads = loadOnce(() => import('../stores/dashboardActions'));
export const loadUsageReads = loadOnce(() => import('../lib/usage/dashboardSnapshot'));

export const ModelPickerPanel = deferredPart(() => import('./ModelPickerPanel').then((m) => m.ModelPickerPanel));
export const MemoryGraph = deferredPart(() => import('./MemoryGraph').then((m) => m.MemoryGraph));
// The conversation list's context menu and the rename field it opens, from one module: the field
// is only ever asked for from the menu, once both are here.
const conversationMenu = loadOnce(() => import('./sidebar/ConversationMenu'));
export const RenameField = deferredPart(() => conversationMenu().then((m) => m.RenameField));
export const ConversationMenu = deferredPart(() =>
  Promise.all([conversationMenu(), RenameField.load()]).then(([m]) => m.ContextMenu),
);

export function preloadChatModules(): Promise<void> {
  const loads = [
    loadSendPath,
    loadAttachmentReading,
    ModelPickerPanel.load,
    MemoryGraph.load,
    ShortcutMenuList.load,
    ConversationMenu.load,
    SaveStatusBox.load,
    loadTypesetter,
  ];
  return Promise.all(
    loads.map((load) => load().catch((error: unknown) => console.warn('[chat] module failed to load:', error))),
  ).then(() => undefined);
}
