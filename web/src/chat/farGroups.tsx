// A long answer is one row of the message list, so the list's own windowing keeps all of it on the
// page while it is read or streams. The page's layout, layers and painting then grow with the whole
// answer on every change at its end (the typeset formulas alone bring several positioned boxes
// each). Groups of blocks far from the view therefore stand in as empty boxes of the same size and
// spacing until they come near the view again: what is near the view, and so all that can be seen,
// is the answer's own text.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';

// The list's scrolling element; outside a list every group is always rendered.
const ListScroller = createContext<RefObject<HTMLElement | null> | null>(null);

export function ListScrollerProvider(props: { scroller: RefObject<HTMLElement | null>; children: ReactNode }) {
  return <ListScroller.Provider value={props.scroller}>{props.children}</ListScroller.Provider>;
}

// What a group far from the view leaves: its height, and the spacing to its neighbours, which
// collapses with theirs as the group's own first and last blocks' margins did.
export interface GroupBox {
  height: number;
  marginTop: number;
  marginBottom: number;
}

// How far beyond the view (in view heights, on each side) groups stay rendered, and how many
// groups at the end of a message are always rendered (the growing end and the one before it).
const NEAR_MARGIN = '100% 0px';
export const ALWAYS_SHOWN = 2;

function boxOf(group: HTMLElement): GroupBox | null {
  const first = group.firstElementChild;
  const last = group.lastElementChild;
  if (!first || !last) return null;
  const own = group.getBoundingClientRect();
  const previous = group.previousElementSibling;
  const next = group.nextElementSibling;
  const parent = group.parentElement;
  if (!next || !parent) return null;
  const above = previous ? previous.getBoundingClientRect().bottom : parent.getBoundingClientRect().top;
  const below = next.getBoundingClientRect().top;
  return {
    height: Math.max(0, own.height),
    marginTop: Math.max(0, own.top - above),
    marginBottom: Math.max(0, below - own.bottom),
  };
}

// The groups of one message that stand in as boxes, by index, and the ref each group's element
// takes (`ref(index)`). `count`: the message's groups.
export function useFarGroups(count: number): {
  boxes: ReadonlyMap<number, GroupBox>;
  ref: (index: number) => (node: HTMLElement | null) => () => void;
} {
  const scroller = useContext(ListScroller);
  const [boxes, setBoxes] = useState<ReadonlyMap<number, GroupBox>>(() => new Map());
  const shown = useRef(count - ALWAYS_SHOWN);
  const observer = useRef<IntersectionObserver | null>(null);
  const sizes = useRef<ResizeObserver | null>(null);
  const elements = useRef(new Map<number, HTMLElement>());
  // Whether each group was near the view when last looked at.
  const near = useRef(new Map<number, boolean>());
  const width = useRef(0);

  // Those of the groups given that are far from the view and not needed by the end become boxes,
  // measured once the page has next been laid out. Reading the layout here, after a change (a tick
  // of a streaming answer adds text, then the group count moves on), would lay the whole page out
  // at once, in the middle of the change; a resize observer reports (once, when it starts
  // observing) right after the page's own layout, when reading it costs nothing.
  const pending = useRef(new Set<number>());
  const measurer = useRef<{ observer: ResizeObserver; target: HTMLElement } | null>(null);
  const measure = useCallback(() => {
    const found = new Map<number, GroupBox>();
    for (const index of pending.current) {
      const node = elements.current.get(index);
      if (!node || near.current.get(index) !== false || index >= shown.current || node.dataset.box) continue;
      const box = boxOf(node);
      if (box) found.set(index, box);
    }
    pending.current.clear();
    if (found.size > 0) setBoxes((current) => new Map([...current, ...found]));
  }, []);
  const hideFar = useCallback(
    (indices: Iterable<number>) => {
      let first: HTMLElement | undefined;
      for (const index of indices) {
        const node = elements.current.get(index);
        if (!node || near.current.get(index) !== false || index >= shown.current || node.dataset.box) continue;
        pending.current.add(index);
        first ??= node;
      }
      if (!first) return;
      // The message's flow of groups; an observer whose element has left the page never reports.
      const target = first.parentElement ?? first;
      if (measurer.current?.target.isConnected) return;
      measurer.current?.observer.disconnect();
      if (typeof ResizeObserver === 'undefined') {
        measure();
        return;
      }
      const observer = new ResizeObserver(() => {
        observer.disconnect();
        if (measurer.current?.observer === observer) measurer.current = null;
        measure();
      });
      measurer.current = { observer, target };
      observer.observe(target);
    },
    [measure],
  );

  const onEntries = useCallback(
    (entries: IntersectionObserverEntry[]) => {
      const far: number[] = [];
      let back = false;
      for (const entry of entries) {
        const index = Number((entry.target as HTMLElement).dataset.group);
        near.current.set(index, entry.isIntersecting);
        if (entry.isIntersecting) back = true;
        else far.push(index);
      }
      if (back) {
        setBoxes((current) => {
          const next = new Map(current);
          for (const [index, isNear] of near.current) if (isNear) next.delete(index);
          return next.size === current.size ? current : next;
        });
      }
      hideFar(far);
    },
    [hideFar],
  );

  // A box's height holds for the width it was measured at: when the width changes every group is
  // rendered again and looked at afresh.
  const watchWidth = useCallback((flow: HTMLElement) => {
    if (sizes.current || typeof ResizeObserver === 'undefined') return;
    sizes.current = new ResizeObserver(() => {
      const now = flow.clientWidth;
      if (width.current !== 0 && now !== width.current) {
        near.current.clear();
        setBoxes(new Map());
        const io = observer.current;
        io?.disconnect();
        if (io) for (const node of elements.current.values()) io.observe(node);
      }
      width.current = now;
    });
    sizes.current.observe(flow);
  }, []);

  useEffect(() => {
    const root = scroller?.current;
    if (!root || typeof IntersectionObserver === 'undefined') return;
    const io = new IntersectionObserver(onEntries, { root, rootMargin: NEAR_MARGIN });
    observer.current = io;
    for (const node of elements.current.values()) io.observe(node);
    const flow = elements.current.values().next().value?.parentElement;
    if (flow) watchWidth(flow);
    return () => {
      io.disconnect();
      measurer.current?.observer.disconnect();
      measurer.current = null;
      sizes.current?.disconnect();
      sizes.current = null;
      observer.current = null;
    };
  }, [scroller, onEntries, watchWidth]);

  // As the message grows, groups the end no longer needs may already be far from the view; groups
  // that are gone (the message was read afresh with fewer groups) take their boxes along.
  useEffect(() => {
    const before = shown.current;
    shown.current = count - ALWAYS_SHOWN;
    if (shown.current > before) {
      const indices: number[] = [];
      for (let index = Math.max(0, before); index < shown.current; ++index) indices.push(index);
      hideFar(indices);
    } else if (shown.current < before) {
      setBoxes((current) => {
        const kept = [...current].filter(([index]) => index < shown.current);
        return kept.length === current.size ? current : new Map(kept);
      });
    }
  }, [count, hideFar]);

  const refs = useRef(new Map<number, (node: HTMLElement | null) => () => void>());
  const ref = useCallback(
    (index: number) => {
      let attach = refs.current.get(index);
      if (!attach) {
        attach = (node: HTMLElement | null) => {
          if (node) {
            node.dataset.group = String(index);
            elements.current.set(index, node);
            observer.current?.observe(node);
            if (observer.current && node.parentElement) watchWidth(node.parentElement);
          }
          return () => {
            if (node) observer.current?.unobserve(node);
            if (elements.current.get(index) === node) {
              elements.current.delete(index);
              near.current.delete(index);
            }
          };
        };
        refs.current.set(index, attach);
      }
      return attach;
    },
    [watchWidth],
  );

  return { boxes, ref };
}
