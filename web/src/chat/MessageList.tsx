// The open conversation as a scrolling list: one bubble per message, oldest first, then an
// invisible end marker.
//
// Following new content: after every change of the list, when a message was added, or the view's
// bottom was less than AUTO_SCROLL_SLACK px from the end, the list scrolls to the end on the next
// animation frame: smoothly for a new message, at once for text growing inside the last answer.
// Scrolled further up, the view stays where it is while an answer grows. Another conversation's
// messages open at their end at once.
//
// Long conversations: only the rows near the view are rendered, the rest are spacers of measured
// (or, until first shown, estimated) height. Rows are measured as they render; when a row above
// the one in view turns out taller or shorter than assumed, the scroll position moves by the same
// amount, so what the user reads stays still. The browser's own scroll anchoring is off for that
// reason. Inside a long message, groups of blocks far from the view stand in as boxes of their
// size (farGroups).
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import type { Message } from '../lib/chatTypes';
import { useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { takeOverLinkPress } from './answerLinks';
import { MessageBubble } from './MessageBubble';
import { useEndScroller, useFollowEnd, type EndScroller } from './MessageListScroll';
import { buildOffsets, estimateRowHeight, rowAt, rowsInBand } from './messageWindow';
import { ListScrollerProvider } from './farGroups';
import { RememberedStateProvider } from './rememberedState';

// Space above the first and below the last row.
const EDGE_PADDING = 24;
// How much is rendered beyond the view on each side, and the view height assumed before the list
// has been laid out.
const MIN_OVERSCAN = 300;
const FALLBACK_VIEWPORT = { width: 896, height: 800 };
// The readable width of the column of messages.
const COLUMN_MAX_WIDTH = 896;

interface Band {
  top: number;
  bottom: number;
}

interface Viewport {
  width: number;
  height: number;
}

// The row model: every row's height (measured, else estimated) and where each row begins.
interface RowLayout {
  heights: number[];
  offsets: Float64Array;
  indexOf: Map<string, number>;
}

const Row = memo(function Row(props: {
  message: Message;
  streaming: boolean;
  observe: (node: HTMLElement) => () => void;
}) {
  const { observe } = props;
  const attach = useCallback((node: HTMLDivElement | null) => (node ? observe(node) : undefined), [observe]);
  return (
    <div ref={attach} data-row-id={props.message.id} className="py-2">
      <MessageBubble message={props.message} streaming={props.streaming} />
    </div>
  );
});

// The size of the list's view, followed as the window is resized.
function useViewportSize(scrollRef: RefObject<HTMLDivElement | null>): Viewport {
  const [viewport, setViewport] = useState(FALLBACK_VIEWPORT);
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const read = () =>
      setViewport({
        width: element.clientWidth || FALLBACK_VIEWPORT.width,
        height: element.clientHeight || FALLBACK_VIEWPORT.height,
      });
    read();
    if (typeof ResizeObserver === 'undefined') return;
    const sizeObserver = new ResizeObserver(read);
    sizeObserver.observe(element);
    return () => sizeObserver.disconnect();
  }, [scrollRef]);
  return viewport;
}

// Row heights: measured ones by message id; estimates by message object and list width.
function useRowLayout(messages: readonly Message[], columnWidth: number, showSavingsBox: boolean) {
  const measured = useRef(new Map<string, number>());
  const estimates = useRef(new WeakMap<Message, { width: number; toggle: boolean; height: number }>());
  const [layoutVersion, setLayoutVersion] = useState(0);
  const layout = useMemo((): RowLayout => {
    void layoutVersion;
    const heights = messages.map((message) => {
      const known = measured.current.get(message.id);
      if (known !== undefined) return known;
      const withToggle = message.role === 'assistant' && showSavingsBox;
      const cached = estimates.current.get(message);
      if (cached && cached.width === columnWidth && cached.toggle === withToggle) return cached.height;
      const height = estimateRowHeight(message.content, columnWidth, withToggle);
      estimates.current.set(message, { width: columnWidth, toggle: withToggle, height });
      return height;
    });
    const indexOf = new Map<string, number>();
    messages.forEach((message, index) => indexOf.set(message.id, index));
    return { heights, offsets: buildOffsets(heights), indexOf };
  }, [messages, layoutVersion, columnWidth, showSavingsBox]);
  const relayout = useCallback(() => setLayoutVersion((version) => version + 1), []);
  return { layout, measured, relayout };
}

// What the measuring and scrolling callbacks need of the last render.
interface Rendered {
  layout: RowLayout;
  band: Band | null;
  shown: Band;
  range: { start: number; end: number };
  tail: (height: number) => Band;
  overscan: number;
  viewport: Viewport;
}

// One observer for every rendered row. A measurement updates the row model in place; the list
// renders again only when the band now needs other rows than those on the page.
function useRowObserver(options: {
  scrollRef: RefObject<HTMLDivElement | null>;
  current: RefObject<Rendered>;
  measured: RefObject<Map<string, number>>;
  distance: RefObject<number>;
  scroller: EndScroller;
  relayout: () => void;
}) {
  const { scrollRef, current, measured, distance, scroller, relayout } = options;
  const [observer] = useState(() =>
    typeof ResizeObserver === 'undefined'
      ? null
      : new ResizeObserver((entries) => {
          const element = scrollRef.current;
          if (!element) return;
          const { layout: model, band: fixed, range: rendered, tail: tailOf } = current.current;
          const anchor = rowAt(model.offsets, element.scrollTop - EDGE_PADDING);
          let moved = 0;
          let changed = false;
          for (const entry of entries) {
            const node = entry.target as HTMLElement;
            const id = node.dataset.rowId;
            const index = id === undefined ? undefined : model.indexOf.get(id);
            if (id === undefined || index === undefined) continue;
            const height = entry.borderBoxSize?.[0]?.blockSize ?? node.getBoundingClientRect().height;
            const assumed = model.heights[index] ?? height;
            measured.current.set(id, height);
            if (Math.abs(height - assumed) < 0.5) continue;
            model.heights[index] = height;
            changed = true;
            if (index < anchor) moved += height - assumed;
          }
          if (!changed) return;
          const offsets = model.offsets;
          for (let i = 0; i < model.heights.length; ++i) offsets[i + 1] = (offsets[i] ?? 0) + (model.heights[i] ?? 0);
          if (distance.current < 1) {
            element.scrollTop = element.scrollHeight;
          } else if (moved !== 0) {
            element.scrollTop += moved;
            scroller.shift(moved);
          }
          const wanted = fixed ?? tailOf(offsets[model.heights.length] ?? 0);
          const needed = rowsInBand(offsets, wanted.top, wanted.bottom);
          if (needed.start !== rendered.start || needed.end !== rendered.end) relayout();
        }),
  );
  useEffect(() => () => observer?.disconnect(), [observer]);

  return useCallback(
    (node: HTMLElement) => {
      observer?.observe(node);
      return () => observer?.unobserve(node);
    },
    [observer],
  );
}

export function MessageList(props: { messages: readonly Message[] }) {
  const { messages } = props;
  const scrollRef = useRef<HTMLDivElement>(null);
  const showSavingsBox = useSettingsStore((state) => state.showSavingsBox);
  // While an answer is produced, the last answer of the list is the one growing.
  const answering = useChatStore((state) => state.isLoading);
  const scroller = useEndScroller(scrollRef);
  const viewport = useViewportSize(scrollRef);
  const overscan = Math.max(MIN_OVERSCAN, viewport.height / 2);
  // How far the view's bottom was from the end, as of the last scroll or measurement.
  const distance = useRef(0);

  // The band of the list that is rendered; null: the end of the list (a list just opened).
  const [band, setBand] = useState<Band | null>(null);
  const [openedFirstId, setOpenedFirstId] = useState<string | undefined>(messages[0]?.id);
  if (openedFirstId !== messages[0]?.id) {
    setOpenedFirstId(messages[0]?.id);
    setBand(null);
  }

  const columnWidth = Math.min(COLUMN_MAX_WIDTH, viewport.width) - 2 * 24;
  const { layout, measured, relayout } = useRowLayout(messages, columnWidth, showSavingsBox);
  const total = layout.offsets[messages.length] ?? 0;
  const tail = (height: number): Band => ({ top: height - viewport.height - overscan, bottom: height });
  const shown: Band = band ?? tail(total);
  const range = rowsInBand(layout.offsets, shown.top, shown.bottom);

  const current = useRef<Rendered>({ layout, band, shown, range, tail, overscan, viewport });
  useLayoutEffect(() => {
    current.current = { layout, band, shown, range, tail, overscan, viewport };
  });
  const observe = useRowObserver({ scrollRef, current, measured, distance, scroller, relayout });

  const onScroll = useCallback(() => {
    const element = scrollRef.current;
    if (!element) return;
    distance.current = element.scrollHeight - element.scrollTop - element.clientHeight;
    const { shown: rendered, overscan: margin, viewport: view } = current.current;
    const top = element.scrollTop - EDGE_PADDING;
    const needTop = Math.max(0, top - margin / 2);
    const needBottom = top + view.height + margin / 2;
    // At once, so the rows are on the page before the frame that scrolled to them is painted.
    if (needTop < Math.max(0, rendered.top) || needBottom > rendered.bottom)
      flushSync(() => setBand({ top: top - margin, bottom: top + view.height + margin }));
  }, []);

  useFollowEnd(scrollRef, messages, scroller, distance);

  // The user's own scrolling ends a smooth scroll to the end.
  const userScrolls = scroller.cancel;

  const rows = [];
  for (let index = range.start; index < range.end; ++index) {
    const message = messages[index];
    if (message) {
      const streaming = answering && index === messages.length - 1 && message.role === 'assistant';
      rows.push(<Row key={message.id} message={message} streaming={streaming} observe={observe} />);
    }
  }

  return (
    <div
      ref={scrollRef}
      onScroll={onScroll}
      onClick={takeOverLinkPress}
      onAuxClick={takeOverLinkPress}
      onWheel={userScrolls}
      onTouchStart={userScrolls}
      onKeyDown={userScrolls}
      onPointerDown={userScrolls}
      data-testid="message-list"
      className="min-h-0 flex-1 overflow-y-auto overscroll-contain [overflow-anchor:none]"
    >
      <div className="mx-auto w-full px-6" style={{ maxWidth: COLUMN_MAX_WIDTH, paddingTop: EDGE_PADDING, paddingBottom: EDGE_PADDING }}>
        <RememberedStateProvider>
          <ListScrollerProvider scroller={scrollRef}>
            <div aria-hidden="true" style={{ height: layout.offsets[range.start] ?? 0 }} />
            {rows}
            <div aria-hidden="true" style={{ height: total - (layout.offsets[range.end] ?? total) }} />
          </ListScrollerProvider>
        </RememberedStateProvider>
        <div aria-hidden="true" data-end-marker className="h-px" />
      </div>
    </div>
  );
}
