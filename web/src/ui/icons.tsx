// The interface's icons, all from Lucide: the one place that imports `lucide-react`. Each is drawn
// in the current text colour at 16 px unless told otherwise, hidden from assistive technology
// (the control around it carries the name).
import {
  ArrowLeft,
  BadgeCheck,
  Book,
  BookOpen,
  Bookmark,
  ChartColumn,
  Brain,
  ChartNoAxesColumn,
  Check,
  ChevronDown,
  ChevronRight,
  CircleCheck,
  CircleDollarSign,
  CircleHelp,
  CircleX,
  Clock,
  CloudDownload,
  Coins,
  Copy,
  Cpu,
  CreditCard,
  Download,
  Droplet,
  ExternalLink,
  FileSpreadsheet,
  Eye,
  EyeOff,
  FileChartColumn,
  FileText,
  FlaskConical,
  SlidersHorizontal,
  Target,
  Gauge,
  Gift,
  Globe,
  Hourglass,
  Info,
  KeyRound,
  Keyboard,
  LayoutDashboard,
  Layers,
  Leaf,
  Link,
  List,
  ListOrdered,
  ListTree,
  LoaderCircle,
  LogIn,
  LogOut,
  MessageSquare,
  Minus,
  Moon,
  Palette,
  PanelLeft,
  PanelsTopLeft,
  Paperclip,
  Pencil,
  Pin,
  Plug,
  PlugZap,
  Plus,
  RefreshCw,
  Scale,
  Search,
  Send,
  Settings,
  Shield,
  ShieldCheck,
  Sparkles,
  Star,
  Square,
  SquareArrowOutUpRight,
  Sun,
  Trash2,
  TriangleAlert,
  Upload,
  User,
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
export const ChartColumnIcon = icon(ChartColumn);
export const BookIcon = icon(Book);
export const BookmarkIcon = icon(Bookmark);
export const BookOpenIcon = icon(BookOpen);
export const BrainIcon = icon(Brain);
export const CardIcon = icon(CreditCard);
export const ChatIcon = icon(MessageSquare);
export const CheckCircleIcon = icon(CircleCheck);
export const CheckIcon = icon(Check);
export const ChevronDownIcon = icon(ChevronDown);
export const ChevronRightIcon = icon(ChevronRight);
export const ChipIcon = icon(Cpu);
export const CircleXIcon = icon(CircleX);
export const ClockIcon = icon(Clock);
export const CloseIcon = icon(X);
export const CloudSyncIcon = icon(CloudDownload);
export const CoinIcon = icon(CircleDollarSign);
export const CoinsIcon = icon(Coins);
export const CopyIcon = icon(Copy);
export const DashboardIcon = icon(LayoutDashboard);
export const DownloadIcon = icon(Download);
export const DropIcon = icon(Upload);
export const EnergyIcon = icon(Zap);
export const ExternalIcon = icon(ExternalLink);
export const EyeIcon = icon(Eye);
export const EyeOffIcon = icon(EyeOff);
export const FileChartIcon = icon(FileChartColumn);
export const FileSpreadsheetIcon = icon(FileSpreadsheet);
export const FileTextIcon = icon(FileText);
export const FlaskIcon = icon(FlaskConical);
export const SlidersIcon = icon(SlidersHorizontal);
export const TargetIcon = icon(Target);
export const GaugeIcon = icon(Gauge);
export const GiftIcon = icon(Gift);
export const GlobeIcon = icon(Globe);
export const HelpIcon = icon(CircleHelp);
export const HourglassIcon = icon(Hourglass);
export const InfoIcon = icon(Info);
export const KeyboardIcon = icon(Keyboard);
export const KeyIcon = icon(KeyRound);
export const LayersIcon = icon(Layers);
export const LayoutIcon = icon(PanelsTopLeft);
export const LeafIcon = icon(Leaf);
export const LinkIcon = icon(Link);
export const ListIcon = icon(List);
export const ListOrderedIcon = icon(ListOrdered);
export const ListTreeIcon = icon(ListTree);
export const LoginIcon = icon(LogIn);
export const LogoutIcon = icon(LogOut);
export const MoonIcon = icon(Moon);
export const OpenInMainIcon = icon(SquareArrowOutUpRight);
export const PaletteIcon = icon(Palette);
export const PanelLeftIcon = icon(PanelLeft);
export const PaperclipIcon = icon(Paperclip);
export const PencilIcon = icon(Pencil);
export const PinIcon = icon(Pin);
export const PlugIcon = icon(Plug);
export const PlugZapIcon = icon(PlugZap);
export const PlusIcon = icon(Plus);
export const RefreshIcon = icon(RefreshCw);
export const ScaleIcon = icon(Scale);
export const SearchIcon = icon(Search);
export const SendIcon = icon(Send);
export const SettingsIcon = icon(Settings);
export const ShieldCheckIcon = icon(ShieldCheck);
export const ShieldIcon = icon(Shield);
export const SparkIcon = icon(Sparkles);
export const StarIcon = icon(Star);
export const SpinnerIcon = icon(LoaderCircle);
export const SunIcon = icon(Sun);
export const TrashIcon = icon(Trash2);
export const UploadIcon = icon(Upload);
export const UserIcon = icon(User);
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
