// The line under the title bar that announces a newer version: its download, the restart that
// installs it, and the ways to put it away. The main window only: the quick-chat window has no
// update check. The version and the release notes are the portal's texts: each is isolated from
// the banner's own words.
import { useT } from '../i18n/useT';
import { releaseNotesSummary } from '../lib/window/updateCheck';
import { getCurrentWindow } from '../shell/window';
import { openPortalLink } from '../stores/accountActions';
import { CloseIcon, RefreshIcon, SparkIcon, Spinner } from '../ui/icons';
import { Name, NamedText } from '../ui/names';
import { useUpdateCheck } from './useUpdateCheck';

function MainWindowUpdateBanner() {
  const { t } = useT();
  const update = useUpdateCheck();
  const latest = update.latest;
  if (!update.showBanner || latest === null) return null;
  const message =
    update.phase === 'downloading' ? (
      t('updates.downloading')
    ) : (
      <NamedText
        text={t(update.phase === 'ready' ? 'updates.readyMessage' : 'updates.bannerTitle')}
        names={{ version: latest.version }}
      />
    );
  const summary =
    update.phase !== 'ready' && latest.releaseNotes !== undefined
      ? releaseNotesSummary(latest.releaseNotes)
      : '';
  const button =
    'rounded px-2 py-0.5 text-xs font-medium hover:bg-tarvo-accent/20 focus:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent';
  return (
    <div
      role="status"
      className="flex shrink-0 items-center gap-2 border-b border-tarvo-accent/30 bg-tarvo-accent/10 px-3 py-1.5 text-sm text-tarvo-accent"
    >
      <SparkIcon size={14} />
      <span className="min-w-0 truncate">
        {message}
        {summary !== '' && (
          <span className="ml-1 text-xs text-tarvo-light-muted dark:text-tarvo-dark-muted">
            — <Name text={summary} />
          </span>
        )}
      </span>
      <span className="ml-auto flex items-center gap-1">
        {update.phase === 'downloading' && <Spinner size={14} />}
        {update.phase === 'ready' && (
          <button type="button" className={`${button} flex items-center gap-1`} onClick={() => void update.applyNow()}>
            <RefreshIcon size={12} />
            {t('updates.installNow')}
          </button>
        )}
        {update.phase === 'error' && (
          <button type="button" className={button} onClick={() => void openPortalLink(latest.downloadUrl)}>
            {t('updates.downloadButton')}
          </button>
        )}
        <button type="button" className={button} title={t('updates.skipVersionTooltip')} onClick={update.skipVersion}>
          {t('updates.skipVersion')}
        </button>
        <button
          type="button"
          className={`${button} p-0.5`}
          aria-label={t('updates.dismissLabel')}
          title={t('updates.dismissTooltip')}
          onClick={update.dismiss}
        >
          <CloseIcon size={14} />
        </button>
      </span>
    </div>
  );
}

export function UpdateBanner() {
  return getCurrentWindow().label === 'main' ? <MainWindowUpdateBanner /> : null;
}
