// The reports hub: a card for each report and for the compliance export.
import { useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import {
  ChartColumnIcon,
  EnergyIcon,
  FileSpreadsheetIcon,
  LayersIcon,
  LeafIcon,
  type IconComponent,
} from '../ui/icons';
import { HubCards } from '../ui/HubCards';
import { ReportPage } from './reportParts';

const CARDS: readonly { key: string; icon: IconComponent; route: string }[] = [
  { key: 'klima', icon: LeafIcon, route: '/reports/klima' },
  { key: 'total', icon: ChartColumnIcon, route: '/reports/total' },
  { key: 'models', icon: LayersIcon, route: '/reports/models' },
  { key: 'quarn', icon: EnergyIcon, route: '/reports/quarn' },
  { key: 'compliance', icon: FileSpreadsheetIcon, route: '/reports/compliance' },
];

export function ReportsHub() {
  const { t } = useT();
  const navigate = useNavigate();
  return (
    <ReportPage title={t('reports.hubTitle')} description={t('reports.hubSubtitle')}>
      <HubCards
        cards={CARDS.map(({ key, icon, route }) => ({
          id: key,
          icon,
          title: t(`reports.${key}.title`),
          description: t(`reports.${key}.description`),
          onOpen: () => void navigate(route),
        }))}
      />
    </ReportPage>
  );
}
