// The logs hub: a card for each of the three local histories.
import { useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { HubCards } from '../ui/HubCards';
import { BrainIcon, ListOrderedIcon, ShieldCheckIcon, type IconComponent } from '../ui/icons';
import { PageFrame } from '../ui/PageFrame';

const CARDS: readonly { key: string; icon: IconComponent; route: string }[] = [
  { key: 'requests', icon: ListOrderedIcon, route: '/logs/requests' },
  { key: 'audit', icon: ShieldCheckIcon, route: '/logs/audit' },
  { key: 'recall', icon: BrainIcon, route: '/logs/recall' },
];

export function LogsHub() {
  const { t } = useT();
  const navigate = useNavigate();
  return (
    <PageFrame testId="logs-hub" title={t('logs.hubTitle')} subtitle={t('logs.hubSubtitle')}>
      <HubCards
          cards={CARDS.map(({ key, icon, route }) => ({
            id: key,
            icon,
            title: t(`logs.${key}.title`),
            description: t(`logs.${key}.description`),
            onOpen: () => void navigate(route),
          }))}
      />
    </PageFrame>
  );
}
