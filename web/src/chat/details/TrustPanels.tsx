// The memory and trust panels under an answer: what the engine recalled, and the trust
// verification with its details. Everything the proxy sent is shown as text; a source's link opens
// only for an http or https address, in the system browser.
import { useState } from 'react';
import { useT } from '../../i18n/useT';
import type { Message, RecallSource, VrdData, VrdSource } from '../../lib/chatTypes';
import { useSettingsStore } from '../../stores/settingsStore';
import {
  BookOpenIcon,
  BrainIcon,
  CheckCircleIcon,
  CheckIcon,
  CloseIcon,
  FileTextIcon,
  GlobeIcon,
  LinkIcon,
  PinIcon,
  WarningIcon,
  type IconComponent,
} from '../../ui/icons';
import { fillText } from '../../i18n/fillText';
import { SourceLink } from '../SourceLink';
import { alignmentSummary, CHECK_LABELS, formatModelSource, trustScale, type AlignmentState } from './panelFigures';

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const POPUP =
  'z-20 w-80 rounded-lg border border-tarvo-light-border bg-tarvo-light-surface p-3 text-xs shadow-lg dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
const PILL_BUTTON =
  'flex items-center gap-1 rounded-full px-2 py-0.5 text-[11px] font-semibold focus-visible:outline-2 focus-visible:outline-tarvo-accent';

function CloseButton(props: { onClose: () => void }) {
  const { t } = useT();
  return (
    <button
      type="button"
      aria-label={t('common.close')}
      title={t('common.close')}
      onClick={props.onClose}
      className={`flex h-5 w-5 items-center justify-center rounded hover:bg-black/5 dark:hover:bg-white/10 ${muted}`}
    >
      <CloseIcon size={12} />
    </button>
  );
}

function recallDate(ts: string | undefined, language: string): string | null {
  if (ts === undefined) return null;
  const time = new Date(ts);
  if (Number.isNaN(time.getTime())) return null;
  return time.toLocaleDateString(language === 'nb' ? 'nb-NO' : 'en-US', { year: 'numeric', month: 'short', day: 'numeric' });
}

function RecallEntry(props: { source: RecallSource; position: number }) {
  const { t, language } = useT();
  const { source } = props;
  const date = recallDate(source.ts, language);
  return (
    <li className="flex flex-col gap-0.5 border-b border-tarvo-light-border pb-1.5 last:border-0 dark:border-tarvo-dark-border">
      <span className={muted}>
        #{props.position}
        {typeof source.turnNumber === 'number' && ` ${fillText(t('chat.recallTurnLabel'), { n: source.turnNumber })}`}
        {typeof source.score === 'number' && ` · ${Math.round(source.score * 100)}${t('chat.recallScoreLabel')}`}
        {date !== null && ` · ${date}`}
      </span>
      <span className="whitespace-pre-line">{source.snippet}</span>
    </li>
  );
}

export function RecallPanel(props: { recallCount: number | null; keywords?: string[]; sources?: RecallSource[] }) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const count = props.recallCount ?? 0;
  if (!(count > 0)) return null;
  const sources = props.sources ?? [];
  const keywords = props.keywords ?? [];
  const pill = `${t('chat.recallLabel')} ${count} ${t(count === 1 ? 'chat.recallMemory' : 'chat.recallMemories')}`;
  return (
    <div data-testid="recall-panel" className="relative text-xs">
      <button
        type="button"
        aria-expanded={open}
        title={t('chat.recallClickHint')}
        onClick={() => setOpen(!open)}
        className={`${PILL_BUTTON} bg-tarvo-accent/15 text-tarvo-accent2 dark:text-tarvo-accent`}
      >
        <span aria-hidden="true">🧠</span>
        {pill}
      </button>
      {open && (
        <div role="dialog" aria-label={pill} className={`absolute bottom-full left-0 mb-1 ${POPUP}`}>
          <div className="mb-2 flex items-center justify-between gap-2 font-semibold">
            <span>{sources.length > 0 ? t('chat.recallSourcesTitle') : pill}</span>
            <CloseButton onClose={() => setOpen(false)} />
          </div>
          {sources.length > 0 ? (
            <>
              <ol className="flex max-h-56 flex-col gap-1.5 overflow-y-auto">
                {sources.map((source, index) => (
                  <RecallEntry key={index} source={source} position={index + 1} />
                ))}
              </ol>
              {count > sources.length && (
                <p className={`mt-2 italic ${muted}`}>
                  {fillText(t('chat.recallMissingSnippets'), { missing: count - sources.length, total: count })}
                </p>
              )}
            </>
          ) : keywords.length > 0 ? (
            <>
              <p className={muted}>{t('chat.recallMatchedOn')}</p>
              <div className="my-1.5 flex flex-wrap gap-1">
                {keywords.map((keyword, index) => (
                  <span key={index} className="rounded-full bg-black/5 px-2 py-0.5 dark:bg-white/10">
                    {keyword}
                  </span>
                ))}
              </div>
              <p className={muted}>{t('chat.recallExternalSource')}</p>
            </>
          ) : (
            <p className={muted}>{t('chat.recallNoKeywords')}</p>
          )}
        </div>
      )}
    </div>
  );
}

const STATE_ICON: Readonly<Record<AlignmentState | 'flaggedCheck', { icon: typeof CheckIcon; tone: string }>> = {
  passed: { icon: CheckCircleIcon, tone: 'text-tarvo-success' },
  flagged: { icon: WarningIcon, tone: 'text-tarvo-warning' },
  flaggedCheck: { icon: WarningIcon, tone: 'text-tarvo-warning' },
  failed: { icon: CloseIcon, tone: 'text-tarvo-danger' },
  notApplicable: { icon: CheckIcon, tone: muted },
};

function StateIcon(props: { state: AlignmentState }) {
  const { icon: Icon, tone } = STATE_ICON[props.state];
  return <Icon size={12} className={`shrink-0 ${tone}`} />;
}

// Each source type's name and icon; any other type reads `vrd.sources` with a link icon.
const SOURCE_TYPES: Readonly<Record<string, { label: string; icon: IconComponent }>> = {
  recall: { label: 'vrd.sourceRecall', icon: BrainIcon },
  pinned_fact: { label: 'vrd.sourcePinnedFact', icon: PinIcon },
  citation: { label: 'vrd.sourceCitation', icon: BookOpenIcon },
  web: { label: 'vrd.sourceWeb', icon: GlobeIcon },
  document: { label: 'vrd.sourceDocument', icon: FileTextIcon },
};
const OTHER_SOURCE = { label: 'vrd.sources', icon: LinkIcon };

function SourceRow(props: { source: VrdSource }) {
  const { t } = useT();
  const { source } = props;
  const keywords = source.keywords ?? [];
  const kind = SOURCE_TYPES[source.type] ?? OTHER_SOURCE;
  const icon = <kind.icon size={12} className={`mt-px shrink-0 ${muted}`} />;
  if (source.url !== undefined && source.url !== '') {
    return (
      <li className="flex items-start gap-1">
        {icon}
        <span className="min-w-0">
          <SourceLink title={source.title} url={source.url} />
        </span>
      </li>
    );
  }
  let text: string;
  if (source.type === 'recall' && typeof source.turn === 'number') text = `${t('vrd.sourceRecall')} ${source.turn}`;
  else if (source.type === 'pinned_fact') text = `${t('vrd.sourcePinnedFact')}: ${source.category ?? ''} ${source.value ?? ''}`.trim();
  else text = t(kind.label);
  return (
    <li className="flex items-start gap-1">
      {icon}
      <span className="min-w-0">
        {text}
        {keywords.length > 0 && <span className={muted}> ({keywords.join(', ')})</span>}
      </span>
    </li>
  );
}

type TrustProps = Pick<Message, 'vrdData' | 'modelUsed' | 'recallCount' | 'recallKeywords'>;

function DataFrom(props: { vrd: VrdData; recallCount: number; keywords: string[] }) {
  const { t } = useT();
  const { vrd, recallCount, keywords } = props;
  const sources = vrd.sources ?? [];
  const matched = keywords.length > 0 && <p className={muted}>{`${t('vrd.matchedOn')}: ${keywords.join(', ')}`}</p>;
  if (vrd.dataSource !== undefined) {
    const label =
      vrd.dataSourceLabel ??
      t({ 'training-data': 'vrd.modelKnowledge', 'quarn-memory': 'vrd.quarnMemory', mixed: 'vrd.dataMixed' }[vrd.dataSource]);
    const breakdown = vrd.dataSourceBreakdown;
    return (
      <>
        <p>{label}</p>
        {breakdown !== undefined && (
          <p className={muted}>{`QUARN ${breakdown.quarn_pct}% / ${t('vrd.training')} ${breakdown.training_pct}%`}</p>
        )}
        {vrd.dataSource !== 'training-data' && matched}
      </>
    );
  }
  if (sources.length > 0) {
    return (
      <>
        <ul data-testid="vrd-sources" className="flex flex-col gap-0.5">
          {sources.map((source, index) => (
            <SourceRow key={index} source={source} />
          ))}
        </ul>
        {vrd.sourcesStatus === 'validated' && (
          <p className="flex items-center gap-1 text-tarvo-success">
            <CheckIcon size={12} />
            {t('vrd.sourcesValidated')}
          </p>
        )}
      </>
    );
  }
  if (recallCount > 0) {
    return (
      <>
        <p>{`${t('vrd.quarnMemory')} (${recallCount})`}</p>
        {matched}
      </>
    );
  }
  return <p>{t('vrd.modelKnowledge')}</p>;
}

export function VrdPanel(props: TrustProps & { onClose: () => void; inline: boolean }) {
  const { t } = useT();
  const vrd = props.vrdData;
  if (vrd === undefined) return null;
  const confidence = vrd.confidence ?? 0;
  const scale = trustScale(confidence);
  const alignment = alignmentSummary(vrd);
  const model = vrd.source ?? props.modelUsed;
  const steps = vrd.processSteps ?? [];
  const section = 'flex flex-col gap-1 border-t border-tarvo-light-border pt-2 dark:border-tarvo-dark-border';
  const heading = `text-[10px] font-semibold uppercase tracking-wide ${muted}`;
  return (
    <div
      role="dialog"
      aria-label={t('vrd.title')}
      data-testid="vrd-panel"
      className={props.inline ? `${POPUP} mt-1 w-full` : `absolute bottom-full left-0 mb-1 ${POPUP}`}
    >
      <div className="mb-2 flex items-center justify-between gap-2">
        <span className="flex items-center gap-1.5 font-semibold">
          <span aria-hidden="true" style={{ color: scale.colour }}>
            🛡
          </span>
          {t('vrd.title')}
        </span>
        <CloseButton onClose={props.onClose} />
      </div>
      <div className="flex max-h-80 flex-col gap-2 overflow-y-auto">
        {model !== undefined && model !== '' && (
          <div className="flex flex-col gap-0.5">
            <span className={heading}>{t('vrd.answerFrom')}</span>
            <span>{formatModelSource(model)}</span>
          </div>
        )}
        <div className={section}>
          <span className={heading}>{t('vrd.confidence')}</span>
          <span className="font-semibold" style={{ color: scale.colour }}>
            {`${confidence}% — ${t(scale.label)}`}
          </span>
          <span className="h-1.5 w-full overflow-hidden rounded-full bg-black/10 dark:bg-white/10">
            <span className="block h-full" style={{ width: `${Math.min(100, Math.max(0, confidence))}%`, background: scale.colour }} />
          </span>
        </div>
        <div className={section}>
          <span className={heading}>{t('vrd.alignment')}</span>
          <span className="flex items-center gap-1">
            <StateIcon state={alignment.state} />
            {t(alignment.label)}
          </span>
          {(vrd.alignmentChecks ?? []).map((check, index) => (
            <span key={index} className="flex items-center gap-1">
              <StateIcon state={check.status === 'passed' ? 'passed' : check.status === 'flagged' ? 'flagged' : 'failed'} />
              <span className="flex-1">{CHECK_LABELS[check.name] ? t(CHECK_LABELS[check.name] ?? '') : check.name.replaceAll('_', ' ')}</span>
              {typeof check.value === 'number' && <span className="tabular-nums">{(check.value * 100).toFixed(0)}%</span>}
            </span>
          ))}
        </div>
        <div className={section}>
          <span className={heading}>{t('vrd.dataFrom')}</span>
          <DataFrom vrd={vrd} recallCount={props.recallCount ?? 0} keywords={props.recallKeywords ?? []} />
        </div>
        {steps.length > 0 && (
          <div className={section}>
            <span className={heading}>{t('vrd.process')}</span>
            {steps.map((step, index) => (
              <span key={index} className="flex items-center gap-1">
                <CheckIcon size={12} className="text-tarvo-success" />
                {step.replaceAll('_', ' ')}
              </span>
            ))}
          </div>
        )}
      </div>
      <div className={`mt-2 flex items-center justify-between gap-2 border-t border-tarvo-light-border pt-2 text-[10px] dark:border-tarvo-dark-border ${muted}`}>
        <span>{t('vrd.poweredBy')}</span>
        <button type="button" onClick={props.onClose} className="text-tarvo-accent2 hover:underline dark:text-tarvo-accent">
          {t('vrd.close')}
        </button>
      </div>
    </div>
  );
}

export function VrdBadge(props: TrustProps) {
  const { t } = useT();
  const demoMode = useSettingsStore((s) => s.demoMode);
  const [open, setOpen] = useState(demoMode);
  const confidence = props.vrdData?.confidence ?? 0;
  if (props.vrdData === undefined || !(confidence > 0)) return null;
  const scale = trustScale(confidence);
  return (
    <div data-testid="vrd-badge" className={`relative text-xs ${demoMode ? 'w-full' : ''}`}>
      <button
        type="button"
        aria-expanded={open}
        title={t('vrd.clickForDetails')}
        onClick={() => setOpen(!open)}
        className={PILL_BUTTON}
        style={{ color: scale.colour, background: `${scale.colour}20` }}
      >
        <span aria-hidden="true">🔒</span>
        {t(scale.label)}
      </button>
      {open && <VrdPanel {...props} inline={demoMode} onClose={() => setOpen(false)} />}
    </div>
  );
}
