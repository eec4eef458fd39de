// The parts of one send that are made of text alone: the title a new conversation starts with,
// the user message with its attachments, and the prompt sent to the model.
import { translate } from '../../i18n/dictionary';
import { sidebar as sidebarEn } from '../../i18n/en/navigation';
import { sidebar as sidebarNb } from '../../i18n/nb/navigation';
import type { ChatMessage } from '../../lib/chat/completionAdapters';
import type { Attachment, Message } from '../../lib/chatTypes';
import { buildTvqSystemPrompt } from '../../lib/chat/systemPrompt';

export type { Attachment };

export const TITLE_CANDIDATE_CHARS = 40;
export const PINNED_CONTEXT_LEAD = 'Use the following reference documents as context:';

// The title of a conversation that nobody has named yet, in both languages (whichever of them is
// loaded).
export function isPlaceholderTitle(title: string): boolean {
  return title === sidebarEn.newChat || title === sidebarNb.newChat;
}

// The first 40 characters of the text, and "..." when there were more.
export function titleCandidate(text: string): string {
  const chars = Array.from(text);
  return chars.length > TITLE_CANDIDATE_CHARS
    ? `${chars.slice(0, TITLE_CANDIDATE_CHARS).join('')}...`
    : text;
}

// The text of the user message: every attachment as a fenced block, then a line break and the
// typed text. A file name cannot break out of its bracket line.
export function userMessageContent(
  text: string,
  attachments: readonly Attachment[],
  language: string,
): string {
  if (attachments.length === 0) return text;
  const label = translate(language, 'chat.fileAttached');
  const hint = translate(language, 'chat.attachedDocHint');
  const blocks = attachments.map((a) => {
    const name = a.name.replace(/\r\n|[`\r\n]/g, '_');
    return `\n\n[${label}: ${name} — ${hint}]\n\`\`\`\n${a.content}\n\`\`\`\n`;
  });
  return `${blocks.join('')}\n${text}`;
}

// The fixed system prompt, the pinned knowledge when there is any, the conversation so far and
// the new message.
export function buildPrompt(
  language: string,
  pinnedContent: string,
  history: readonly Pick<Message, 'role' | 'content'>[],
  userContent: string,
): ChatMessage[] {
  const prompt: ChatMessage[] = [{ role: 'system', content: buildTvqSystemPrompt(language) }];
  if (pinnedContent !== '') {
    prompt.push({ role: 'system', content: `${PINNED_CONTEXT_LEAD}\n\n${pinnedContent}` });
  }
  for (const m of history) prompt.push({ role: m.role, content: m.content });
  prompt.push({ role: 'user', content: userContent });
  return prompt;
}
