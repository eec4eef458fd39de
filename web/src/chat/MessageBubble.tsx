// One message of the open conversation. The user's own messages sit on the right on the accent
// colour; answers on the left on the surface colour, with their details toggle underneath when
// the savings box is switched on.
import { lazy, memo, Suspense } from 'react';
import { loadPageTexts } from '../i18n/language';
import { useT } from '../i18n/useT';
import type { Message } from '../lib/chatTypes';
import { contentGrowth } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { GeneratingIndicator } from './GeneratingIndicator';
import { MessageContent } from './MessageContent';
import { useRememberedState } from './rememberedState';

// The details panels are a module of their own: no answer shows them until its toggle is pressed,
// so they stay off the chat's first screen. Their texts (the answer's checks and costs) arrive with
// the other pages' texts.
const MessageDetails = lazy(() =>
  Promise.all([import('./MessageDetails'), loadPageTexts()]).then(([m]) => ({ default: m.MessageDetails })),
);

const USER_BUBBLE =
  'rounded-2xl rounded-br-md bg-tarvo-accent text-tarvo-dark-bg selection:bg-white/70 selection:text-tarvo-dark-bg';
const ANSWER_BUBBLE =
  'rounded-2xl rounded-bl-md border border-tarvo-light-border bg-tarvo-light-surface text-tarvo-light-text dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text';

// `streaming`: this answer is the one still being received.
export const MessageBubble = memo(function MessageBubble(props: { message: Message; streaming?: boolean }) {
  const { message } = props;
  const { t } = useT();
  const showSavingsBox = useSettingsStore((state) => state.showSavingsBox);
  const isUser = message.role === 'user';
  const [detailsOpen, setDetailsOpen] = useRememberedState(`details:${message.id}`, () => false);

  return (
    <div className={`flex flex-col gap-1 ${isUser ? 'items-end' : 'items-start'}`}>
      <div
        data-role={message.role}
        className={`tvq-message min-w-0 max-w-[75%] cursor-text select-text px-4 py-2.5 text-[15px] leading-relaxed break-words ${
          isUser ? USER_BUBBLE : ANSWER_BUBBLE
        }`}
      >
        {/* An answer is shown without the engine's marker lines; while it streams, only what was
            added is read each time. */}
        <MessageContent
          content={message.content}
          strip={!isUser}
          growth={contentGrowth(message)}
          streaming={props.streaming}
          empty={isUser ? null : <GeneratingIndicator rememberKey={message.id} />}
          rememberKey={message.id}
        />
      </div>
      {!isUser && showSavingsBox && (
        <div className="flex max-w-[75%] flex-col items-start gap-1.5 pl-1">
          <button
            type="button"
            aria-expanded={detailsOpen}
            onClick={() => setDetailsOpen(!detailsOpen)}
            className="flex items-center gap-1 rounded px-1.5 py-0.5 text-xs font-medium text-tarvo-light-muted transition-colors hover:bg-black/5 hover:text-tarvo-light-text focus-visible:outline-2 focus-visible:outline-tarvo-accent dark:text-tarvo-dark-muted dark:hover:bg-white/10 dark:hover:text-tarvo-dark-text"
          >
            {t('chat.messageDetails')}
            <span aria-hidden="true" className="text-[9px]">
              {detailsOpen ? '▲' : '▼'}
            </span>
          </button>
          {detailsOpen && (
            <Suspense fallback={null}>
              <MessageDetails message={message} />
            </Suspense>
          )}
        </div>
      )}
    </div>
  );
});
