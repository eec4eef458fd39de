// The money and mode panels under an answer: compression, cost, the direct-mode estimate, the
// billing mode and the model line. Each renders nothing when it has nothing to show.
import { useEffect, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../../i18n/useT';
import type { Message } from '../../lib/chatTypes';
import { getFormulas } from '../../lib/usage/greenAiFormulas';
import { useChatStore } from '../../stores/chatStore';
import { useModelStore } from '../../stores/modelStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { useCurrency } from '../../stores/useCurrency';
import { ChipIcon } from '../../ui/icons';
import { Name } from '../../ui/names';
import {
  compressionPercent,
  compressionTone,
  costComparison,
  costFooter,
  modeCase,
  TIER_TONE,
  type CostRow,
} from './panelFigures';

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const PILL = 'rounded-full px-2 py-0.5 text-[11px] font-semibold';
const TONE_TEXT: Readonly<Record<string, string>> = {
  success: 'text-tarvo-success',
  warning: 'text-tarvo-warning',
  accent: 'text-tarvo-accent',
  accent2: 'text-tarvo-accent2',
  muted,
  danger: 'text-tarvo-danger',
};
const TONE_PILL: Readonly<Record<string, string>> = {
  success: 'bg-tarvo-success/15 text-tarvo-success',
  warning: 'bg-tarvo-warning/15 text-tarvo-warning',
  accent: 'bg-tarvo-accent/15 text-tarvo-accent2 dark:text-tarvo-accent',
  accent2: 'bg-tarvo-accent2/15 text-tarvo-accent2',
  muted: 'bg-black/5 text-tarvo-light-muted dark:bg-white/10 dark:text-tarvo-dark-muted',
  neutral: 'bg-black/5 dark:bg-white/10',
};

function useTokens() {
  const { language } = useT();
  const format = new Intl.NumberFormat(language === 'nb' ? 'nb-NO' : 'en-US');
  return (n: number) => format.format(n);
}

export function CompressionBadge(props: Pick<Message, 'originalTokens' | 'compressedTokens' | 'compressionRatio'>) {
  const { t } = useT();
  const tokens = useTokens();
  const percent = compressionPercent(props.compressionRatio);
  if (percent === null) return null;
  const bar = { success: 'bg-tarvo-success', warning: 'bg-tarvo-warning', accent: 'bg-tarvo-accent' }[compressionTone(percent)];
  const counts = props.originalTokens !== undefined && props.compressedTokens !== undefined;
  return (
    <div data-testid="compression-badge" className="flex flex-wrap items-center gap-2 text-xs">
      {counts && (
        <span className="font-mono tabular-nums">
          {tokens(props.originalTokens ?? 0)} → {tokens(props.compressedTokens ?? 0)} {t('common.tokens')}
        </span>
      )}
      <span className={muted}>via O(1) indexing</span>
      <span className="h-1.5 w-20 overflow-hidden rounded-full bg-black/10 dark:bg-white/10">
        <span className={`block h-full ${bar}`} style={{ width: `${percent}%` }} />
      </span>
      <span className="font-semibold tabular-nums">{percent}%</span>
    </div>
  );
}

function Row(props: { row: CostRow }) {
  const { t } = useT();
  const tokens = useTokens();
  const { formatCostPrecise } = useCurrency();
  const { row } = props;
  const line = 'flex items-baseline justify-between gap-4';
  const divider = 'divider' in row && row.divider ? 'mt-1 border-t border-tarvo-light-border pt-1 dark:border-tarvo-dark-border' : '';
  switch (row.kind) {
    case 'listprice':
      return (
        <div className={line}>
          <span className={muted}>{t('chat.listpriceLabel')}</span>
          <span className="flex items-center gap-1.5">
            {row.discountPct !== null && (
              <span title={t('chat.enterpriseDiscountTooltip')} className={`${PILL} ${TONE_PILL.accent}`}>
                Enterprise −{row.discountPct}%
              </span>
            )}
            <span className="font-mono tabular-nums">{formatCostPrecise(row.amount)}</span>
          </span>
        </div>
      );
    case 'tokensSplit':
      return (
        <div className={line}>
          <span className={muted}>{t('chat.tokensSavedSplit')}</span>
          <span className="font-mono tabular-nums">
            {tokens(row.customer)} / {tokens(row.ombrix)}
          </span>
        </div>
      );
    case 'amount':
      return (
        <div className={`${line} ${divider}`}>
          <span className={muted}>{t(row.label)}</span>
          <span className={`font-mono tabular-nums ${row.tone ? TONE_TEXT[row.tone] : ''}`}>{formatCostPrecise(row.amount)}</span>
        </div>
      );
    case 'text':
      return (
        <div className={`${line} ${divider}`}>
          <span className={muted}>{t(row.label)}</span>
          <span>{t(row.text)}</span>
        </div>
      );
    case 'note':
      return <p className={`italic ${muted}`}>{t(row.label)}</p>;
  }
}

export function MessageCostFooter(props: Parameters<typeof costFooter>[0]) {
  const { t } = useT();
  const { formatCostPrecise } = useCurrency();
  const [open, setOpen] = useState(false);
  const footer = costFooter(props);
  if (footer === null) return null;
  return (
    <div data-testid="cost-footer" className="flex flex-col gap-1 text-xs">
      <div className="flex items-center gap-2">
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen(!open)}
          className="rounded px-1 font-medium hover:bg-black/5 focus-visible:outline-2 focus-visible:outline-tarvo-accent dark:hover:bg-white/10"
        >
          {t(footer.summaryLabel)}: <span className="font-mono tabular-nums">{formatCostPrecise(footer.summaryAmount)}</span>
        </button>
        {footer.tier !== null && (
          <span className={`${PILL} ${TONE_PILL[TIER_TONE[footer.tier] ?? 'neutral']}`}>{footer.tier}</span>
        )}
      </div>
      {open && (
        <div data-testid="cost-breakdown" className="flex min-w-64 flex-col gap-0.5 rounded-lg border border-tarvo-light-border bg-tarvo-light-bg px-3 py-2 dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg">
          {footer.rows.map((row, index) => (
            <Row key={index} row={row} />
          ))}
        </div>
      )}
    </div>
  );
}

// The estimate of direct mode: what the proxy would have saved on this turn.
export function CostComparison(props: { messageId: string; modelId?: string }) {
  const { t } = useT();
  const { formatCostPrecise } = useCurrency();
  const direct = useSettingsStore((s) => s.apiMode === 'own-key' && !s.useProxy);
  const { selectedModelId, messages } = useChatStore(
    useShallow((s) => ({ selectedModelId: s.selectedModelId, messages: s.messages })),
  );
  const models = useModelStore((s) => s.models);
  const [ratio, setRatio] = useState<number | null>(null);
  useEffect(() => {
    if (!direct) return;
    let live = true;
    void getFormulas().then((formulas) => {
      if (live) setRatio(formulas.compressionRatioDefault);
    });
    return () => {
      live = false;
    };
  }, [direct]);
  if (!direct || ratio === null) return null;
  const model = models.find((m) => m.id === (props.modelId ?? selectedModelId));
  const index = messages.findIndex((m) => m.id === props.messageId);
  const answer = messages[index];
  if (model === undefined || answer === undefined || answer.role !== 'assistant') return null;
  const question = messages.slice(0, index).findLast((m) => m.role === 'user');
  if (question === undefined) return null;
  const cost = costComparison(question.content, answer.content, model.inputPricePer1k, model.outputPricePer1k, ratio);
  if (cost === null) return null;
  return (
    <div data-testid="cost-comparison" className="text-xs">
      <span className={muted}>{t('costComparison.withoutTarvo')}: </span>
      <span className="font-mono tabular-nums">{formatCostPrecise(cost.without)}</span>
      <span className={muted}> / {t('costComparison.withTarvo')}: </span>
      <span className="font-mono tabular-nums text-tarvo-accent">{formatCostPrecise(cost.with)}</span>
      <span title={t('costComparison.disclaimerEstimate')} className={`ml-1 cursor-help ${muted}`}>
        ~
      </span>
    </div>
  );
}

export function ModeBadge(props: Pick<Message, 'mode' | 'firstTurn' | 'balanceEstimated' | 'billingDegradedReason'>) {
  const { t } = useT();
  const [open, setOpen] = useState(false);
  const mode = modeCase(props);
  if (mode === null) return null;
  return (
    <div data-testid="mode-badge" className="flex flex-col items-start gap-1 text-xs">
      <button
        type="button"
        aria-expanded={mode.body === null ? undefined : open}
        onClick={() => setOpen(!open)}
        className={`${PILL} ${TONE_PILL[mode.tone]} focus-visible:outline-2 focus-visible:outline-tarvo-accent`}
      >
        {t(mode.badge)}
      </button>
      {open && mode.body !== null && (
        <p className={`max-w-md whitespace-pre-line ${muted}`}>
          {t(mode.body)}
          {mode.reason !== null && `\n${mode.reason}`}
        </p>
      )}
    </div>
  );
}

export function ModelRouteLine(props: Pick<Message, 'modelUsed' | 'routingReason'>) {
  if (props.modelUsed === undefined || props.modelUsed === '') return null;
  return (
    <div data-testid="model-route" className={`flex items-center gap-1.5 text-xs ${muted}`}>
      <ChipIcon size={12} />
      <span className="font-mono">
        <Name text={props.modelUsed} />
      </span>
      {props.routingReason !== undefined && props.routingReason !== '' && (
        <span className="italic">
          — <Name text={props.routingReason} />
        </span>
      )}
    </div>
  );
}
