// A message's text as the chat shows it: fenced code blocks, tool cards, and text with formulas,
// headings and bold in between. The segmentation runs once per content text; while an answer
// streams, the blocks already settled are kept as they are, so only the growing end is read and
// rendered again.
import { memo, useMemo, useRef } from 'react';
import { CodeBlock } from './CodeBlock';
import type { Segment } from './segmentMessage';
import { SegmentsModel } from './streamedText';
import { TextBlock } from './TextBlock';
import { ToolCard } from './ToolCard';
import './chat.css';

type SegmentProps = { segment: Segment; index: number; rememberKey?: string };

const SegmentView = memo(function SegmentView({ segment, index, rememberKey }: SegmentProps) {
  if (segment.kind === 'code') return <CodeBlock code={segment.value} language={segment.language} />;
  if (segment.kind === 'tool')
    return <ToolCard info={segment.info} body={segment.value} rememberKey={`${rememberKey ?? ''}:${index}`} />;
  return <TextBlock text={segment.value} />;
});

// A long answer has thousands of segments. They are rendered in groups, each group the same array
// for as long as its segments stay the same, so a change at the end renders its own group alone.
const GROUP_SIZE = 32;

const SegmentGroup = memo(function SegmentGroup(props: { segments: Segment[]; first: number; rememberKey?: string }) {
  return props.segments.map((segment, i) => (
    <SegmentView key={i} segment={segment} index={props.first + i} rememberKey={props.rememberKey} />
  ));
});

function regroup(previous: Segment[][], segments: readonly Segment[]): Segment[][] {
  const groups: Segment[][] = [];
  for (let start = 0; start < segments.length; start += GROUP_SIZE) {
    const end = Math.min(segments.length, start + GROUP_SIZE);
    const old = previous[groups.length];
    const same =
      old !== undefined && old.length === end - start && old[0] === segments[start] && old[old.length - 1] === segments[end - 1];
    groups.push(same ? old : segments.slice(start, end));
  }
  return groups;
}

export const MessageContent = memo(function MessageContent(props: {
  content: string;
  // The caller's promise that later contents begin with content[0:stable].
  stable?: number;
  rememberKey?: string;
}) {
  const model = useRef<SegmentsModel | null>(null);
  const grouped = useRef<Segment[][]>([]);
  const { content, stable } = props;
  const groups = useMemo(() => {
    const segments = (model.current ??= new SegmentsModel()).update(content, stable);
    grouped.current = regroup(grouped.current, segments);
    return grouped.current;
  }, [content, stable]);
  return (
    <div className="tvq-flow">
      {groups.map((group, index) => (
        <SegmentGroup key={index} segments={group} first={index * GROUP_SIZE} rememberKey={props.rememberKey} />
      ))}
    </div>
  );
});
