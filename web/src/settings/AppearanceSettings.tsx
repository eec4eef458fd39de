// The settings section "appearance": theme, language, display currency, the quick-chat shortcut
// and the savings details under answers. The application root carries each change of theme,
// language and currency to the portal while the user is connected.
import type { ReactNode } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { useSettingsStore } from '../stores/settingsStore';
import type { Currency, Language } from '../stores/settings/types';
import { card, focusRing, muted, pageTitle } from '../ui/controlClasses';
import { ChoiceSelect } from '../ui/ChoiceSelect';

const CURRENCY_CHOICES: readonly (readonly [Currency, string])[] = [
  ['auto', 'settings.currencyAuto'],
  ['nok', 'settings.currencyNok'],
  ['sek', 'settings.currencySek'],
  ['dkk', 'settings.currencyDkk'],
  ['usd', 'settings.currencyUsd'],
  ['eur', 'settings.currencyEur'],
];

const LANGUAGE_CHOICES: readonly (readonly [Language, string])[] = [
  ['en', 'settings.languageEn'],
  ['nb', 'settings.languageNb'],
];

const choiceButton = `rounded-lg border px-4 py-2 text-sm font-medium transition-colors ${focusRing}`;
const chosen = 'border-tarvo-accent bg-tarvo-accent/15 text-tarvo-accent';
const notChosen =
  'border-tarvo-light-border hover:bg-tarvo-light-surface dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border';

function Row({ label, labelId, children, note }: { label: string; labelId: string; children: ReactNode; note?: string }) {
  return (
    <div className="flex flex-col gap-2 border-b border-tarvo-light-border py-4 last:border-b-0 dark:border-tarvo-dark-border">
      <h3 id={labelId} className="text-sm font-semibold">
        {label}
      </h3>
      {children}
      {note !== undefined && <p className={`text-xs ${muted}`}>{note}</p>}
    </div>
  );
}

export function AppearanceSettings() {
  const { t } = useT();
  const s = useSettingsStore(
    useShallow((state) => ({
      theme: state.theme,
      language: state.language,
      currency: state.currency,
      showSavingsBox: state.showSavingsBox,
      toggleTheme: state.toggleTheme,
      setLanguage: state.setLanguage,
      setCurrency: state.setCurrency,
      setShowSavingsBox: state.setShowSavingsBox,
    })),
  );

  const themeButton = (theme: 'dark' | 'light', labelKey: string) => (
    <button
      type="button"
      aria-pressed={s.theme === theme}
      onClick={() => {
        if (s.theme !== theme) s.toggleTheme();
      }}
      className={`${choiceButton} ${s.theme === theme ? chosen : notChosen}`}
    >
      {t(labelKey)}
    </button>
  );

  return (
    <section data-testid="appearance-settings" aria-labelledby="appearance-title" className="flex flex-col gap-4">
      <h2 id="appearance-title" className={pageTitle}>
        {t('settings.menuAppearance')}
      </h2>
      <div className={`${card} px-5 py-1`}>
        <Row label={t('settings.theme')} labelId="appearance-theme">
          <div role="group" aria-labelledby="appearance-theme" className="flex gap-2">
            {themeButton('dark', 'settings.themeDark')}
            {themeButton('light', 'settings.themeLight')}
          </div>
        </Row>
        <Row label={t('settings.language')} labelId="appearance-language">
          <ChoiceSelect
            labelledBy="appearance-language"
            value={s.language}
            choices={LANGUAGE_CHOICES.map(([value, key]) => [value, t(key)] as const)}
            onChange={s.setLanguage}
          />
        </Row>
        <Row label={t('settings.currency')} labelId="appearance-currency" note={t('settings.currencyDesc')}>
          <ChoiceSelect
            labelledBy="appearance-currency"
            value={s.currency}
            choices={CURRENCY_CHOICES.map(([value, key]) => [value, t(key)] as const)}
            onChange={s.setCurrency}
          />
        </Row>
        <Row label={t('settings.hotkey')} labelId="appearance-hotkey">
          <div className="flex items-center gap-3">
            <kbd className="rounded-md border border-tarvo-light-border bg-tarvo-light-surface px-2 py-1 font-mono text-xs dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg">
              Alt + T
            </kbd>
            <span className={`text-sm ${muted}`}>{t('settings.hotkeyDesc')}</span>
          </div>
        </Row>
        <Row label={t('settings.showSavingsBox')} labelId="appearance-savings">
          <label className="flex items-center justify-between gap-4">
            <span className={`text-sm ${muted}`}>{t('settings.showSavingsBoxDesc')}</span>
            <input
              type="checkbox"
              role="switch"
              aria-labelledby="appearance-savings"
              checked={s.showSavingsBox}
              onChange={(event) => s.setShowSavingsBox(event.target.checked)}
              className="h-4 w-4 shrink-0 accent-tarvo-accent"
            />
          </label>
        </Row>
      </div>
    </section>
  );
}
