// "Sign in as …?": a handoff link's tokens are kept only once the user has said yes to the account
// the link names. The account's name is the portal's text: isolated from the question, with its
// invisible and direction-changing characters written out, so that what the user confirms is the
// address as it is.
import { useCallback } from 'react';
import { useT } from '../i18n/useT';
import type { HandoffAccount } from '../lib/auth/signIn';
import { ConfirmDialog } from '../ui/ConfirmDialog';
import { NamedText, visibleFileName } from '../ui/names';

export function HandoffConfirmDialog({
  account,
  onAnswer,
}: {
  account: HandoffAccount;
  onAnswer: (accepted: boolean) => void;
}) {
  const { t } = useT();
  const shown = account.email || account.name || account.sub;
  const decline = useCallback(() => onAnswer(false), [onAnswer]);

  return (
    <ConfirmDialog
      role="alertdialog"
      idPrefix="handoff-confirm"
      className="text-left"
      titleClassName="break-words"
      title={<NamedText text={t('onboarding.handoffConfirmTitle')} names={{ email: visibleFileName(shown) }} />}
      body={t('onboarding.handoffConfirmBody')}
      cancelLabel={t('common.cancel')}
      confirmLabel={t('common.confirm')}
      tone="accent"
      onCancel={decline}
      onConfirm={() => onAnswer(true)}
    />
  );
}
