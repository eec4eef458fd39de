// The small labels of the provider pages: a provider's type and the state of its portal key.
import { useT } from '../i18n/useT';
import type { ProviderType, RemoteProviderKey } from '../lib/providers/providersApi';
import { muted } from '../ui/controlClasses';

const chip = 'inline-flex items-center rounded-full px-2 py-0.5 text-[11px] font-semibold';

const TYPE: Readonly<Record<ProviderType, { key: string; tone: string }>> = {
  llm: { key: 'providers.typeLlm', tone: `bg-black/5 dark:bg-white/10 ${muted}` },
  aggregator: { key: 'providers.typeAggregator', tone: 'bg-tarvo-accent/15 text-tarvo-accent' },
  proxy: { key: 'providers.typeProxy', tone: 'bg-tarvo-warning/15 text-tarvo-warning' },
};

export function ProviderTypeBadge({ type }: { type: ProviderType | null }) {
  const { t } = useT();
  if (type === null) return <span className={muted}>—</span>;
  return <span className={`${chip} ${TYPE[type].tone}`}>{t(TYPE[type].key)}</span>;
}

const STATUS: Readonly<Record<string, { key: string; tone: string }>> = {
  ok: { key: 'providers.statusOk', tone: 'bg-tarvo-success/15 text-tarvo-success' },
  invalid: { key: 'providers.statusInvalid', tone: 'bg-tarvo-danger/15 text-tarvo-danger' },
  rate_limit: { key: 'providers.statusRateLimit', tone: 'bg-tarvo-warning/15 text-tarvo-warning' },
  network_error: { key: 'providers.statusNetwork', tone: 'bg-tarvo-warning/15 text-tarvo-warning' },
};

export function ProviderKeyStatus({ portalKey }: { portalKey: RemoteProviderKey | undefined }) {
  const { t } = useT();
  if (portalKey === undefined) return <span className={muted}>—</span>;
  if (!portalKey.active) {
    return <span className={`${chip} bg-black/5 dark:bg-white/10 ${muted}`}>{t('providers.statusInactive')}</span>;
  }
  const shown = STATUS[portalKey.lastTestStatus ?? ''] ?? {
    key: 'providers.statusUntested',
    tone: `bg-black/5 dark:bg-white/10 ${muted}`,
  };
  return <span className={`${chip} ${shown.tone}`}>{t(shown.key)}</span>;
}
