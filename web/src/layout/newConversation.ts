// A new conversation, from the File menu or Ctrl+N: the chat store gains an empty conversation with
// the placeholder title and opens it; the caller shows the chat page.
import { translate } from '../i18n/dictionary';
import { getLanguage } from '../i18n/language';
import { newConversation as addNewConversation } from '../stores/chatActions';

export function newConversation(): void {
  addNewConversation(crypto.randomUUID(), translate(getLanguage(), 'sidebar.newChat'), Date.now());
}
