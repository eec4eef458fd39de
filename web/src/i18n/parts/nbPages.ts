// The Norwegian texts of the pages that are not a first screen, loaded with the first of them that
// opens (see nb.ts for the others).
export { creditBalancePage, profile } from '../nb/accountPages';
export { demoMessages } from '../nb/demoMessages';
export { analytics, dashboard, lab, savings, welcomeCta } from '../nb/insights';
export { logs, reports } from '../nb/reportsLogs';
