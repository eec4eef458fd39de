// The modules of the pages that are not first screens, loaded through routeModules (which marks
// each load, brings what the page brings and tries a failed load again).
import type { ComponentType } from 'react';

export const otherPageModules = {
  knowledge: () => import('../knowledge/KnowledgeView').then((m) => m.KnowledgeView),
  providers: () => import('../providers/ProvidersPage').then((m) => m.ProvidersPage),
  providerDetail: () => import('../providers/ProviderDetailPage').then((m) => m.ProviderDetailPage),
  myApiKeys: () => import('../providers/MyApiKeysPage').then((m) => m.MyApiKeysPage),
  dashboard: () => import('../dashboard/DashboardView').then((m) => m.DashboardView),
  analytics: () => import('../analytics/AnalyticsView').then((m) => m.AnalyticsView),
  greenAi: () => import('../greenai/GreenAiView').then((m) => m.GreenAiView),
  reports: () => import('../reports/ReportsHub').then((m) => m.ReportsHub),
  climateReport: () => import('../reports/ClimateReportView').then((m) => m.ClimateReportView),
  usageReport: () => import('../reports/TotalReportView').then((m) => m.TotalReportView),
  modelsReport: () => import('../reports/ModelsReportView').then((m) => m.ModelsReportView),
  quarnReport: () => import('../reports/QuarnReportView').then((m) => m.QuarnReportView),
  complianceReport: () => import('../reports/ComplianceReportView').then((m) => m.ComplianceReportView),
  logs: () => import('../logs/LogsHub').then((m) => m.LogsHub),
  requestLog: () => import('../logs/RequestLogView').then((m) => m.RequestLogView),
  auditLog: () => import('../logs/AuditLogView').then((m) => m.AuditLogView),
  recallLog: () => import('../logs/RecallLogView').then((m) => m.RecallLogView),
  lab: () => import('../lab/LabView').then((m) => m.LabView),
  help: () => import('../help/HelpView').then((m) => m.HelpView),
  helpDemo: () => import('../help/DemoMessagesView').then((m) => m.DemoMessagesView),
  creditBalance: () => import('../account/CreditBalanceView').then((m) => m.CreditBalanceView),
  settings: () => import('./SettingsPage').then((m) => m.SettingsPage),
  profile: () => import('../settings/ProfileView').then((m) => m.ProfileView),
} satisfies Record<string, () => Promise<ComponentType>>;

export type OtherPageName = keyof typeof otherPageModules;
