// The strip across the top of the first screens: it drags the window, and holds the theme button,
// the two language buttons and the window buttons.
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { getCurrentWindow } from '../shell/window';
import { useSettingsStore, type Language } from '../stores/settingsStore';
import { LabelledButton, useWindowButtonLabels, WindowButtons, type WindowOp } from '../ui/barButtons';
import { dragRegionMouseDown } from '../ui/dragRegion';
import { MoonIcon, SunIcon } from '../ui/icons';

function safeWindowOp(op: WindowOp): void {
  const current = getCurrentWindow();
  current[op]().catch((error: unknown) => console.warn('[onboarding] safeWindowOp failed:', error));
}

const onStripMouseDown = dragRegionMouseDown({
  onDoublePress: () => safeWindowOp('toggleMaximize'),
  onDragFailed: (error) => console.warn('[onboarding] safeWindowOp failed:', error),
});

const stripButton =
  'flex h-8 items-center justify-center rounded-md text-tarvo-light-muted transition-colors hover:bg-tarvo-light-border/70 hover:text-tarvo-light-text focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:text-tarvo-dark-muted dark:hover:bg-tarvo-dark-border dark:hover:text-tarvo-dark-text';

const LANGUAGES: readonly { value: Language; label: string }[] = [
  { value: 'en', label: 'EN' },
  { value: 'nb', label: 'NO' },
];

export function TopStrip() {
  const { t } = useT();
  const windowButtonLabels = useWindowButtonLabels();
  const { theme, language, toggleTheme, setLanguage } = useSettingsStore(
    useShallow((s) => ({
      theme: s.theme,
      language: s.language,
      toggleTheme: s.toggleTheme,
      setLanguage: s.setLanguage,
    })),
  );
  const themeLabel = theme === 'dark' ? t('settings.lightMode') : t('settings.darkMode');

  return (
    <header
      data-tvq-drag-region
      onMouseDown={onStripMouseDown}
      className="flex h-10 shrink-0 select-none items-center gap-1 pl-3"
    >
      <div className="flex-1" />
      <LabelledButton label={themeLabel} onClick={toggleTheme} className={`${stripButton} w-8`}>
        {theme === 'dark' ? <SunIcon /> : <MoonIcon />}
      </LabelledButton>
      <div className="mx-1 flex h-7 items-center rounded-md border border-tarvo-light-border p-0.5 dark:border-tarvo-dark-border">
        {LANGUAGES.map(({ value, label }) => (
          <button
            key={value}
            type="button"
            aria-pressed={language === value}
            onClick={() => setLanguage(value)}
            className={`h-full rounded px-2 text-[11px] font-semibold tracking-wide transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 ${
              language === value
                ? 'bg-tarvo-accent text-tarvo-dark-bg'
                : 'text-tarvo-light-muted hover:text-tarvo-light-text dark:text-tarvo-dark-muted dark:hover:text-tarvo-dark-text'
            }`}
          >
            {label}
          </button>
        ))}
      </div>
      <WindowButtons className="ml-2" labels={windowButtonLabels} run={safeWindowOp} softHover />
    </header>
  );
}
