// The navigation sidebar: 192 px wide, 56 px collapsed to icons. Its three groups fold away one by
// one while it is expanded; collapsed, every entry shows as an icon whatever its group's state.
import type { ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { useBillingSettings } from '../lib/billing/billingSettings';
import { useSettingsStore, type SidebarGroup as GroupName } from '../stores/settingsStore';
import {
  BadgeIcon,
  BarChartIcon,
  BookIcon,
  CardIcon,
  ChatIcon,
  ChevronDownIcon,
  DashboardIcon,
  FileChartIcon,
  FlaskIcon,
  type IconProps,
  KeyIcon,
  LeafIcon,
  ListIcon,
  LogoutIcon,
  PaletteIcon,
  PanelLeftIcon,
  PlugIcon,
  WalletIcon,
} from '../ui/icons';
import { isEntryActive, useAgentEntry, type ActiveRule } from './navigation';
import { OutboxBadge } from './OutboxBadge';
import { useOpenLogoutConfirm } from '../stores/useOpenLogoutConfirm';

const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';

export interface SidebarItemProps {
  icon: ReactNode;
  label: string;
  active: boolean;
  action: () => void;
  danger?: boolean;
  collapsed: boolean;
}

export function SidebarItem({ icon, label, active, action, danger = false, collapsed }: SidebarItemProps) {
  const tone = danger
    ? 'text-tarvo-danger hover:bg-tarvo-danger/10'
    : active
      ? 'bg-tarvo-accent/10 text-tarvo-light-text dark:text-tarvo-accent'
      : 'text-tarvo-light-muted hover:bg-tarvo-light-border/50 hover:text-tarvo-light-text dark:text-tarvo-dark-muted dark:hover:bg-tarvo-dark-border/70 dark:hover:text-tarvo-dark-text';
  return (
    <button
      type="button"
      onClick={action}
      title={collapsed ? label : undefined}
      aria-label={collapsed ? label : undefined}
      aria-current={active ? 'page' : undefined}
      className={`relative flex min-h-8 w-full shrink-0 items-center gap-2.5 rounded-md py-1.5 text-left text-[13px] font-medium leading-tight transition-colors ${
        collapsed ? 'justify-center px-0' : 'px-2.5'
      } ${tone} ${focusRing}`}
    >
      {active && (
        <span aria-hidden="true" className="absolute inset-y-1.5 left-0 w-[3px] rounded-full bg-tarvo-accent" />
      )}
      <span className="flex h-4 w-4 shrink-0 items-center justify-center">{icon}</span>
      {/* A label longer than the sidebar is wide wraps onto a second line: it is never cut. */}
      {!collapsed && <span className="min-w-0 break-words">{label}</span>}
    </button>
  );
}

export interface SidebarGroupProps {
  label: string;
  collapsedSidebar: boolean;
  collapsedGroup: boolean;
  onToggle: () => void;
  children: ReactNode;
}

export function SidebarGroup({ label, collapsedSidebar, collapsedGroup, onToggle, children }: SidebarGroupProps) {
  if (collapsedSidebar) {
    return (
      <div role="group" aria-label={label} className="flex flex-col gap-0.5">
        <div aria-hidden="true" className="mx-2 my-1.5 h-px bg-tarvo-light-border dark:bg-tarvo-dark-border" />
        {children}
      </div>
    );
  }
  return (
    <div role="group" aria-label={label} className="flex flex-col gap-0.5">
      <button
        type="button"
        onClick={onToggle}
        aria-expanded={!collapsedGroup}
        className={`mt-2 flex min-h-6 items-center justify-between gap-2 rounded px-2.5 text-left text-[11px] font-semibold uppercase tracking-wider text-tarvo-light-muted transition-colors hover:text-tarvo-light-text dark:text-tarvo-dark-muted/80 dark:hover:text-tarvo-dark-text ${focusRing}`}
      >
        <span className="min-w-0 break-words">{label}</span>
        <ChevronDownIcon
          size={13}
          className={`shrink-0 transition-transform duration-200 ${collapsedGroup ? '-rotate-90' : ''}`}
        />
      </button>
      {!collapsedGroup && children}
    </div>
  );
}

interface Entry {
  id: string;
  Icon: (props: IconProps) => ReactNode;
  label: string;
  rule: ActiveRule;
  open: () => void;
}

const GROUPS: readonly GroupName[] = ['tools', 'economy', 'reportsLogs'];

export function Sidebar() {
  const { t } = useT();
  const navigate = useNavigate();
  const { pathname, search } = useLocation();
  const { customerType } = useBillingSettings();
  const agent = useAgentEntry();
  const openLogoutConfirm = useOpenLogoutConfirm();
  const { collapsed, groups, toggleSidebar, toggleSidebarGroup, setAllSidebarGroupsCollapsed } = useSettingsStore(
    useShallow((s) => ({
      collapsed: s.sidebarCollapsed,
      groups: s.sidebarGroupCollapsed,
      toggleSidebar: s.toggleSidebar,
      toggleSidebarGroup: s.toggleSidebarGroup,
      setAllSidebarGroupsCollapsed: s.setAllSidebarGroupsCollapsed,
    })),
  );

  const page = (id: string, Icon: Entry['Icon'], labelKey: string, path: string, rule?: ActiveRule): Entry => ({
    id,
    Icon,
    label: t(labelKey),
    rule: rule ?? { match: 'exact', path },
    open: () => void navigate(path),
  });
  const tab = (id: string, Icon: Entry['Icon'], labelKey: string, name: string): Entry =>
    page(id, Icon, labelKey, `/settings?tab=${name}`, { match: 'tab', tab: name });

  const dashboard = page('dashboard', DashboardIcon, 'nav.dashboard', '/dashboard');
  const grouped: Record<GroupName, { label: string; entries: Entry[] }> = {
    tools: {
      label: t('nav.groupTools'),
      entries: [
        page('chat', ChatIcon, 'nav.chat', '/chat'),
        page('lab', FlaskIcon, 'nav.lab', '/lab'),
        page('knowledge', BookIcon, 'knowledge.title', '/knowledge'),
      ],
    },
    economy: {
      label: t('nav.groupEconomy'),
      entries: [
        page('analytics', BarChartIcon, 'nav.analytics', '/analytics'),
        page('creditBalance', WalletIcon, 'nav.creditBalance', '/credit-balance'),
        tab('billing', CardIcon, 'menu.settingsBilling', 'billing'),
        ...(customerType === 'api' ? [page('myApiKeys', KeyIcon, 'myApiKeys.title', '/my-api-keys')] : []),
        page('providers', PlugIcon, 'menu.settingsProviders', '/settings/providers', {
          match: 'prefix',
          prefix: '/settings/providers',
        }),
        page('greenAi', LeafIcon, 'greenAi.title', '/green-ai'),
        { id: 'agent', Icon: BadgeIcon, label: agent.label, rule: agent.rule, open: agent.open },
      ],
    },
    reportsLogs: {
      label: t('nav.groupReportsLogs'),
      entries: [
        page('reports', FileChartIcon, 'nav.reports', '/reports', { match: 'prefix', prefix: '/reports' }),
        page('logs', ListIcon, 'nav.logs', '/logs', { match: 'prefix', prefix: '/logs' }),
        tab('appearance', PaletteIcon, 'menu.settingsAppearance', 'appearance'),
      ],
    },
  };
  const allGroupsCollapsed = GROUPS.every((group) => groups[group] === true);

  const item = (entry: Entry) => (
    <SidebarItem
      key={entry.id}
      icon={<entry.Icon size={16} />}
      label={entry.label}
      active={isEntryActive(entry.rule, pathname, search)}
      action={entry.open}
      collapsed={collapsed}
    />
  );

  return (
    <nav
      aria-label={t('titleBar.mainNav')}
      data-testid="app-sidebar"
      className={`flex shrink-0 flex-col border-r border-tarvo-light-border bg-tarvo-light-surface transition-[width] duration-200 ease-out dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface ${
        collapsed ? 'w-14' : 'w-48'
      }`}
    >
      <div className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto overflow-x-hidden p-2">
        <button
          type="button"
          onClick={toggleSidebar}
          aria-label={collapsed ? t('sidebar.expand') : t('sidebar.collapse')}
          title={collapsed ? t('sidebar.expand') : t('sidebar.collapse')}
          aria-expanded={!collapsed}
          className={`mb-1 flex h-8 shrink-0 items-center rounded-md text-tarvo-light-muted transition-colors hover:bg-tarvo-light-border/50 hover:text-tarvo-light-text dark:text-tarvo-dark-muted dark:hover:bg-tarvo-dark-border/70 dark:hover:text-tarvo-dark-text ${
            collapsed ? 'justify-center' : 'justify-end px-2'
          } ${focusRing}`}
        >
          <PanelLeftIcon size={16} />
        </button>
        {item(dashboard)}
        {!collapsed && (
          <button
            type="button"
            onClick={() => setAllSidebarGroupsCollapsed(!allGroupsCollapsed)}
            className={`mt-1 self-end rounded px-1.5 py-0.5 text-[11px] text-tarvo-light-muted transition-colors hover:text-tarvo-accent2 dark:text-tarvo-dark-muted dark:hover:text-tarvo-accent ${focusRing}`}
          >
            {allGroupsCollapsed ? t('sidebar.expandAll') : t('sidebar.collapseAll')}
          </button>
        )}
        {GROUPS.map((group) => (
          <SidebarGroup
            key={group}
            label={grouped[group].label}
            collapsedSidebar={collapsed}
            collapsedGroup={groups[group] === true}
            onToggle={() => toggleSidebarGroup(group)}
          >
            {grouped[group].entries.map(item)}
          </SidebarGroup>
        ))}
      </div>
      <div className="flex shrink-0 flex-col gap-1 border-t border-tarvo-light-border p-2 dark:border-tarvo-dark-border">
        <OutboxBadge collapsed={collapsed} />
        <SidebarItem
          icon={<LogoutIcon size={16} />}
          label={t('nav.logout')}
          active={false}
          action={openLogoutConfirm}
          danger
          collapsed={collapsed}
        />
        {!collapsed && (
          <p className="px-1 pt-1 text-[10px] leading-snug text-tarvo-light-muted dark:text-tarvo-dark-muted">
            {t('common.copyright')}
          </p>
        )}
      </div>
    </nav>
  );
}
