// The interface's icons, all from Lucide: the one place that imports `lucide-react`. The names
// below are re-exports, not wrappers: each page's module then binds straight to the icons it
// draws, and the bundler ships an icon with the pages that use it instead of the whole set with
// the main module. Their common look (16 px, a 1.8 stroke, the current text colour) comes from
// `IconDefaults` at the root of the tree. Lucide hides an icon from assistive technology unless
// it is given a name (the control around it carries the name).
import { LoaderCircle, LucideProvider, Minus, Square, X } from 'lucide-react';
import type { ReactNode } from 'react';

export interface IconProps {
  size?: number;
  className?: string;
}

export type IconComponent = (props: IconProps) => ReactNode;

export {
  ArrowLeft as ArrowLeftIcon,
  BadgeCheck as BadgeIcon,
  ChartNoAxesColumn as BarChartIcon,
  ChartColumn as ChartColumnIcon,
  Book as BookIcon,
  Bookmark as BookmarkIcon,
  BookOpen as BookOpenIcon,
  Brain as BrainIcon,
  CreditCard as CardIcon,
  MessageSquare as ChatIcon,
  CircleCheck as CheckCircleIcon,
  Check as CheckIcon,
  ChevronDown as ChevronDownIcon,
  ChevronRight as ChevronRightIcon,
  Cpu as ChipIcon,
  CircleX as CircleXIcon,
  Clock as ClockIcon,
  X as CloseIcon,
  CloudDownload as CloudSyncIcon,
  CircleDollarSign as CoinIcon,
  Coins as CoinsIcon,
  Copy as CopyIcon,
  LayoutDashboard as DashboardIcon,
  Download as DownloadIcon,
  Upload as DropIcon,
  Zap as EnergyIcon,
  ExternalLink as ExternalIcon,
  Eye as EyeIcon,
  EyeOff as EyeOffIcon,
  FileChartColumn as FileChartIcon,
  FileSpreadsheet as FileSpreadsheetIcon,
  FileText as FileTextIcon,
  FlaskConical as FlaskIcon,
  SlidersHorizontal as SlidersIcon,
  Target as TargetIcon,
  Gauge as GaugeIcon,
  Gift as GiftIcon,
  Globe as GlobeIcon,
  CircleHelp as HelpIcon,
  Hourglass as HourglassIcon,
  Info as InfoIcon,
  Keyboard as KeyboardIcon,
  KeyRound as KeyIcon,
  Layers as LayersIcon,
  PanelsTopLeft as LayoutIcon,
  Leaf as LeafIcon,
  Link as LinkIcon,
  List as ListIcon,
  ListOrdered as ListOrderedIcon,
  ListTree as ListTreeIcon,
  LogIn as LoginIcon,
  LogOut as LogoutIcon,
  Moon as MoonIcon,
  SquareArrowOutUpRight as OpenInMainIcon,
  Palette as PaletteIcon,
  PanelLeft as PanelLeftIcon,
  Paperclip as PaperclipIcon,
  Pencil as PencilIcon,
  Pin as PinIcon,
  Plug as PlugIcon,
  PlugZap as PlugZapIcon,
  Plus as PlusIcon,
  RefreshCw as RefreshIcon,
  Scale as ScaleIcon,
  Search as SearchIcon,
  Send as SendIcon,
  Settings as SettingsIcon,
  ShieldCheck as ShieldCheckIcon,
  Shield as ShieldIcon,
  Sparkles as SparkIcon,
  Star as StarIcon,
  LoaderCircle as SpinnerIcon,
  Sun as SunIcon,
  Trash2 as TrashIcon,
  Upload as UploadIcon,
  User as UserIcon,
  Wallet as WalletIcon,
  TriangleAlert as WarningIcon,
  Droplet as WaterIcon,
  WifiOff as WifiOffIcon,
} from 'lucide-react';

const DEFAULT_SIZE = 16;
const DEFAULT_STROKE = 1.8;

/** The size and stroke every icon below it is drawn with unless told otherwise. */
export function IconDefaults({ children }: { children: ReactNode }) {
  return (
    <LucideProvider size={DEFAULT_SIZE} strokeWidth={DEFAULT_STROKE}>
      {children}
    </LucideProvider>
  );
}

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
