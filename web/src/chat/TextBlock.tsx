// Message text outside fenced blocks: display formulas, headings, and runs of lines that keep their
// breaks and spaces, with bold text and inline formulas inside. Answer text only ever becomes text
// nodes; the only markup set directly is the typesetter's output.
import { memo } from 'react';
import { renderTex, useTypesetter } from './renderTex';
import type { Inline, TextItem } from './segmentMessage';

const HEADING_CLASS: Record<1 | 2 | 3 | 4 | 5 | 6, string> = {
  1: 'mt-5 mb-2 text-xl font-bold leading-snug tracking-tight',
  2: 'mt-4 mb-2 text-lg font-bold leading-snug tracking-tight',
  3: 'mt-3 mb-1.5 text-[0.95rem] font-semibold leading-snug',
  4: 'mt-3 mb-1.5 text-[0.95rem] font-semibold leading-snug',
  5: 'mt-2 mb-1 text-sm font-semibold',
  6: 'mt-2 mb-1 text-sm font-semibold',
};

const SOURCE_CLASS =
  'tvq-code rounded bg-black/5 px-1 py-px text-[0.85em] dark:bg-white/10';

function InlineMath(props: { tex: string }) {
  const markup = useTypesetter() ? renderTex(props.tex, false) : '';
  if (!markup) return <code className={SOURCE_CLASS}>{`\\(${props.tex}\\)`}</code>;
  return (
    <span role="math" aria-label={props.tex.trim()}>
      <span aria-hidden="true" dangerouslySetInnerHTML={{ __html: markup }} />
    </span>
  );
}

function DisplayMath(props: { tex: string }) {
  const markup = useTypesetter() ? renderTex(props.tex, true) : '';
  if (!markup) {
    return (
      <pre className={`${SOURCE_CLASS} tvq-scroll-x my-3 block overflow-x-auto whitespace-pre-wrap break-words px-2 py-1.5`}>
        {`\\[${props.tex}\\]`}
      </pre>
    );
  }
  return (
    <div role="math" aria-label={props.tex.trim()} className="tvq-scroll-x my-3 overflow-x-auto overflow-y-hidden">
      <div aria-hidden="true" dangerouslySetInnerHTML={{ __html: markup }} />
    </div>
  );
}

function InlineRun(props: { parts: Inline[] }) {
  return props.parts.map((part, index) => {
    if (part.kind === 'bold') return <strong key={index} className="font-semibold">{part.value}</strong>;
    if (part.kind === 'math') return <InlineMath key={index} tex={part.tex} />;
    return part.value;
  });
}

const Item = memo(function Item(props: { item: TextItem }) {
  const { item } = props;
  if (item.kind === 'displayMath') return <DisplayMath tex={item.tex} />;
  if (item.kind === 'heading') {
    const Tag = `h${item.level}` as const;
    return (
      <Tag className={HEADING_CLASS[item.level]}>
        <InlineRun parts={item.inline} />
      </Tag>
    );
  }
  return (
    <p className="my-2 whitespace-pre-wrap break-words">
      <InlineRun parts={item.inline} />
    </p>
  );
});

// One part of a paragraph that a streaming answer settled in parts: each part a line of its own
// (the parts were cut at line breaks), so the paragraph reads as one.
const ParagraphPart = memo(function ParagraphPart(props: { parts: Inline[] }) {
  return (
    <span className="block">
      <InlineRun parts={props.parts} />
    </span>
  );
});

function Paragraph(props: { items: TextItem[] }) {
  return (
    <p className="my-2 whitespace-pre-wrap break-words">
      {props.items.map((item, index) =>
        item.kind === 'paragraph' ? <ParagraphPart key={index} parts={item.inline} /> : null,
      )}
    </p>
  );
}

// Items with the continued parts of a paragraph gathered behind its first part.
function gathered(items: readonly TextItem[]): (TextItem | TextItem[])[] {
  const out: (TextItem | TextItem[])[] = [];
  for (const item of items) {
    const previous = out.at(-1);
    if (item.kind === 'paragraph' && item.continued && previous !== undefined) {
      if (Array.isArray(previous)) previous.push(item);
      else out[out.length - 1] = [previous, item];
    } else {
      out.push(item);
    }
  }
  return out;
}

// `items`: the block's text as read (see streamedText), its settled items the same objects from one
// reading to the next.
export const TextBlock = memo(function TextBlock(props: { items: readonly TextItem[] }) {
  const { items } = props;
  if (items.length === 0) return null;
  return (
    <div className="tvq-flow my-2">
      {gathered(items).map((item, index) =>
        Array.isArray(item) ? <Paragraph key={index} items={item} /> : <Item key={index} item={item} />,
      )}
    </div>
  );
});
