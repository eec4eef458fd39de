// The Norwegian texts of onboarding and the get-started step, loaded with the first of the two that
// opens (see nb.ts for the others).
export { getStarted, onboarding } from '../nb/onboarding';
