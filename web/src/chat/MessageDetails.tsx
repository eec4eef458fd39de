// The panels under an answer that its "Details" toggle opens, in this order: what the engine
// recalled (not on a first turn), compression, cost, the direct-mode estimate, the billing mode,
// the model line and the trust badge.
import type { Message } from '../lib/chatTypes';
import { CompressionBadge, CostComparison, MessageCostFooter, ModeBadge, ModelRouteLine } from './details/CostPanels';
import { RecallPanel, VrdBadge } from './details/TrustPanels';

export function MessageDetails(props: { message: Message }) {
  const m = props.message;
  return (
    <div data-testid="message-details" className="flex flex-col items-start gap-1.5">
      {(m.recallCount ?? 0) > 0 && m.firstTurn !== true && (
        <RecallPanel recallCount={m.recallCount} keywords={m.recallKeywords} sources={m.recallSources} />
      )}
      <CompressionBadge originalTokens={m.originalTokens} compressedTokens={m.compressedTokens} compressionRatio={m.compressionRatio} />
      <MessageCostFooter {...m} />
      <CostComparison messageId={m.id} modelId={m.modelUsed} />
      <ModeBadge mode={m.mode} firstTurn={m.firstTurn} balanceEstimated={m.balanceEstimated} billingDegradedReason={m.billingDegradedReason} />
      <ModelRouteLine modelUsed={m.modelUsed} routingReason={m.routingReason} />
      {(m.vrdData?.confidence ?? 0) > 0 && (
        <VrdBadge vrdData={m.vrdData} modelUsed={m.modelUsed} recallCount={m.recallCount} recallKeywords={m.recallKeywords} />
      )}
    </div>
  );
}
