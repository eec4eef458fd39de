import { act, cleanup, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, expect, test } from 'vitest';
import { ListScrollerProvider, useFarGroups } from './farGroups';

// The page's edge: intersection observers the test fires by hand, and a layout in which group i
// spans [100 i + 10, 100 i + 90): 10 px above the first, 20 px between groups.
let observers: FakeObserver[] = [];
class FakeObserver {
  targets = new Set<Element>();
  constructor(readonly callback: IntersectionObserverCallback) {
    observers.push(this);
  }
  observe(target: Element) {
    this.targets.add(target);
  }
  unobserve(target: Element) {
    this.targets.delete(target);
  }
  disconnect() {
    this.targets.clear();
  }
}

function fire(entries: [index: number, near: boolean][]) {
  const io = observers.at(-1)!;
  const all = [...io.targets] as HTMLElement[];
  act(() =>
    io.callback(
      entries.map(([index, near]) => ({ target: all.find((node) => node.dataset.group === String(index))!, isIntersecting: near }) as unknown as IntersectionObserverEntry),
      io as unknown as IntersectionObserver,
    ),
  );
}

function rect(top: number, bottom: number): DOMRect {
  return { top, bottom, height: bottom - top, left: 0, right: 500, width: 500, x: 0, y: top, toJSON: () => ({}) };
}

const nativeRect = Element.prototype.getBoundingClientRect;
beforeEach(() => {
  observers = [];
  globalThis.IntersectionObserver = FakeObserver as unknown as typeof IntersectionObserver;
  Element.prototype.getBoundingClientRect = function (this: Element) {
    const group = (this as HTMLElement).dataset?.group;
    if (group !== undefined) return rect(100 * Number(group) + 10, 100 * Number(group) + 90);
    return rect(0, 0);
  };
});
afterEach(() => {
  cleanup();
  Element.prototype.getBoundingClientRect = nativeRect;
  delete (globalThis as { IntersectionObserver?: unknown }).IntersectionObserver;
});

function Groups(props: { count: number }) {
  const far = useFarGroups(props.count);
  return Array.from({ length: props.count }, (_, index) => {
    const box = far.boxes.get(index);
    return (
      <div key={index} ref={far.ref(index)} data-testid={`group-${index}`} data-box={box ? '1' : undefined}>
        {box ? <div data-box-size={`${box.height} ${box.marginTop} ${box.marginBottom}`} /> : <p>text {index}</p>}
      </div>
    );
  });
}

function List(props: { count: number }) {
  const scroller = useRef<HTMLDivElement>(null);
  return (
    <div ref={scroller}>
      <ListScrollerProvider scroller={scroller}>
        <Groups count={props.count} />
      </ListScrollerProvider>
    </div>
  );
}

const shown = (view: ReturnType<typeof render>) =>
  Array.from({ length: 8 }, (_, index) => view.queryByTestId(`group-${index}`))
    .filter((node) => node !== null)
    .map((node) => node.querySelector('[data-box-size]')?.getAttribute('data-box-size') ?? node.textContent);

test('groups far from the view stand in as boxes of their size and spacing, and come back near it', () => {
  const view = render(<List count={6} />);
  fire([
    [0, false],
    [1, false],
    [2, true],
    [4, false], // the end's two groups are always rendered
    [5, false],
  ]);
  expect(shown(view)).toEqual(['80 10 20', '80 20 20', 'text 2', 'text 3', 'text 4', 'text 5']);

  fire([[1, true]]);
  expect(shown(view)).toEqual(['80 10 20', 'text 1', 'text 2', 'text 3', 'text 4', 'text 5']);
});

test('a group far from the view when the end still needed it becomes a box as the message grows', () => {
  const view = render(<List count={5} />);
  fire([[3, false]]);
  expect(shown(view)).toEqual(['text 0', 'text 1', 'text 2', 'text 3', 'text 4']);
  view.rerender(<List count={6} />);
  expect(shown(view)).toEqual(['text 0', 'text 1', 'text 2', '80 20 20', 'text 4', 'text 5']);
  // Read afresh with fewer groups: the group the end needs again is rendered.
  view.rerender(<List count={4} />);
  expect(shown(view)).toEqual(['text 0', 'text 1', 'text 2', 'text 3']);
});

test('groups are measured after the page is next laid out, not in the change that made them far', () => {
  // A resize observer reports once it starts observing, right after the page's next layout: the
  // test reports by hand. Every layout read is counted.
  const started: { callback: ResizeObserverCallback; targets: Element[] }[] = [];
  class FakeResizeObserver {
    targets: Element[] = [];
    constructor(readonly callback: ResizeObserverCallback) {
      started.push(this);
    }
    observe(target: Element) {
      this.targets.push(target);
    }
    unobserve() {}
    disconnect() {
      this.targets = [];
    }
  }
  globalThis.ResizeObserver = FakeResizeObserver as unknown as typeof ResizeObserver;
  const measured = Element.prototype.getBoundingClientRect;
  let reads = 0;
  Element.prototype.getBoundingClientRect = function (this: Element) {
    reads += 1;
    return measured.call(this);
  };
  const layout = () =>
    act(() => {
      for (const observer of started.filter((o) => o.targets.length > 0))
        observer.callback([], observer as unknown as ResizeObserver);
    });
  try {
    const view = render(<List count={5} />);
    fire([
      [0, false],
      [3, false],
    ]);
    expect(reads).toBe(0);
    expect(shown(view)).toEqual(['text 0', 'text 1', 'text 2', 'text 3', 'text 4']);
    layout();
    expect(shown(view)).toEqual(['80 10 20', 'text 1', 'text 2', 'text 3', 'text 4']);

    // The message grows: group 3 is no longer needed by the end, and is measured after the layout.
    reads = 0;
    view.rerender(<List count={6} />);
    expect(reads).toBe(0);
    layout();
    expect(shown(view)).toEqual(['80 10 20', 'text 1', 'text 2', '80 20 20', 'text 4', 'text 5']);
  } finally {
    delete (globalThis as { ResizeObserver?: unknown }).ResizeObserver;
  }
});
