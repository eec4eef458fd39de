// A manual or article body as text: lines beginning with "• " (after leading blanks) are bullets,
// consecutive bullets one list, other consecutive lines one paragraph with its line breaks. Never
// read as markup.

export type ManualBlock = { kind: 'paragraph'; lines: string[] } | { kind: 'bullets'; items: string[] };

const BULLET = /^\s*• /;

export function manualBlocks(text: string): ManualBlock[] {
  const blocks: ManualBlock[] = [];
  for (const line of text.split('\n')) {
    const last = blocks.at(-1);
    if (BULLET.test(line)) {
      const item = line.replace(BULLET, '');
      if (last?.kind === 'bullets') last.items.push(item);
      else blocks.push({ kind: 'bullets', items: [item] });
    } else if (last?.kind === 'paragraph') {
      last.lines.push(line);
    } else {
      blocks.push({ kind: 'paragraph', lines: [line] });
    }
  }
  return blocks;
}

export function ManualText({ text, className = '' }: { text: string; className?: string }) {
  return (
    <div className={`flex flex-col gap-2 text-sm leading-relaxed ${className}`}>
      {manualBlocks(text).map((block, i) =>
        block.kind === 'bullets' ? (
          <ul key={i} className="ml-4 list-disc space-y-1 marker:text-tarvo-accent">
            {block.items.map((item, j) => (
              <li key={j}>{item}</li>
            ))}
          </ul>
        ) : (
          <p key={i} className="whitespace-pre-line">
            {block.lines.join('\n')}
          </p>
        ),
      )}
    </div>
  );
}
