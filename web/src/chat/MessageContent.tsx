// A message's text as the chat shows it: fenced code blocks, tool cards, and text with formulas,
// headings and bold in between. The text is read once per content; while an answer streams, only
// what was added is read, the blocks already settled are kept as they are, and only the growing
// end is rendered again.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { CodeBlock, ToolCard } from './fencedBlocks';
import { useFarGroups, type GroupBox } from './farGroups';
import { AnswerReader, type ShownSegment, type TextGrowth } from './messageReader';
import { TextBlock } from './TextBlock';
import './chat.css';

type SegmentProps = { segment: ShownSegment; index: number; rememberKey?: string };

const SegmentView = memo(function SegmentView({ segment, index, rememberKey }: SegmentProps) {
  if (segment.kind === 'code') return <CodeBlock code={segment.value} parts={segment.parts} language={segment.language} />;
  if (segment.kind === 'tool')
    return <ToolCard info={segment.info} body={segment.value} rememberKey={`${rememberKey ?? ''}:${index}`} />;
  return <TextBlock items={segment.items} />;
});

// A long answer has thousands of segments. They are rendered in groups, each group the same array
// for as long as its segments stay the same, so a change at the end renders its own group alone.
// Each group is a box of its own (margins collapse through it as between siblings), so the page's
// layout and painting of the answer step over a settled group at once rather than visiting every
// block of a long answer on each change at its end.
const GROUP_SIZE = 32;

const SegmentGroup = memo(function SegmentGroup(props: {
  segments: ShownSegment[];
  first: number;
  rememberKey?: string;
  // Far from the view: an empty box of the group's size (see farGroups).
  box?: GroupBox;
  attach: (node: HTMLElement | null) => () => void;
}) {
  const { box } = props;
  return (
    <div className="tvq-group" ref={props.attach} data-box={box ? '1' : undefined}>
      {box ? (
        <div aria-hidden="true" style={{ height: box.height, marginTop: box.marginTop, marginBottom: box.marginBottom }} />
      ) : (
        props.segments.map((segment, i) => (
          <SegmentView key={i} segment={segment} index={props.first + i} rememberKey={props.rememberKey} />
        ))
      )}
    </div>
  );
});

function regroup(previous: ShownSegment[][], segments: readonly ShownSegment[]): ShownSegment[][] {
  const groups: ShownSegment[][] = [];
  for (let start = 0; start < segments.length; start += GROUP_SIZE) {
    const end = Math.min(segments.length, start + GROUP_SIZE);
    const old = previous[groups.length];
    const same =
      old !== undefined && old.length === end - start && old[0] === segments[start] && old[old.length - 1] === segments[end - 1];
    groups.push(same ? old : segments.slice(start, end));
  }
  return groups;
}

// While an answer streams, at most this many of the characters that arrived are rendered in one
// frame; the rest follows on the next frames. A burst (the reveal takes a share of a long queue at
// once) is so spread over frames, and no frame renders more than a bounded amount.
export const FRAME_SLICE = 2048;

export const MessageContent = memo(function MessageContent(props: {
  content: string;
  // The text is an answer: shown without the engine's marker lines.
  strip?: boolean;
  // What was appended to the content, when it grew by appending (see the chat store).
  growth?: TextGrowth;
  // The answer is still streaming: a fence whose closer has not come yet shows as its block.
  streaming?: boolean;
  // Shown instead while nothing of the text shows.
  empty?: ReactNode;
  rememberKey?: string;
}) {
  const reader = useRef<AnswerReader | null>(null);
  const grouped = useRef<ShownSegment[][]>([]);
  // Counts the frames on which text that was waiting is taken.
  const [frame, setFrame] = useState(0);
  const { content, growth, streaming, strip } = props;
  const budget = streaming ? FRAME_SLICE : Infinity;
  const seenFrame = useRef(frame);
  const groups = useMemo(() => {
    if (reader.current === null || reader.current.strips !== (strip ?? false)) reader.current = new AnswerReader(strip ?? false);
    const arrived = reader.current.read(content, growth, budget);
    if (!arrived && frame !== seenFrame.current) reader.current.takeWaiting(budget);
    seenFrame.current = frame;
    if (reader.current.empty) return null;
    grouped.current = regroup(grouped.current, reader.current.segments(streaming ?? false));
    return grouped.current;
  }, [content, growth, budget, strip, streaming, frame]);
  const far = useFarGroups(groups?.length ?? 0);
  const waiting = reader.current?.waiting ?? false;
  useEffect(() => {
    if (!waiting) return;
    const id = requestAnimationFrame(() => setFrame((n) => n + 1));
    return () => cancelAnimationFrame(id);
  });
  if (groups === null) return props.empty ?? null;
  return (
    <div className="tvq-flow">
      {groups.map((group, index) => (
        <SegmentGroup
          key={index}
          segments={group}
          first={index * GROUP_SIZE}
          rememberKey={props.rememberKey}
          box={far.boxes.get(index)}
          attach={far.ref(index)}
        />
      ))}
    </div>
  );
});
