// The Norwegian texts a window loads before its first screen: the window's frame, onboarding and
// the get-started step, quick chat, the chat page and the signed-in layout around it. The other
// pages' texts are in nbPages.ts. Together the two hold the tree of nb/index.ts.
export {
  agentStatus,
  common,
  keyField,
  logoutConfirm,
  outbox,
  pageHelp,
  sessionWarning,
  support,
  titleBar,
} from '../nb/account';
export {
  apiSettings,
  billing,
  buyCredits,
  getStarted,
  lowBalance,
  onboarding,
  rateLimit,
  tarvoMode,
  welcome,
} from '../nb/billing';
export { chat, chatErrors, costComparison, footer, offline } from '../nb/chat';
export { greenAi } from '../nb/greenAi';
export { honestSplit } from '../nb/honestSplit';
export {
  help,
  knowledge,
  notifications,
  quickchat,
  scalingProof,
  updates,
  vrd,
} from '../nb/knowledgeHelp';
export { menu, nav, sidebar } from '../nb/navigation';
export { myApiKeys, providers, settings } from '../nb/settings';
