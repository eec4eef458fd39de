// The interface's icons, all from Lucide: the one place that imports `lucide-react`. Each is drawn
// in the current text colour at 16 px unless told otherwise, hidden from assistive technology
// (the control around it carries the name).
import {
  ArrowLeft,
  BadgeCheck,
  Book,
  BookOpen,
  Bookmark,
  ChartNoAxesColumn,
  Check,
  ChevronDown,
  CircleCheck,
  CircleDollarSign,
  CircleHelp,
  CloudDownload,
  Coins,
  Cpu,
  CreditCard,
  Droplet,
  ExternalLink,
  Eye,
  FileChartColumn,
  FileText,
  FlaskConical,
  Gift,
  Globe,
  KeyRound,
  LayoutDashboard,
  Leaf,
  Link,
  List,
  LoaderCircle,
  LogOut,
  MessageSquare,
  Minus,
  Moon,
  PanelLeft,
  Palette,
  Pin,
  Plug,
  RefreshCw,
  Scale,
  Search,
  Send,
  Sparkles,
  Square,
  SquareArrowOutUpRight,
  Sun,
  Trash2,
  TriangleAlert,
  Upload,
  Wallet,
  WifiOff,
  X,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import type { ReactNode } from 'react';

export interface IconProps {
  size?: number;
  className?: string;
}

export type IconComponent = (props: IconProps) => ReactNode;

const icon =
  (Glyph: LucideIcon): IconComponent =>
  ({ size = 16, className }) => (
    <Glyph size={size} strokeWidth={1.8} aria-hidden="true" focusable="false" className={className} />
  );

export const ArrowLeftIcon = icon(ArrowLeft);
export const BadgeIcon = icon(BadgeCheck);
export const BarChartIcon = icon(ChartNoAxesColumn);
export const BookIcon = icon(Book);
export const BookOpenIcon = icon(BookOpen);
export const BookmarkIcon = icon(Bookmark);
export const CardIcon = icon(CreditCard);
export const ChatIcon = icon(MessageSquare);
export const CheckCircleIcon = icon(CircleCheck);
export const CheckIcon = icon(Check);
export const ChevronDownIcon = icon(ChevronDown);
export const ChipIcon = icon(Cpu);
export const CloseIcon = icon(X);
export const CloudSyncIcon = icon(CloudDownload);
export const CoinIcon = icon(CircleDollarSign);
export const CoinsIcon = icon(Coins);
export const DashboardIcon = icon(LayoutDashboard);
export const DropIcon = icon(Upload);
export const EnergyIcon = icon(Zap);
export const ExternalIcon = icon(ExternalLink);
export const EyeIcon = icon(Eye);
export const FileChartIcon = icon(FileChartColumn);
export const FileTextIcon = icon(FileText);
export const FlaskIcon = icon(FlaskConical);
export const GiftIcon = icon(Gift);
export const GlobeIcon = icon(Globe);
export const HelpIcon = icon(CircleHelp);
export const KeyIcon = icon(KeyRound);
export const LeafIcon = icon(Leaf);
export const LinkIcon = icon(Link);
export const ListIcon = icon(List);
export const LogoutIcon = icon(LogOut);
export const MaximizeIcon = icon(Square);
export const MinimizeIcon = icon(Minus);
export const MoonIcon = icon(Moon);
export const OpenInMainIcon = icon(SquareArrowOutUpRight);
export const PaletteIcon = icon(Palette);
export const PanelLeftIcon = icon(PanelLeft);
export const PinIcon = icon(Pin);
export const PlugIcon = icon(Plug);
export const RefreshIcon = icon(RefreshCw);
export const ScaleIcon = icon(Scale);
export const SearchIcon = icon(Search);
export const SendIcon = icon(Send);
export const SparkIcon = icon(Sparkles);
export const SpinnerIcon = icon(LoaderCircle);
export const SunIcon = icon(Sun);
export const TrashIcon = icon(Trash2);
export const UploadIcon = icon(Upload);
export const WalletIcon = icon(Wallet);
export const WarningIcon = icon(TriangleAlert);
export const WaterIcon = icon(Droplet);
export const WifiOffIcon = icon(WifiOff);

// The window buttons: thin strokes at 10 px so they sit crisp at small sizes.
const WINDOW_GLYPHS = { minimize: Minus, maximize: Square, close: X } as const;

export function WindowGlyph({ kind }: { kind: keyof typeof WINDOW_GLYPHS }) {
  const Glyph = WINDOW_GLYPHS[kind];
  return <Glyph size={10} strokeWidth={1.5} aria-hidden="true" focusable="false" />;
}

export function Spinner({ size = 14, className = '' }: IconProps) {
  return (
    <LoaderCircle
      size={size}
      strokeWidth={3}
      aria-hidden="true"
      focusable="false"
      className={`animate-spin ${className}`}
    />
  );
}
