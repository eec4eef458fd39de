// The profile page ("/profile", and the settings section "profile"): who the user is, the credit
// balance, the agent link, the sync frequency and the data exports, and for administrators the
// debug panel. It works without the portal: the ID token's claims fill the user information and
// the credit figures keep their last values.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { fetchProfile, fetchTarvoKey, type UserProfile } from '../lib/account/account';
import { getIdTokenClaims } from '../lib/auth/auth';
import { loadSetting } from '../lib/persistence/settings';
import { OMBRIX_PATHS } from '../lib/browser/portalLinks';
import { isAdministrator } from '../lib/auth/roles';
import { refreshTokens } from '../lib/auth/tokenRefresh';
import { openOmbrixUserLink } from '../stores/accountActions';
import { useSettingsStore } from '../stores/settingsStore';
import type { SyncFrequency } from '../stores/settings/types';
import { useCurrency } from '../stores/useCurrency';
import { useOpenLogoutConfirm } from '../stores/useOpenLogoutConfirm';
import { AgentStatusSection } from '../ui/AgentStatusSection';
import { BarScaleNote } from '../ui/ScopeNote';
import { card, iconButton, muted, primaryButton, secondaryButton } from '../ui/controlClasses';
import { RefreshIcon } from '../ui/icons';
import { ChoiceSelect } from '../ui/ChoiceSelect';
import { creditBar, type CreditTone } from './creditBar';
import { ProfileDebugPanel } from './ProfileDebugPanel';
import { PageFrame } from '../ui/PageFrame';

const SYNC_CHOICES: readonly (readonly [SyncFrequency, string])[] = [
  ['live', 'settings.syncLive'],
  ['hourly', 'settings.syncHourly'],
  ['daily', 'settings.syncDaily'],
  ['manual', 'settings.syncManual'],
];

const BAR_COLOURS: Readonly<Record<CreditTone, string>> = {
  success: 'bg-tarvo-success',
  warning: 'bg-tarvo-warning',
  danger: 'bg-tarvo-danger',
};

export const GDPR_EXPORTS = {
  usage: '/Customer/DataExport/usage.csv',
  account: '/Customer/DataExport/account.json',
} as const;

interface Shown {
  name: string;
  memberId: string;
  memberSince: string;
  agentCode: string;
}

function claimText(claims: Readonly<Record<string, unknown>>, name: string): string {
  const value = claims[name];
  return typeof value === 'string' ? value : '';
}

function openLink(path: string): void {
  openOmbrixUserLink(path).catch((error: unknown) => console.warn('[profile] link failed:', error));
}

async function agentFromSetting(): Promise<string | null> {
  try {
    return await loadSetting('AGENT_ID');
  } catch {
    return null;
  }
}

// The proxy key, fetched when the store has none.
async function ensureTarvoKey(live: () => boolean): Promise<void> {
  if (useSettingsStore.getState().tarvoApiKey !== '') return;
  const key = await fetchTarvoKey();
  if (key && live()) useSettingsStore.getState().setTarvoApiKey(key);
}

function Card({ title, children, testId }: { title: string; children: ReactNode; testId: string }) {
  return (
    <section data-testid={testId} className={`${card} flex flex-col gap-3 p-5`}>
      <h2 className="text-sm font-semibold">{title}</h2>
      {children}
    </section>
  );
}

export function ProfileView() {
  const { t, language } = useT();
  const navigate = useNavigate();
  const openLogoutConfirm = useOpenLogoutConfirm();
  const { formatCostPrecise } = useCurrency();
  const { userEmail, creditBalance, syncFrequency, setSyncFrequency } = useSettingsStore(
    useShallow((s) => ({
      userEmail: s.userEmail,
      creditBalance: s.creditBalance,
      syncFrequency: s.syncFrequency,
      setSyncFrequency: s.setSyncFrequency,
    })),
  );
  const setShowBuyCreditsModal = useSettingsStore((s) => s.setShowBuyCreditsModal);
  const [shown, setShown] = useState<Shown>({ name: '', memberId: '', memberSince: '', agentCode: '' });
  const [loading, setLoading] = useState(true);
  const [lastSynced, setLastSynced] = useState<Date | null>(null);
  const [refreshFailed, setRefreshFailed] = useState(false);
  const [admin, setAdmin] = useState(false);
  const open = useRef(true);

  // A profile's figures into the store and onto the page; the member id only when the page opens.
  const applyProfile = useCallback((profile: UserProfile, withMemberId: boolean) => {
    const store = useSettingsStore.getState();
    if (profile.email !== '') store.setUserEmail(profile.email);
    store.setCreditBalance(profile.creditBalance);
    if (profile.usdToNokRate !== undefined) store.setUsdToNokRate(profile.usdToNokRate);
    setShown((before) => ({
      name: profile.name,
      memberId: withMemberId ? profile.userId : before.memberId,
      memberSince: profile.memberSince ?? '',
      agentCode: profile.agentCode || profile.agentId || '',
    }));
  }, []);

  useEffect(() => {
    open.current = true;
    const live = () => open.current;
    void (async () => {
      const agent = await agentFromSetting();
      if (!live()) return;
      if (agent) setShown((before) => ({ ...before, agentCode: agent }));
      const claims = await getIdTokenClaims();
      if (!live()) return;
      setAdmin(isAdministrator(claims));
      await ensureTarvoKey(live);
      const profile = await fetchProfile();
      if (!live()) return;
      if (profile) {
        applyProfile(profile, true);
        setLastSynced(new Date());
        setLoading(false);
        return;
      }
      if (claims === null) {
        setLoading(false);
        return;
      }
      try {
        const email = claimText(claims, 'email') || claimText(claims, 'preferred_username');
        const store = useSettingsStore.getState();
        if (email !== '' && email !== store.userEmail) store.setUserEmail(email);
        setShown((before) => ({ ...before, name: claimText(claims, 'name'), memberId: claimText(claims, 'sub') }));
      } catch (error) {
        console.warn('[profile] failed to read id_token claims:', error);
      }
      setLastSynced(new Date());
      setLoading(false);
    })();
    return () => {
      open.current = false;
    };
  }, [applyProfile]);

  const refresh = async () => {
    const live = () => open.current;
    setLoading(true);
    setRefreshFailed(false);
    try {
      try {
        await refreshTokens();
      } catch {
        // A token that cannot be renewed now is still tried as it is.
      }
      await ensureTarvoKey(live);
      const agent = await agentFromSetting();
      if (agent && live()) setShown((before) => ({ ...before, agentCode: agent }));
      const profile = await fetchProfile();
      if (!live()) return;
      if (!profile) throw new Error('no profile');
      applyProfile(profile, false);
      setLastSynced(new Date());
    } catch (error) {
      console.warn('[Profile] refresh failed:', error);
      if (live()) setRefreshFailed(true);
    } finally {
      if (live()) setLoading(false);
    }
  };

  const locale = language === 'nb' ? 'nb-NO' : 'en-US';
  const memberSince = shown.memberSince === '' ? null : new Date(shown.memberSince);
  const displayName = shown.name || userEmail || t('profile.noEmail');
  const initial = (shown.name || userEmail || '?').charAt(0).toUpperCase();
  const bar = creditBar(creditBalance);

  return (
    <PageFrame
      testId="profile"
      title={t('profile.title')}
      actions={
        <>
          {refreshFailed && (
            <span role="alert" className="text-xs text-tarvo-danger">
              {t('profile.refreshError')}
            </span>
          )}
          <button
            type="button"
            title={t('profile.refresh')}
            aria-label={t('profile.refresh')}
            disabled={loading}
            onClick={() => void refresh()}
            className={iconButton}
          >
            <RefreshIcon size={16} className={loading ? 'animate-spin' : undefined} />
          </button>
        </>
      }
    >

        <Card title={t('profile.userInfo')} testId="profile-user">
          <div className="flex items-center gap-4">
            <div
              aria-hidden="true"
              className="flex h-12 w-12 shrink-0 items-center justify-center rounded-full bg-tarvo-accent/15 text-lg font-semibold text-tarvo-accent"
            >
              {initial}
            </div>
            <div className="min-w-0">
              <p className="truncate font-medium" data-testid="profile-name">
                {displayName}
              </p>
              {shown.name !== '' && userEmail !== '' && <p className={`truncate text-sm ${muted}`}>{userEmail}</p>}
            </div>
          </div>
          {shown.memberId !== '' && (
            <p className="text-sm">
              {t('profile.memberId')}: <span className="font-mono">{shown.memberId}</span>
            </p>
          )}
          {memberSince !== null && !Number.isNaN(memberSince.getTime()) && (
            <p className="text-sm">
              {t('profile.memberSince')}: {memberSince.toLocaleDateString(locale)}
            </p>
          )}
          <AgentStatusSection variant="profile" />
          <button type="button" onClick={() => openLink(OMBRIX_PATHS.profile)} className="self-start text-sm text-tarvo-accent hover:underline">
            {t('profile.editProfile')}
          </button>
        </Card>

        <Card title={t('profile.credits')} testId="profile-credits">
          <p className="font-mono text-3xl font-semibold" data-testid="profile-balance">
            {formatCostPrecise(creditBalance)}
          </p>
          <div className="h-2 w-full overflow-hidden rounded-full bg-tarvo-light-border dark:bg-tarvo-dark-border">
            <div
              data-testid="credit-bar"
              data-tone={bar.tone}
              className={`h-full rounded-full ${BAR_COLOURS[bar.tone]}`}
              style={{ width: `${bar.widthPct}%` }}
            />
          </div>
          <BarScaleNote amount={formatCostPrecise(bar.fullAtUsd)} />
          <div className="flex flex-wrap gap-2">
            <button type="button" onClick={() => setShowBuyCreditsModal(true, 'userInitiated')} className={primaryButton}>
              {t('profile.buyCredits')}
            </button>
            <button type="button" onClick={() => void navigate('/credit-balance')} className={secondaryButton}>
              {t('profile.viewUsage')}
            </button>
          </div>
        </Card>

        <Card title={t('profile.agent')} testId="profile-agent">
          <p className="text-sm">
            {shown.agentCode === '' ? (
              t('profile.noAgent')
            ) : (
              <>
                {t('profile.agentCode')}: <span className="font-mono">{shown.agentCode}</span>
              </>
            )}
          </p>
        </Card>

        <Card title={t('profile.syncSection')} testId="profile-sync">
          <p className="text-sm">
            {t('profile.lastSynced')}: {lastSynced === null ? '—' : lastSynced.toLocaleString(locale)}
          </p>
          <div className="flex flex-col gap-1 text-sm">
            <span id="profile-sync-frequency" className="font-medium">
              {t('settings.syncFrequency')}
            </span>
            <ChoiceSelect
              labelledBy="profile-sync-frequency"
              value={syncFrequency}
              choices={SYNC_CHOICES.map(([value, key]) => [value, t(key)] as const)}
              onChange={setSyncFrequency}
            />
          </div>
          <div className="flex flex-wrap gap-2">
            <button type="button" onClick={() => openLink(OMBRIX_PATHS.billing)} className={secondaryButton}>
              {t('profile.openDashboard')}
            </button>
            <button type="button" onClick={openLogoutConfirm} className={secondaryButton}>
              {t('profile.logout')}
            </button>
          </div>
        </Card>

        <Card title={t('profile.gdprTitle')} testId="profile-gdpr">
          <p className={`text-sm ${muted}`}>{t('profile.gdprDesc')}</p>
          <div className="flex flex-wrap gap-2">
            <button type="button" onClick={() => openLink(GDPR_EXPORTS.usage)} className={secondaryButton}>
              {t('profile.gdprExportUsage')}
            </button>
            <button type="button" onClick={() => openLink(GDPR_EXPORTS.account)} className={secondaryButton}>
              {t('profile.gdprExportAccount')}
            </button>
          </div>
        </Card>

        {admin && (
          <div className={`${card} p-5`}>
            <ProfileDebugPanel />
          </div>
        )}
    </PageFrame>
  );
}
