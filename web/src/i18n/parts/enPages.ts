// The English texts of the pages that are not a first screen, loaded with the first of them that
// opens (see en.ts for the others).
export { creditBalancePage, profile } from '../en/accountPages';
export { demoMessages } from '../en/demoMessages';
export { analytics, dashboard, lab, savings, welcomeCta } from '../en/insights';
export { logs, reports } from '../en/reportsLogs';
