// The sign-out confirmation, shown by the main layout while `showLogoutConfirm` is set. Cancel,
// the close button, a click on the backdrop and Escape close it; confirm signs out.
import { useCallback, useState } from 'react';
import { useT } from '../i18n/useT';
import { useSettingsStore } from '../stores/settingsStore';
import { ConfirmDialog } from '../ui/ConfirmDialog';
import { usePerformLogout } from './performLogout';

function ConfirmModal() {
  const { t } = useT();
  const setShowLogoutConfirm = useSettingsStore((s) => s.setShowLogoutConfirm);
  const performLogout = usePerformLogout();
  const [busy, setBusy] = useState(false);
  const close = useCallback(() => setShowLogoutConfirm(false), [setShowLogoutConfirm]);

  const confirm = () => {
    if (busy) return;
    setBusy(true);
    void performLogout();
  };

  return (
    <ConfirmDialog
      role="dialog"
      idPrefix="logout-confirm"
      backdropTestId="logout-confirm-backdrop"
      className="text-tarvo-light-text dark:text-tarvo-dark-text"
      closeLabel={t('common.close')}
      title={t('logoutConfirm.title')}
      body={t('logoutConfirm.body')}
      cancelLabel={t('logoutConfirm.cancel')}
      confirmLabel={t('logoutConfirm.confirm')}
      tone="danger"
      confirmDisabled={busy}
      onCancel={close}
      onConfirm={confirm}
    />
  );
}

export function LogoutConfirmDialog() {
  const show = useSettingsStore((s) => s.showLogoutConfirm);
  return show ? <ConfirmModal /> : null;
}
