// A message's text as the chat shows it: fenced code blocks, tool cards, and text with formulas,
// headings and bold in between. The segmentation runs once per content text; while an answer
// streams, the blocks already settled are kept as they are, so only the growing end is read and
// rendered again.
import { memo, useMemo, useRef } from 'react';
import { CodeBlock } from './CodeBlock';
import { SegmentsModel } from './streamedText';
import { TextBlock } from './TextBlock';
import { ToolCard } from './ToolCard';
import './chat.css';

export const MessageContent = memo(function MessageContent(props: {
  content: string;
  // content[0:stable] is what it was at the last render, even when the rest is not.
  stable?: number;
  rememberKey?: string;
}) {
  const model = useRef<SegmentsModel | null>(null);
  const { content, stable } = props;
  const segments = useMemo(() => (model.current ??= new SegmentsModel()).update(content, stable), [content, stable]);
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
