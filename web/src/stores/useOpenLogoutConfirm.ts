// Opens the sign-out confirmation, which the main layout shows while `showLogoutConfirm` is set.
import { useCallback } from 'react';
import { useSettingsStore } from './settingsStore';

export function useOpenLogoutConfirm(): () => void {
  const setShowLogoutConfirm = useSettingsStore((s) => s.setShowLogoutConfirm);
  return useCallback(() => setShowLogoutConfirm(true), [setShowLogoutConfirm]);
}
