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
// reason.
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type RefObject,
} from 'react';
import { flushSync } from 'react-dom';
import type { Message } from '../lib/chatTypes';
import { useSettingsStore } from '../stores/settingsStore';
import { takeOverLinkPress } from './answerLinks';
import { MessageBubble } from './MessageBubble';
import {
  autoScrollAction,
  buildOffsets,
  estimateRowHeight,
  rowAt,
  rowsInBand,
} from './messageWindow';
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

type Behavior = 'smooth' | 'instant';

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

const easeOutCubic = (t: number) => 1 - (1 - t) ** 3;

// Scrolling to the end, one frame request at a time. The smooth scroll is ours rather than the
// browser's: its target is taken again every frame, so content that grows or is measured while it
// runs does not leave it short of the end, and correcting the position for a measured row does
// not cancel it.
function useEndScroller(scrollRef: RefObject<HTMLDivElement | null>) {
  const frame = useRef(0);
  const animation = useRef<{ from: number; startedAt: number | null; duration: number } | null>(null);

  const cancel = useCallback(() => {
    if (frame.current) cancelAnimationFrame(frame.current);
    frame.current = 0;
    animation.current = null;
  }, []);

  const request = useCallback(
    (behavior: Behavior) => {
      cancel();
      const step = (time: number) => {
        frame.current = 0;
        const element = scrollRef.current;
        if (!element) return;
        const end = Math.max(0, element.scrollHeight - element.clientHeight);
        if (behavior === 'instant') {
          element.scrollTop = end;
          return;
        }
        const running = (animation.current ??= {
          from: element.scrollTop,
          startedAt: null,
          duration: Math.min(450, Math.max(200, 140 + Math.abs(end - element.scrollTop) * 0.15)),
        });
        running.startedAt ??= time;
        const t = Math.min(1, (time - running.startedAt) / running.duration);
        element.scrollTop = running.from + (end - running.from) * easeOutCubic(t);
        if (t < 1) frame.current = requestAnimationFrame(step);
        else animation.current = null;
      };
      frame.current = requestAnimationFrame(step);
    },
    [cancel, scrollRef],
  );

  // A measured row above the view moved the content: the running scroll moves with it.
  const shift = useCallback((delta: number) => {
    if (animation.current) animation.current.from += delta;
  }, []);

  useEffect(() => cancel, [cancel]);
  return useMemo(() => ({ request, cancel, shift }), [request, cancel, shift]);
}

const Row = memo(function Row(props: { message: Message; observe: (node: HTMLElement) => () => void }) {
  const { observe } = props;
  const attach = useCallback((node: HTMLDivElement | null) => (node ? observe(node) : undefined), [observe]);
  return (
    <div ref={attach} data-row-id={props.message.id} className="py-2">
      <MessageBubble message={props.message} />
    </div>
  );
});

export function MessageList(props: { messages: readonly Message[] }) {
  const { messages } = props;
  const scrollRef = useRef<HTMLDivElement>(null);
  const showSavingsBox = useSettingsStore((state) => state.showSavingsBox);
  const scroller = useEndScroller(scrollRef);

  // Row heights: measured ones by message id; estimates by message object and list width.
  const measured = useRef(new Map<string, number>());
  const estimates = useRef(new WeakMap<Message, { width: number; toggle: boolean; height: number }>());
  const [layoutVersion, setLayoutVersion] = useState(0);
  const [viewport, setViewport] = useState(FALLBACK_VIEWPORT);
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
  const layout = useMemo(() => {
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

  const total = layout.offsets[messages.length] ?? 0;
  const tail = (height: number): Band => ({ top: height - viewport.height - overscan, bottom: height });
  const shown: Band = band ?? tail(total);
  const range = rowsInBand(layout.offsets, shown.top, shown.bottom);

  // What the measuring and scrolling callbacks need of the last render.
  const current = useRef({ layout, band, shown, range, tail, overscan, viewport });
  useLayoutEffect(() => {
    current.current = { layout, band, shown, range, tail, overscan, viewport };
  });

  // One observer for every rendered row. A measurement updates the row model in place; the list
  // renders again only when the band now needs other rows than those on the page.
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
          if (needed.start !== rendered.start || needed.end !== rendered.end) setLayoutVersion((version) => version + 1);
        }),
  );
  useEffect(() => () => observer?.disconnect(), [observer]);

  const observe = useCallback(
    (node: HTMLElement) => {
      observer?.observe(node);
      return () => observer?.unobserve(node);
    },
    [observer],
  );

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
  }, []);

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

  // Following new content.
  const count = useRef(0);
  const firstId = useRef<string | undefined>(undefined);
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const action = autoScrollAction({
      previousCount: count.current,
      count: messages.length,
      previousFirstId: firstId.current,
      firstId: messages[0]?.id,
      distanceFromBottom: distance.current,
    });
    count.current = messages.length;
    firstId.current = messages[0]?.id;
    if (action === 'open') {
      // Before the first paint, so a conversation never shows its top for a frame.
      scroller.cancel();
      element.scrollTop = element.scrollHeight;
      distance.current = 0;
    } else if (action !== 'none') {
      scroller.request(action === 'smooth' && !prefersReducedMotion() ? 'smooth' : 'instant');
    }
  }, [messages, scroller]);

  // The user's own scrolling ends a smooth scroll to the end.
  const userScrolls = scroller.cancel;

  const rows = [];
  for (let index = range.start; index < range.end; ++index) {
    const message = messages[index];
    if (message) rows.push(<Row key={message.id} message={message} observe={observe} />);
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
          <div aria-hidden="true" style={{ height: layout.offsets[range.start] ?? 0 }} />
          {rows}
          <div aria-hidden="true" style={{ height: total - (layout.offsets[range.end] ?? total) }} />
        </RememberedStateProvider>
        <div aria-hidden="true" data-end-marker className="h-px" />
      </div>
    </div>
  );
}
