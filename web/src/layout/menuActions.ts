// What the menu bar's entries do: the export of the open conversation, the editing commands with
// the clipboard, and the about box (a new conversation, which Ctrl+N starts as well, is in
// newConversation.ts).
import { translate } from '../i18n/dictionary';
import { getLanguage } from '../i18n/language';
import { exportConversationFile } from '../lib/reports/conversationExport';
import { activeConversation } from '../stores/chatActions';
import { fillText } from '../i18n/fillText';

const t = (key: string) => translate(getLanguage(), key);

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function exportConversation(): Promise<void> {
  const open = activeConversation();
  if (!open) {
    window.alert(t('chat.noConversation'));
    return;
  }
  try {
    await exportConversationFile(open.conversation, open.messages);
  } catch (error) {
    console.error('[MenuBar] export failed:', error);
    window.alert(`${t('common.errorPrefix')}${messageOf(error)}`);
  }
}

// The document's own editing command; false when the web view refuses it or has none.
function documentCommand(command: string): boolean {
  if (typeof document.execCommand !== 'function') return false;
  try {
    return document.execCommand(command);
  } catch {
    return false;
  }
}

type TextField = HTMLInputElement | HTMLTextAreaElement;

function focusedField(): TextField | null {
  const element = document.activeElement;
  if (element instanceof HTMLTextAreaElement) return element;
  // Only input types with a text selection (setRangeText throws on the others).
  if (element instanceof HTMLInputElement && element.selectionStart !== null) return element;
  return null;
}

function selectedText(): string {
  const field = focusedField();
  if (field) return field.value.slice(field.selectionStart ?? 0, field.selectionEnd ?? 0);
  return window.getSelection()?.toString() ?? '';
}

// Puts text in place of the field's selection with the caret after it, and lets the page (and the
// component library's change tracking) see the edit.
function replaceSelection(field: TextField, text: string): void {
  field.setRangeText(text, field.selectionStart ?? 0, field.selectionEnd ?? 0, 'end');
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

const clipboard = (): Clipboard | undefined => navigator.clipboard as Clipboard | undefined;

export function undo(): void {
  documentCommand('undo');
}

export function redo(): void {
  documentCommand('redo');
}

export async function cut(): Promise<void> {
  const text = selectedText();
  const board = clipboard();
  const field = focusedField();
  if (text !== '' && board) {
    try {
      await board.writeText(text);
    } catch (error) {
      console.warn('[MenuBar] clipboard cut failed:', error);
    }
  }
  // The web view may refuse a cut that a script starts; the field's selection still goes.
  if (!documentCommand('cut') && field && text !== '') replaceSelection(field, '');
}

export async function copy(): Promise<void> {
  const text = selectedText();
  const board = clipboard();
  if (text !== '' && board) {
    try {
      await board.writeText(text);
      return;
    } catch (error) {
      console.warn('[MenuBar] clipboard copy failed, falling back:', error);
    }
  }
  documentCommand('copy');
}

export async function paste(): Promise<void> {
  const board = clipboard();
  const field = focusedField();
  if (board && field) {
    try {
      replaceSelection(field, await board.readText());
      return;
    } catch (error) {
      console.warn('[MenuBar] clipboard paste failed, falling back:', error);
    }
  }
  documentCommand('paste');
}

export function selectAll(): void {
  const element = document.activeElement as (Element & { select?: unknown }) | null;
  if (element && typeof element.select === 'function') (element as HTMLInputElement).select();
  else documentCommand('selectAll');
}

export function aboutText(): string {
  return fillText(t('menu.aboutTpl'), {
    product: __TVQ_BUILD__.productName,
    version: `v${__TVQ_BUILD__.version}`,
    tagline: t('menu.aboutTagline'),
    website: __TVQ_BUILD__.siteOrigin,
  });
}

export function showAbout(): void {
  window.alert(aboutText());
}
