// A message's text as the chat shows it: fenced code blocks, tool cards, and text with formulas,
// headings and bold in between. The segmentation runs once per content text.
import { memo, useMemo } from 'react';
import { CodeBlock } from './CodeBlock';
import { segmentContent } from './segmentMessage';
import { TextBlock } from './TextBlock';
import { ToolCard } from './ToolCard';
import './chat.css';

export const MessageContent = memo(function MessageContent(props: { content: string; rememberKey?: string }) {
  const segments = useMemo(() => segmentContent(props.content), [props.content]);
  return (
    <div className="tvq-flow">
      {segments.map((segment, index) => {
        if (segment.kind === 'code') return <CodeBlock key={index} code={segment.value} language={segment.language} />;
        if (segment.kind === 'tool')
          return (
            <ToolCard key={index} info={segment.info} body={segment.value} rememberKey={`${props.rememberKey ?? ''}:${index}`} />
          );
        return <TextBlock key={index} text={segment.value} />;
      })}
    </div>
  );
});
