// The English texts of onboarding and the get-started step, loaded with the first of the two that
// opens (see en.ts for the others).
export { getStarted, onboarding } from '../en/onboarding';
