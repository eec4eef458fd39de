// The nine instruction prefixes behind a small button above the input: choosing one hands its
// prefix to `onSelect` (which puts it in front of the question) and closes the menu, as does a
// press anywhere outside it. Up and Down open it and move in it, Escape closes it. `compact` is the
// smaller button of quick chat.
import { Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { useT } from '../../i18n/useT';
import { SparkIcon } from '../../ui/icons';
import { opensWithArrows } from '../../ui/menuKeys';
import { lazyPart } from '../lazyPart';

export const ShortcutMenuList = lazyPart(() => import('./PromptShortcutList'), (m) => m.PromptShortcutList);

export interface PromptShortcutMenuProps {
  onSelect: (prefix: string) => void;
  compact?: boolean;
}

export function PromptShortcutMenu({ onSelect, compact = false }: PromptShortcutMenuProps) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const size = compact ? 'h-7 w-7' : 'h-10 w-10';
  return (
    <div ref={root} className="relative shrink-0">
      <button
        type="button"
        title={t('chat.commands')}
        aria-label={t('chat.commands')}
        aria-expanded={open}
        aria-haspopup="menu"
        onClick={() => setOpen((shown) => !shown)}
        onKeyDown={(event) => opensWithArrows(event, () => setOpen(true))}
        className={`flex ${size} items-center justify-center rounded-xl text-tarvo-light-muted transition-colors hover:bg-tarvo-accent/10 hover:text-tarvo-accent focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-tarvo-accent dark:text-tarvo-dark-muted`}
      >
        <SparkIcon size={compact ? 14 : 18} />
      </button>
      {/* The open menu is not on the first frame: its module comes after it, or when it first opens. */}
      {open && (
        <Suspense fallback={null}>
          <ShortcutMenuList compact={compact} onSelect={onSelect} onClose={close} />
        </Suspense>
      )}
    </div>
  );
}
