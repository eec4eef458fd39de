// The buttons of the window bars. Each is named by its label, which is also its tooltip.
import type { ReactNode } from 'react';
import { focusRing, hoverSurface, muted } from './barClasses';

interface LabelledButtonProps {
  label: string;
  onClick: () => void;
  children: ReactNode;
  className?: string;
}

export function LabelledButton({ label, onClick, children, className }: LabelledButtonProps) {
  return (
    <button type="button" aria-label={label} title={label} onClick={onClick} className={className}>
      {children}
    </button>
  );
}

// A small button in a bar: an icon, perhaps with a short text after it.
export function BarButton({ className, ...props }: LabelledButtonProps) {
  return (
    <LabelledButton
      {...props}
      className={`flex h-7 min-w-7 items-center justify-center gap-1 rounded-md px-1.5 transition-colors ${muted} ${hoverSurface} ${focusRing} ${className ?? ''}`}
    />
  );
}

interface WindowButtonProps {
  label: string;
  onClick: () => void;
  children: ReactNode;
  // The close button turns red under the pointer.
  danger?: boolean;
  // A lighter hover, for a bar drawn on the page's own background rather than on a surface.
  softHover?: boolean;
}

// Minimize, maximize or close at the right end of a bar, as tall as the bar.
export function WindowButton({ danger = false, softHover = false, ...props }: WindowButtonProps) {
  const hover = danger
    ? 'hover:bg-tarvo-danger hover:text-white'
    : `${softHover ? 'hover:bg-tarvo-light-border/70' : 'hover:bg-tarvo-light-border'} dark:hover:bg-tarvo-dark-border`;
  return (
    <LabelledButton
      {...props}
      className={`flex h-full w-11 items-center justify-center transition-colors ${muted} ${focusRing} focus-visible:ring-inset ${hover}`}
    />
  );
}
