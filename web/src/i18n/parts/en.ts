// The English texts a window loads before its first screen: the window's frame, onboarding and the
// get-started step, quick chat, the chat page and the signed-in layout around it. The other pages'
// texts are in enPages.ts. Together the two hold the tree of en/index.ts.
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
} from '../en/account';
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
} from '../en/billing';
export { chat, chatErrors, costComparison, footer, offline } from '../en/chat';
export { greenAi } from '../en/greenAi';
export { honestSplit } from '../en/honestSplit';
export {
  help,
  knowledge,
  notifications,
  quickchat,
  scalingProof,
  updates,
  vrd,
} from '../en/knowledgeHelp';
export { menu, nav, sidebar } from '../en/navigation';
export { myApiKeys, providers, settings } from '../en/settings';
