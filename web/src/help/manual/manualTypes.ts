// The shape of a page-manual entry.

export type ManualGroup =
  | 'getting-started'
  | 'main-app'
  | 'economy'
  | 'knowledge'
  | 'settings'
  | 'reports'
  | 'logs'
  | 'support';

export interface ManualSection {
  heading: string;
  // Lines beginning with "• " are bullet points.
  body: string;
}

export interface ManualShortcut {
  keys: string;
  description: string;
}

export interface ManualContent {
  title: string;
  intro: string;
  sections: readonly ManualSection[];
  tips?: readonly string[];
  shortcuts?: readonly ManualShortcut[];
  // Routes of related pages.
  related?: readonly string[];
}

export interface PageManualEntry {
  // A route pattern; a segment beginning with ":" matches any one segment.
  route: string;
  icon: string;
  manualGroup: ManualGroup;
  manualOrder: number;
  nb: ManualContent;
  en: ManualContent;
}
