// The buttons of the window bars. Each is named by its label, which is also its tooltip.
import type { ReactNode } from 'react';
import { useT } from '../i18n/useT';
import { focusRing, hoverSurface, muted } from './barClasses';
import { WindowGlyph } from './icons';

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

// What the window buttons do to the window they are drawn in.
export type WindowOp = 'minimize' | 'toggleMaximize' | 'close';

export interface WindowButtonLabels {
  minimize: string;
  maximize: string;
  closeWindow: string;
}

// The window buttons' names in the interface's language.
export function useWindowButtonLabels(): WindowButtonLabels {
  const { t } = useT();
  return { minimize: t('titleBar.minimize'), maximize: t('titleBar.maximize'), closeWindow: t('titleBar.closeWindow') };
}

interface WindowButtonsProps {
  labels: WindowButtonLabels;
  run: (op: WindowOp) => void;
  softHover?: boolean;
  className?: string;
}

// Minimize, maximize and close: the right end of every bar of a frameless window.
export function WindowButtons({ labels, run, softHover = false, className = '' }: WindowButtonsProps) {
  return (
    <div className={`flex h-full shrink-0 ${className}`}>
      <WindowButton label={labels.minimize} onClick={() => run('minimize')} softHover={softHover}>
        <WindowGlyph kind="minimize" />
      </WindowButton>
      <WindowButton label={labels.maximize} onClick={() => run('toggleMaximize')} softHover={softHover}>
        <WindowGlyph kind="maximize" />
      </WindowButton>
      <WindowButton label={labels.closeWindow} onClick={() => run('close')} danger softHover={softHover}>
        <WindowGlyph kind="close" />
      </WindowButton>
    </div>
  );
}
