// The message list renders only the rows near the view, so a bubble's own state (an open tool
// card, the open details, when an answer started generating) would be lost each time its row
// scrolls out and back. The list keeps such state here, by key, for as long as it lives. Outside a
// list the state is simply the component's own.
import { createContext, useCallback, useContext, useState, type ReactNode } from 'react';

type Memory = Map<string, unknown>;

const MemoryContext = createContext<Memory | null>(null);

export function RememberedStateProvider(props: { children: ReactNode }) {
  const [memory] = useState<Memory>(() => new Map());
  return <MemoryContext.Provider value={memory}>{props.children}</MemoryContext.Provider>;
}

// Like useState, but the value outlives the component under the same key in the same list.
export function useRememberedState<T>(key: string, initial: () => T): [T, (value: T) => void] {
  const memory = useContext(MemoryContext);
  const [value, setValue] = useState<T>(() => {
    if (memory?.has(key)) return memory.get(key) as T;
    const first = initial();
    memory?.set(key, first);
    return first;
  });
  const set = useCallback(
    (next: T) => {
      memory?.set(key, next);
      setValue(next);
    },
    [memory, key],
  );
  return [value, set];
}
