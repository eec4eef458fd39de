// The user's standing in the TarvoAgent (reseller) programme, as one field row of the profile page
// ("profile") or as a card of the settings page's agent section ("settings"). Applying opens the
// portal's registration page in the browser; the dashboard opens as the signed-in user.
import type { ReactNode } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { OMBRIX_PATHS } from '../lib/browser/portalLinks';
import { openOmbrixUserLink, openPortalLink } from '../stores/accountActions';
import { useSettingsStore } from '../stores/settingsStore';
import type { AgentApplicationStatus } from '../stores/settings/types';
import { BadgeIcon, CircleXIcon, HourglassIcon, UserIcon, type IconComponent } from './icons';

export type AgentStatusVariant = 'profile' | 'settings';

const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';

interface StatusLook {
  badge: string;
  icon: IconComponent;
  // Badge colours, and the colour of the settings card's status icon.
  badgeClass: string;
  iconClass: string;
}

const LOOKS: Readonly<Record<AgentApplicationStatus, StatusLook>> = {
  approved: {
    badge: 'agentStatus.approvedBadge',
    icon: BadgeIcon,
    badgeClass: 'bg-tarvo-success/15 text-tarvo-success',
    iconClass: 'bg-tarvo-success/15 text-tarvo-success',
  },
  pending: {
    badge: 'agentStatus.pendingBadge',
    icon: HourglassIcon,
    badgeClass: 'bg-tarvo-warning/15 text-tarvo-warning',
    iconClass: 'bg-tarvo-warning/15 text-tarvo-warning',
  },
  rejected: {
    badge: 'agentStatus.rejectedBadge',
    icon: CircleXIcon,
    badgeClass: 'bg-tarvo-danger/15 text-tarvo-danger',
    iconClass: 'bg-tarvo-danger/15 text-tarvo-danger',
  },
  none: {
    badge: 'agentStatus.noneBadge',
    icon: UserIcon,
    badgeClass: `bg-tarvo-light-surface dark:bg-tarvo-dark-border ${muted}`,
    iconClass: 'bg-tarvo-accent/15 text-tarvo-accent',
  },
};

function useAgentStatus(): { status: AgentApplicationStatus; code: string | null } {
  const { isAgent, agentApplicationStatus, ownAgentCode } = useSettingsStore(
    useShallow((s) => ({
      isAgent: s.isAgent,
      agentApplicationStatus: s.agentApplicationStatus,
      ownAgentCode: s.ownAgentCode,
    })),
  );
  return { status: isAgent ? 'approved' : agentApplicationStatus, code: ownAgentCode || null };
}

function failed(error: unknown) {
  console.warn('[agentStatus] could not open the portal page:', error);
}

const apply = () => void openPortalLink(OMBRIX_PATHS.agentRegister).catch(failed);
const openDashboard = () => void openOmbrixUserLink(OMBRIX_PATHS.agentDashboard).catch(failed);

function ProfileRow({ status, code }: { status: AgentApplicationStatus; code: string | null }) {
  const { t } = useT();
  const look = LOOKS[status];
  const Icon = look.icon;
  const action: { label: string; run: () => void } | null =
    status === 'approved'
      ? { label: 'agentStatus.approvedCta', run: openDashboard }
      : status === 'rejected'
        ? { label: 'agentStatus.rejectedCta', run: apply }
        : status === 'none'
          ? { label: 'agentStatus.noneCta', run: apply }
          : null;
  return (
    <div className="flex flex-wrap items-center gap-3 py-2 text-sm">
      <span className={`w-40 shrink-0 ${muted}`}>{t('agentStatus.profileFieldLabel')}</span>
      <span className={`inline-flex items-center gap-1.5 rounded-full px-2.5 py-0.5 text-xs font-medium ${look.badgeClass}`}>
        <Icon size={13} />
        {t(look.badge)}
      </span>
      {status === 'approved' && code && <span className="font-mono text-xs">{code}</span>}
      {action && (
        <button
          type="button"
          onClick={action.run}
          className={`ml-auto rounded text-sm font-medium text-tarvo-accent2 hover:underline dark:text-tarvo-accent ${focusRing}`}
        >
          {t(action.label)}
        </button>
      )}
    </div>
  );
}

const filledButton = `inline-flex h-9 items-center justify-center rounded-lg bg-tarvo-accent px-3.5 text-sm font-semibold text-tarvo-dark-bg shadow-sm transition-colors hover:bg-tarvo-accent2 hover:text-white ${focusRing}`;
const outlinedButton = `inline-flex h-9 items-center justify-center rounded-lg border border-tarvo-light-border px-3.5 text-sm font-medium transition-colors hover:bg-tarvo-light-surface dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border ${focusRing}`;

function SettingsCard({ status, code }: { status: AgentApplicationStatus; code: string | null }) {
  const { t } = useT();
  const look = LOOKS[status];
  const Icon = look.icon;
  let body: ReactNode;
  if (status === 'none') {
    body = (
      <>
        <p className="text-sm">{t('agentStatus.sectionIntro')}</p>
        <p className={`text-sm ${muted}`}>{t('agentStatus.noneHelp')}</p>
        <button type="button" className={`self-start ${filledButton}`} onClick={apply}>
          {t('agentStatus.noneCta')}
        </button>
      </>
    );
  } else if (status === 'pending') {
    body = <p className="text-sm">{t('agentStatus.pendingHelp')}</p>;
  } else if (status === 'approved') {
    body = (
      <>
        {code && (
          <div className="rounded-lg border border-tarvo-light-border bg-tarvo-light-surface px-4 py-3 dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg">
            <p className={`text-xs ${muted}`}>{t('agentStatus.approvedCodeLabel')}</p>
            <p className="mt-1 font-mono text-base font-semibold">{code}</p>
          </div>
        )}
        <p className="text-sm">{t('agentStatus.approvedHelp')}</p>
        <button type="button" className={`self-start ${filledButton}`} onClick={openDashboard}>
          {t('agentStatus.approvedCta')}
        </button>
      </>
    );
  } else {
    body = (
      <>
        <p className="text-sm">{t('agentStatus.rejectedHelp')}</p>
        <button type="button" className={`self-start ${outlinedButton}`} onClick={apply}>
          {t('agentStatus.rejectedCta')}
        </button>
      </>
    );
  }
  return (
    <section
      aria-label={t('agentStatus.sectionTitle')}
      className="flex flex-col gap-3 rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-5 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface"
    >
      <header className="flex items-center gap-3">
        <span className={`flex h-9 w-9 items-center justify-center rounded-lg ${look.iconClass}`}>
          <Icon size={18} />
        </span>
        <h2 className="text-base font-semibold">{t('agentStatus.sectionTitle')}</h2>
      </header>
      {body}
    </section>
  );
}

export function AgentStatusSection({ variant }: { variant: AgentStatusVariant }) {
  const { status, code } = useAgentStatus();
  return variant === 'profile' ? <ProfileRow status={status} code={code} /> : <SettingsCard status={status} code={code} />;
}
