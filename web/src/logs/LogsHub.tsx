// The logs hub: a card for each of the three local histories.
import { useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { muted, pageTitle } from '../ui/controlClasses';
import { HubCards } from '../ui/HubCards';
import { BrainIcon, ListOrderedIcon, ShieldCheckIcon, type IconComponent } from '../ui/icons';

const CARDS: readonly { key: string; icon: IconComponent; route: string }[] = [
  { key: 'requests', icon: ListOrderedIcon, route: '/logs/requests' },
  { key: 'audit', icon: ShieldCheckIcon, route: '/logs/audit' },
  { key: 'recall', icon: BrainIcon, route: '/logs/recall' },
];

export function LogsHub() {
  const { t } = useT();
  const navigate = useNavigate();
  return (
    <div className="h-full overflow-y-auto" data-testid="logs-hub">
      <div className="mx-auto flex max-w-4xl flex-col gap-4 p-6">
        <header>
          <h1 className={pageTitle}>{t('logs.hubTitle')}</h1>
          <p className={`mt-1 text-sm ${muted}`}>{t('logs.hubSubtitle')}</p>
        </header>
        <HubCards
          cards={CARDS.map(({ key, icon, route }) => ({
            id: key,
            icon,
            title: t(`logs.${key}.title`),
            description: t(`logs.${key}.description`),
            onOpen: () => void navigate(route),
          }))}
        />
      </div>
    </div>
  );
}
