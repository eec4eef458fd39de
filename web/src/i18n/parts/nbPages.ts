// The Norwegian texts of the pages that are not a first screen and of an answer's details, loaded
// with the first of them that opens (see nb.ts for the others).
export { apiSettings, creditBalancePage, myApiKeys, profile, support } from '../nb/accountPages';
export { costComparison, tarvoMode, vrd } from '../nb/answerDetails';
export { billing } from '../nb/billingSettings';
export { demoMessages } from '../nb/demoMessages';
export { greenAi } from '../nb/greenAi';
export { analytics, dashboard, lab, savings, scalingProof, welcomeCta } from '../nb/insights';
export { logs, reports } from '../nb/reportsLogs';
