// What a screen reader says of an answer: a polite live region, out of sight, that receives the
// answer's text once, when the answer has ended (not each piece as it streams in).
import { useEffect, useState } from 'react';
import { useChatStore } from '../stores/chatStore';

export function AnswerAnnouncer() {
  const [text, setText] = useState('');
  useEffect(
    () =>
      useChatStore.subscribe((state, previous) => {
        if (!previous.isLoading || state.isLoading) return;
        const answer = state.messages.findLast((message) => message.role === 'assistant');
        setText(answer?.content ?? '');
      }),
    [],
  );
  return (
    <div role="status" aria-live="polite" aria-atomic="true" className="sr-only" data-testid="answer-announcer">
      {text}
    </div>
  );
}
