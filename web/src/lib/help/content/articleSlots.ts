// The help articles' identities, the same in both languages: category, sort order and icon. The
// texts of each language are keyed by category and sort order.

export const ARTICLE_SLOTS = [
  { category: 'getting-started', sortOrder: 100, icon: 'info' },
  { category: 'getting-started', sortOrder: 110, icon: 'user' },
  { category: 'getting-started', sortOrder: 120, icon: 'layout' },
  { category: 'chat', sortOrder: 200, icon: 'message-square' },
  { category: 'chat', sortOrder: 210, icon: 'zap' },
  { category: 'chat', sortOrder: 220, icon: 'brain' },
  { category: 'models', sortOrder: 300, icon: 'sliders-horizontal' },
  { category: 'models', sortOrder: 310, icon: 'key' },
  { category: 'savings', sortOrder: 400, icon: 'sliders-horizontal' },
  { category: 'savings', sortOrder: 410, icon: 'zap' },
  { category: 'knowledge-base', sortOrder: 500, icon: 'book-open' },
  { category: 'knowledge-base', sortOrder: 510, icon: 'pin' },
  { category: 'lab', sortOrder: 600, icon: 'flask-conical' },
  { category: 'lab', sortOrder: 610, icon: 'target' },
  { category: 'analytics', sortOrder: 700, icon: 'bar-chart-3' },
  { category: 'settings', sortOrder: 800, icon: 'settings' },
  { category: 'settings', sortOrder: 810, icon: 'palette' },
  { category: 'profile', sortOrder: 900, icon: 'user' },
  { category: 'profile', sortOrder: 910, icon: 'log-out' },
  { category: 'quickchat', sortOrder: 1000, icon: 'zap' },
  { category: 'troubleshooting', sortOrder: 1100, icon: 'wifi-off' },
  { category: 'troubleshooting', sortOrder: 1110, icon: 'clock' },
  { category: 'troubleshooting', sortOrder: 1120, icon: 'alert-triangle' },
  { category: 'troubleshooting', sortOrder: 1130, icon: 'keyboard' },
] as const;

type Slot = (typeof ARTICLE_SLOTS)[number];

// "chat-200" and so on.
export type ArticleKey = Slot extends infer S
  ? S extends { category: infer C extends string; sortOrder: infer O extends number }
    ? `${C}-${O}`
    : never
  : never;

export interface ArticleText {
  title: string;
  // Line breaks, and lines beginning with "• " for bullets.
  body: string;
}

export type ArticleTexts = Readonly<Record<ArticleKey, ArticleText>>;

export interface FaqText {
  question: string;
  answer: string;
}

// Ten questions, sort orders 10 to 100 in steps of 10.
export type FaqTexts = readonly [
  FaqText, FaqText, FaqText, FaqText, FaqText, FaqText, FaqText, FaqText, FaqText, FaqText,
];
