// The English texts of the pages that are not a first screen and of an answer's details, loaded
// with the first of them that opens (see en.ts for the others).
export { apiSettings, creditBalancePage, myApiKeys, profile, support } from '../en/accountPages';
export { costComparison, tarvoMode, vrd } from '../en/answerDetails';
export { billing } from '../en/billingSettings';
export { demoMessages } from '../en/demoMessages';
export { greenAi } from '../en/greenAi';
export { analytics, dashboard, lab, savings, scalingProof, welcomeCta } from '../en/insights';
export { logs, reports } from '../en/reportsLogs';
