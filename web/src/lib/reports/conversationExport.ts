// The export of one conversation with all its messages: an indented JSON file the user places in
// the native save dialog, written through the host's text writer and recorded in the audit log.
import { invoke } from '../../shell/core';
import { save } from '../../shell/dialog';
import { logAuditEvent } from './auditService';
import type { Conversation, Message } from '../chatTypes';

// The title (or "conversation" when empty) with every run of characters other than ASCII letters
// and digits replaced by "-".
export function exportFileName(title: string): string {
  return `${(title === '' ? 'conversation' : title).replace(/[^A-Za-z0-9]+/g, '-')}.json`;
}

// The file's text: the conversation, its messages oldest first and the time of the export, in that
// order, indented by 2 spaces. Fields a record does not hold are not written.
export function conversationExportText(
  conversation: Conversation,
  messages: readonly Message[],
  exportedAt: Date,
): string {
  const { id, title, createdAt, updatedAt, autoTitled } = conversation;
  return JSON.stringify(
    {
      conversation: { id, title, createdAt, updatedAt, autoTitled },
      messages,
      exportedAt: exportedAt.toISOString(),
    },
    null,
    2,
  );
}

// Asks where to save, writes the file and records the export. Answers false when the user
// cancelled the dialog; a failure of the dialog or of the write rejects.
export async function exportConversationFile(
  conversation: Conversation,
  messages: readonly Message[],
): Promise<boolean> {
  const contents = conversationExportText(conversation, messages, new Date());
  const path = await save({
    defaultPath: exportFileName(conversation.title),
    filters: [{ name: 'JSON', extensions: ['json'] }],
  });
  if (path === null) return false;
  await invoke('write_text_file', { path, contents });
  void logAuditEvent('export', 'export.json.conversation', `messages=${messages.length}`);
  return true;
}
