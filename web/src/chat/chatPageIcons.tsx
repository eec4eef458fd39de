// The chat page's and quick chat's own line icons.
import { icon } from '../ui/icons';

export const WarningIcon = icon(
  <>
    <path d="M10.3 3.9 2.4 17.6A2 2 0 0 0 4.1 20.6h15.8a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0Z" />
    <path d="M12 9v4" />
    <path d="M12 17h.01" />
  </>,
);
export const EnergyIcon = icon(<path d="M13 2 4.5 13.5H12L11 22l8.5-11.5H12L13 2Z" />);
export const WaterIcon = icon(<path d="M12 2.7s-6 6.6-6 11.3a6 6 0 0 0 12 0c0-4.7-6-11.3-6-11.3Z" />);
export const ChipIcon = icon(
  <>
    <rect x="6" y="6" width="12" height="12" rx="2" />
    <path d="M10 10h4v4h-4zM9 2v4M15 2v4M9 18v4M15 18v4M2 9h4M2 15h4M18 9h4M18 15h4" />
  </>,
);
export const DropIcon = icon(
  <>
    <path d="M12 15V3m-5 5 5-5 5 5" />
    <path d="M4 15v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4" />
  </>,
);
export const OpenInMainIcon = icon(
  <>
    <path d="M14 4h6v6" />
    <path d="M20 4 11 13" />
    <path d="M18 14v4a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4" />
  </>,
);
export const SendIcon = icon(
  <>
    <path d="M4.5 12 3 4l18 8-18 8 1.5-8Z" />
    <path d="M4.5 12H12" />
  </>,
);
export const SpinnerIcon = icon(<path d="M21 12a9 9 0 1 1-6.2-8.56" />);
export const SparkIcon = icon(
  <path d="M12 3v3m0 12v3M3 12h3m12 0h3M5.6 5.6l2.1 2.1m8.6 8.6 2.1 2.1M5.6 18.4l2.1-2.1m8.6-8.6 2.1-2.1" />,
);
