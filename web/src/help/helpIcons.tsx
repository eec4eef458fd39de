// The icons the page manual and the help articles name, by name; any other name shows the
// information icon.
import {
  BarChartIcon,
  BookOpenIcon,
  BrainIcon,
  ChatIcon,
  ChipIcon,
  ClockIcon,
  DashboardIcon,
  EnergyIcon,
  FileChartIcon,
  FileTextIcon,
  FlaskIcon,
  GaugeIcon,
  HelpIcon,
  InfoIcon,
  KeyboardIcon,
  KeyIcon,
  LayoutIcon,
  LeafIcon,
  ListIcon,
  ListTreeIcon,
  LoginIcon,
  LogoutIcon,
  PaletteIcon,
  PinIcon,
  PlugIcon,
  PlugZapIcon,
  SettingsIcon,
  ShieldCheckIcon,
  ShieldIcon,
  SlidersIcon,
  SparkIcon,
  TargetIcon,
  UserIcon,
  WalletIcon,
  WarningIcon,
  WifiOffIcon,
  type IconComponent,
  type IconProps,
} from '../ui/icons';

const MANUAL_ICONS: Readonly<Record<string, IconComponent>> = {
  'log-in': LoginIcon,
  sparkles: SparkIcon,
  'message-square': ChatIcon,
  'layout-dashboard': DashboardIcon,
  wallet: WalletIcon,
  user: UserIcon,
  'book-open': BookOpenIcon,
  'bar-chart-3': BarChartIcon,
  'flask-conical': FlaskIcon,
  settings: SettingsIcon,
  plug: PlugIcon,
  'plug-zap': PlugZapIcon,
  key: KeyIcon,
  leaf: LeafIcon,
  'file-bar-chart': FileChartIcon,
  'file-text': FileTextIcon,
  cpu: ChipIcon,
  gauge: GaugeIcon,
  'shield-check': ShieldCheckIcon,
  'list-tree': ListTreeIcon,
  list: ListIcon,
  shield: ShieldIcon,
  brain: BrainIcon,
  'help-circle': HelpIcon,
  zap: EnergyIcon,
};

const ARTICLE_ICONS: Readonly<Record<string, IconComponent>> = {
  info: InfoIcon,
  'message-square': ChatIcon,
  zap: EnergyIcon,
  'sliders-horizontal': SlidersIcon,
  'book-open': BookOpenIcon,
  'flask-conical': FlaskIcon,
  'bar-chart-3': BarChartIcon,
  settings: SettingsIcon,
  user: UserIcon,
  'wifi-off': WifiOffIcon,
  clock: ClockIcon,
  'alert-triangle': WarningIcon,
  keyboard: KeyboardIcon,
  key: KeyIcon,
  target: TargetIcon,
  pin: PinIcon,
  'log-out': LogoutIcon,
  layout: LayoutIcon,
  brain: BrainIcon,
  palette: PaletteIcon,
};

function lookUp(table: Readonly<Record<string, IconComponent>>, name: string): IconComponent {
  return Object.hasOwn(table, name) ? (table[name] ?? InfoIcon) : InfoIcon;
}

export function ManualIcon({ name, ...props }: IconProps & { name: string }) {
  const Icon = lookUp(MANUAL_ICONS, name);
  return <Icon {...props} />;
}

export function ArticleIcon({ name, ...props }: IconProps & { name: string }) {
  const Icon = lookUp(ARTICLE_ICONS, name);
  return <Icon {...props} />;
}
