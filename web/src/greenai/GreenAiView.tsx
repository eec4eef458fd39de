// The green-AI page: the tokens the proxy has saved, turned into energy, water, CO₂ and trees,
// either for this user ("personal") or as a yearly projection from the simulator's two sliders
// ("scale"), with everyday equivalents, the servers spared and how the figures are worked out.
import { useEffect, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { scaleUnit } from '../lib/format/figureFormat';
import { getFormulas, type GreenAiFormulas } from '../lib/usage/greenAiFormulas';
import { useChatStore } from '../stores/chatStore';
import { EnergyIcon, GlobeIcon, LeafIcon, ShieldCheckIcon, Spinner, WaterIcon } from '../ui/icons';
import { SavingsSplitCard } from '../ui/SavingsSplitCard';
import { ScopeNote } from '../ui/ScopeNote';
import {
  comparisonBars,
  compressionPercent,
  equivalentsOf,
  formatTrees,
  formatWhole,
  heroCo2,
  numberLocale,
  personalCo2,
  personalEnergy,
  personalFigures,
  personalTrees,
  personalWater,
  REQUESTS_PER_DAY,
  savedSquares,
  scaleFigures,
  TOKENS_PER_REQUEST,
  type NumberLocale,
  type SliderRange,
} from './greenAiFigures';
import { useCountUp } from './useCountUp';
import { PageFrame } from '../ui/PageFrame';

export type GreenAiViewMode = 'personal' | 'scale';

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-5 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
const heading = 'text-base font-semibold';
const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
const HERO_GRADIENT = 'linear-gradient(135deg, #059669 0%, #34d399 60%, #10b981 100%)';

function ViewSwitch({ view, onChange }: { view: GreenAiViewMode; onChange: (view: GreenAiViewMode) => void }) {
  const { t } = useT();
  const option = (mode: GreenAiViewMode, key: string) => (
    <button
      type="button"
      role="radio"
      aria-checked={view === mode}
      onClick={() => onChange(mode)}
      className={`rounded-md px-3 py-1.5 text-sm font-medium transition-colors ${focusRing} ${
        view === mode ? 'bg-tarvo-success text-tarvo-dark-bg' : `${muted} hover:text-tarvo-light-text dark:hover:text-tarvo-dark-text`
      }`}
    >
      {t(key)}
    </button>
  );
  return (
    <div
      role="radiogroup"
      className="flex rounded-lg border border-tarvo-light-border p-0.5 dark:border-tarvo-dark-border"
      data-testid="green-view-switch"
    >
      {option('personal', 'greenAi.counterPersonal')}
      {option('scale', 'greenAi.counterScale')}
    </div>
  );
}

function Slider(props: {
  label: string;
  range: SliderRange;
  value: number;
  onChange: (value: number) => void;
  locale: NumberLocale;
}) {
  const id = `green-${props.label.replace(/\W+/g, '-')}`;
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-baseline justify-between text-sm">
        <label htmlFor={id}>{props.label}</label>
        <span className="font-mono font-semibold tabular-nums">{formatWhole(props.value, props.locale)}</span>
      </div>
      <input
        id={id}
        type="range"
        min={props.range.min}
        max={props.range.max}
        step={props.range.step}
        value={props.value}
        onChange={(event) => props.onChange(Number(event.target.value))}
        className="w-full accent-tarvo-success"
      />
    </div>
  );
}

function Tile(props: { label: string; value: string; unit?: string; testId: string }) {
  return (
    <div className={card} data-testid={props.testId}>
      <div className={`text-xs ${muted}`}>{props.label}</div>
      <div className="mt-1 font-mono text-lg font-semibold tabular-nums">
        {props.value}
        {props.unit ? <span className={`ml-1 text-sm font-normal ${muted}`}>{props.unit}</span> : null}
      </div>
    </div>
  );
}

function FigureCard(props: {
  icon: ReactNode;
  label: string;
  value: string;
  unit?: string;
  note: string;
  testId: string;
}) {
  return (
    <div className={card} data-testid={props.testId}>
      <div className="flex items-center gap-1.5 text-sm font-medium text-tarvo-success">
        {props.icon}
        {props.label}
      </div>
      <div className="mt-2 font-mono text-2xl font-semibold tabular-nums">
        {props.value}
        {props.unit ? <span className={`ml-1 text-base font-normal ${muted}`}>{props.unit}</span> : null}
      </div>
      <div className={`mt-1 text-xs ${muted}`}>{props.note}</div>
    </div>
  );
}

function ServersFigure({ saved, squares }: { saved: number; squares: number }) {
  const { t } = useT();
  return (
    <section className={card} aria-label={t('greenAi.serversTitle')} data-testid="green-servers">
      <h2 className={`${heading} mb-3`}>{t('greenAi.serversTitle')}</h2>
      <div className="grid w-fit grid-cols-8 gap-1.5">
        {Array.from({ length: squares }, (_, i) => (
          <div
            key={i}
            title={t(i < saved ? 'greenAi.serverSaved' : 'greenAi.serverNeeded')}
            data-saved={i < saved}
            className={`h-7 w-7 rounded ${i < saved ? 'bg-tarvo-success' : 'bg-tarvo-light-border dark:bg-tarvo-dark-border'}`}
          />
        ))}
      </div>
      <p className="mt-3 text-sm" data-testid="green-servers-caption">
        <span className="font-semibold text-tarvo-success">{saved}</span>
        {' / '}
        {squares} {t('greenAi.serversCaptionA')}{' '}
        <span className="font-semibold text-tarvo-success">{t('greenAi.serversCaptionB')}</span>
      </p>
    </section>
  );
}

function Methodology({ pct }: { pct: number }) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const sources = ['source1', 'source2', 'source3', 'source4', 'source5'];
  return (
    <section className={card} aria-label={t('greenAi.methodologyTitle')}>
      <div className="flex items-center justify-between gap-3">
        <h2 className={heading}>{t('greenAi.methodologyTitle')}</h2>
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen(!open)}
          className={`rounded-md px-2 py-1 text-sm text-tarvo-accent hover:underline ${focusRing}`}
        >
          {t(open ? 'greenAi.methodologyToggleHide' : 'greenAi.methodologyToggle')}
        </button>
      </div>
      {open ? (
        <div className="mt-3 flex flex-col gap-3 text-sm">
          <ul className="list-disc space-y-1 pl-5">
            <li>{t('greenAi.methodEnergy')}</li>
            <li>{t('greenAi.methodWater')}</li>
            <li>{t('greenAi.methodCo2')}</li>
            <li>{t('greenAi.methodTrees')}</li>
            <li>{t('greenAi.methodCompression').replace('{pct}', String(pct))}</li>
          </ul>
          <h3 className="font-semibold">{t('greenAi.sourcesTitle')}</h3>
          <ol className={`list-decimal space-y-1 pl-5 ${muted}`}>
            {sources.map((source) => (
              <li key={source}>{t(`greenAi.${source}`)}</li>
            ))}
          </ol>
        </div>
      ) : (
        <p className={`mt-2 flex items-center gap-2 text-sm ${muted}`}>
          <ShieldCheckIcon size={16} className="text-tarvo-success" />
          {t('greenAi.verifiedByResearch')}
        </p>
      )}
    </section>
  );
}

export function GreenAiView() {
  const { t, language } = useT();
  const locale = numberLocale(language);
  const navigate = useNavigate();
  const { tokensSaved, chats } = useChatStore(
    useShallow((s) => ({ tokensSaved: s.totalTokensSaved, chats: s.conversations.length })),
  );
  const [formulas, setFormulas] = useState<GreenAiFormulas | null>(null);
  const [view, setView] = useState<GreenAiViewMode>('personal');
  const [requestsPerDay, setRequestsPerDay] = useState(REQUESTS_PER_DAY.initial);
  const [tokensPerRequest, setTokensPerRequest] = useState(TOKENS_PER_REQUEST.initial);

  useEffect(() => {
    let live = true;
    void getFormulas().then((read) => {
      if (live) setFormulas(read);
    });
    return () => {
      live = false;
    };
  }, []);

  // Without saved tokens there is nothing personal to show.
  const hasTokens = tokensSaved > 0;
  if (!hasTokens && view !== 'scale') setView('scale');

  const personal = formulas ? personalFigures(tokensSaved, formulas) : null;
  const scale = formulas ? scaleFigures(requestsPerDay, tokensPerRequest, formulas) : null;
  const showPersonal = view === 'personal' && hasTokens;
  const shown = showPersonal ? personal : scale;

  const co2 = useCountUp(shown?.co2Kg ?? 0);
  const kwh = useCountUp(shown?.kwh ?? 0);
  const water = useCountUp(shown?.waterLiters ?? 0);
  const trees = useCountUp(shown?.trees ?? 0);

  if (!formulas || !personal || !scale || !shown) {
    return (
      <div className="flex h-full items-center justify-center gap-2" data-testid="green-ai-loading">
        <Spinner size={20} className="text-tarvo-success" />
        <span className={muted}>{t('greenAi.loading')}</span>
      </div>
    );
  }

  const pct = compressionPercent(formulas);
  const equivalents = equivalentsOf(shown);
  const hero = heroCo2(co2, locale);
  const bars = comparisonBars(scale);
  const squares = Math.max(0, Math.round(formulas.serversPerFigure));
  const saved = savedSquares(scale.serversSaved, squares);
  const whole = (n: number) => formatWhole(n, locale);
  const withN = (key: string, n: number) => t(key).replace('{n}', whole(n));
  const waterShown = scaleUnit(water, 'L');
  const co2Shown = scaleUnit(co2, 'kg');
  const kwhShown = scaleUnit(kwh, 'kWh');
  const energyTile = personalEnergy(personal.kwh, locale);
  const waterTile = personalWater(personal.waterLiters, locale);
  const co2Tile = personalCo2(personal.co2Kg, locale);

  return (
    <PageFrame
      testId="green-ai"
      data-view={showPersonal ? 'personal' : 'scale'}
      title={t('greenAi.title')}
      subtitle={t('greenAi.subtitle')}
      icon={<LeafIcon size={22} />}
      iconTone="success"
      actions={hasTokens ? <ViewSwitch view={view} onChange={setView} /> : undefined}
    >

        <section
          className="rounded-2xl p-6 text-white shadow-lg shadow-black/10"
          style={{ background: HERO_GRADIENT }}
          data-testid="green-hero"
        >
          <p className="text-xs font-semibold uppercase tracking-wider text-white/85">
            {t(view === 'personal' ? 'greenAi.heroEyebrow' : 'greenAi.heroEyebrowScale')}
          </p>
          {view === 'personal' && !hasTokens ? (
            <p className="mt-3 text-lg">{t('greenAi.heroNoData')}</p>
          ) : (
            <>
              <p className="mt-3 text-sm text-white/90">
                {t(showPersonal ? 'greenAi.heroValuePrefixSaved' : 'greenAi.heroValuePrefixScale')}
              </p>
              <p className="font-mono text-4xl font-bold tabular-nums" data-testid="green-hero-co2">
                {hero.value}
                {hero.unit === 'g' ? ' g' : <span className="ml-2 text-2xl font-semibold">{t('greenAi.heroValueUnit')}</span>}
              </p>
              <p className="mt-1 text-sm text-white/90">
                {t(showPersonal ? 'greenAi.heroSub' : 'greenAi.heroSubScale')}
              </p>
              {showPersonal && <ScopeNote scope="device" className="mt-1 text-white/85" />}
              <div className="mt-4 flex flex-wrap gap-2 text-sm">
                <span className="rounded-full bg-white/20 px-3 py-1" data-testid="green-hero-car">
                  {withN('greenAi.heroEquivCar', equivalents.carKm)}
                </span>
                <span className="rounded-full bg-white/20 px-3 py-1" data-testid="green-hero-phone">
                  {withN('greenAi.heroEquivPhone', equivalents.phoneCharges)}
                </span>
              </div>
            </>
          )}
        </section>

        <section className={card} aria-label={t('greenAi.simulatorTitle')}>
          <h2 className={heading}>{t('greenAi.simulatorTitle')}</h2>
          <p className={`mb-4 text-sm ${muted}`}>{t('greenAi.simulatorSubtitle')}</p>
          <div className="grid gap-5 md:grid-cols-2">
            <Slider
              label={t('greenAi.requestsPerDayLabel')}
              range={REQUESTS_PER_DAY}
              value={requestsPerDay}
              onChange={setRequestsPerDay}
              locale={locale}
            />
            <Slider
              label={t('greenAi.tokensPerRequestLabel')}
              range={TOKENS_PER_REQUEST}
              value={tokensPerRequest}
              onChange={setTokensPerRequest}
              locale={locale}
            />
          </div>
          <p className="mt-4 text-sm">
            {t('greenAi.compressionAt')}{' '}
            <span className="font-semibold text-tarvo-accent" data-testid="green-compression">
              {pct}%
            </span>{' '}
            <span className={muted}>{t('greenAi.compressionExplain')}</span>
          </p>
        </section>

        <SavingsSplitCard variant="full" />

        {showPersonal ? (
          <section className="flex flex-col gap-2" data-testid="green-personal">
            <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
              <Tile label={t('greenAi.personalEnergy')} {...energyTile} testId="green-personal-energy" />
              <Tile label={t('greenAi.personalWater')} {...waterTile} testId="green-personal-water" />
              <Tile label={t('greenAi.personalCo2')} {...co2Tile} testId="green-personal-co2" />
              <Tile
                label={t('greenAi.personalTreesEquiv')}
                value={personalTrees(personal.trees, locale)}
                testId="green-personal-trees"
              />
            </div>
            <p className={`text-sm ${muted}`} data-testid="green-personal-subtitle">
              {t('greenAi.personalSubtitle').replace('{tokens}', whole(tokensSaved)).replace('{chats}', whole(chats))}
            </p>
          </section>
        ) : null}

        <section className="flex flex-col gap-3">
          <h2 className={heading}>{t(showPersonal ? 'greenAi.personalTitle' : 'greenAi.annualTitle')}</h2>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-4">
            <FigureCard
              icon={<LeafIcon size={16} />}
              label={t('greenAi.trees')}
              value={formatTrees(trees, locale)}
              note={t('greenAi.treesNote')}
              testId="green-trees"
            />
            <FigureCard
              icon={<WaterIcon size={16} />}
              label={t('greenAi.water')}
              {...waterShown}
              note={t('greenAi.waterNote')}
              testId="green-water"
            />
            <FigureCard
              icon={<GlobeIcon size={16} />}
              label={t('greenAi.co2')}
              {...co2Shown}
              note={t('greenAi.co2Note')}
              testId="green-co2"
            />
            <FigureCard
              icon={<EnergyIcon size={16} />}
              label={t('greenAi.electricity')}
              {...kwhShown}
              note={t('greenAi.electricityNote')}
              testId="green-electricity"
            />
          </div>
        </section>

        <section className={card} aria-label={t('greenAi.comparisonTitle')} data-testid="green-comparison">
          <h2 className={`${heading} mb-4`}>{t('greenAi.comparisonTitle')}</h2>
          <div className="flex flex-col gap-3 text-sm">
            <div>
              <div className="mb-1 flex justify-between">
                <span>{t('greenAi.barWithoutLabel')}</span>
                <span className="font-mono tabular-nums" data-testid="green-bar-without">
                  {whole(bars.without)} kWh / år
                </span>
              </div>
              <div
                className="h-4 w-full rounded-full"
                style={{ background: 'linear-gradient(90deg, #f97316, #ef4444)' }}
              />
            </div>
            <div>
              <div className="mb-1 flex justify-between">
                <span>{t('greenAi.barWithLabel')}</span>
                <span className="font-mono tabular-nums" data-testid="green-bar-with">
                  {whole(bars.with)} kWh / år
                </span>
              </div>
              <div
                className="h-4 rounded-full bg-tarvo-success"
                style={{ width: `${bars.withWidthPct}%` }}
                data-testid="green-bar-with-fill"
              />
            </div>
          </div>
          <p className="mt-3 text-sm font-semibold text-tarvo-success">
            {t('greenAi.reduction').replace('{pct}', String(pct))}
          </p>
        </section>

        <section className={card} aria-label={t('greenAi.equivalentsTitle')} data-testid="green-equivalents">
          <h2 className={`${heading} mb-3`}>{t('greenAi.equivalentsTitle')}</h2>
          <div className="grid grid-cols-2 gap-3 md:grid-cols-3">
            {(
              [
                ['greenAi.equivCarYears', equivalents.cars],
                ['greenAi.equivHomes', equivalents.homes],
                ['greenAi.equivFlights', equivalents.flights],
                ['greenAi.equivShowers', equivalents.showers],
                ['greenAi.equivBottles', equivalents.bottles],
                ['greenAi.equivEvCharges', equivalents.evCharges],
              ] as const
            ).map(([key, n]) => (
              <div
                key={key}
                className="rounded-lg bg-tarvo-success/10 px-3 py-3 text-sm font-medium"
              >
                {withN(key, n)}
              </div>
            ))}
          </div>
        </section>

        <ServersFigure saved={saved} squares={squares} />

        <Methodology pct={pct} />

        <section className={`${card} flex flex-wrap items-center justify-between gap-4`}>
          <div>
            <h2 className={heading}>{t('greenAi.ctaTitle')}</h2>
            <p className={`text-sm ${muted}`}>{t('greenAi.ctaSubtitle')}</p>
          </div>
          <button
            type="button"
            onClick={() => void navigate('/chat')}
            className={`rounded-lg bg-tarvo-success px-4 py-2 text-sm font-semibold text-tarvo-dark-bg hover:bg-tarvo-success/85 ${focusRing}`}
          >
            {t('greenAi.ctaButton')}
          </button>
        </section>

        <p className={`text-center text-xs ${muted}`}>{t('greenAi.basedOnFormulas')}</p>
    </PageFrame>
  );
}
