// The Norwegian Bokmål tree of the dictionary, typed from the English one: a missing or extra key
// does not compile.

import type { DictionaryTree } from '../textTree';
import {
  agentStatus,
  common,
  keyField,
  logoutConfirm,
  outbox,
  pageHelp,
  sessionWarning,
  support,
  titleBar,
} from './account';
import { creditBalancePage, profile } from './accountPages';
import {
  apiSettings,
  billing,
  buyCredits,
  getStarted,
  lowBalance,
  onboarding,
  rateLimit,
  tarvoMode,
  welcome,
} from './billing';
import { chat, chatErrors, costComparison, footer, offline } from './chat';
import { demoMessages } from './demoMessages';
import { greenAi } from './greenAi';
import { honestSplit } from './honestSplit';
import { analytics, dashboard, lab, savings, welcomeCta } from './insights';
import {
  help,
  knowledge,
  notifications,
  quickchat,
  scalingProof,
  updates,
  vrd,
} from './knowledgeHelp';
import { menu, nav, sidebar } from './navigation';
import { logs, reports } from './reportsLogs';
import { myApiKeys, providers, settings } from './settings';

export const nb: DictionaryTree = {
  menu,
  sidebar,
  nav,
  reports,
  logs,
  chat,
  costComparison,
  offline,
  footer,
  chatErrors,
  greenAi,
  welcomeCta,
  honestSplit,
  lab,
  analytics,
  dashboard,
  savings,
  settings,
  providers,
  myApiKeys,
  profile,
  creditBalancePage,
  logoutConfirm,
  keyField,
  sessionWarning,
  titleBar,
  common,
  pageHelp,
  agentStatus,
  outbox,
  support,
  knowledge,
  quickchat,
  help,
  scalingProof,
  vrd,
  updates,
  notifications,
  apiSettings,
  billing,
  buyCredits,
  rateLimit,
  tarvoMode,
  onboarding,
  getStarted,
  lowBalance,
  welcome,
  demoMessages,
};
