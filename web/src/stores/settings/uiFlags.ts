// The actions on the window's dialogs and the sidebar's folding.
import type { SetSettings, SidebarGroup, UiFlagActions } from './types';

const SIDEBAR_GROUPS: readonly SidebarGroup[] = ['tools', 'economy', 'reportsLogs'];

export function uiFlagActions(set: SetSettings): UiFlagActions {
  return {
    setShowBuyCreditsModal: (show, reason) =>
      set({
        showBuyCreditsModal: show,
        buyCreditsReason: show ? (reason ?? 'userInitiated') : null,
      }),
    setShowLogoutConfirm: (showLogoutConfirm) => set({ showLogoutConfirm }),
    toggleSidebar: () => set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed })),
    setSidebarCollapsed: (sidebarCollapsed) => set({ sidebarCollapsed }),
    toggleSidebarGroup: (group) =>
      set((s) => ({
        sidebarGroupCollapsed: {
          ...s.sidebarGroupCollapsed,
          [group]: !(s.sidebarGroupCollapsed[group] ?? false),
        },
      })),
    setAllSidebarGroupsCollapsed: (collapsed) =>
      set({
        sidebarGroupCollapsed: Object.fromEntries(SIDEBAR_GROUPS.map((g) => [g, collapsed])),
      }),
  };
}
