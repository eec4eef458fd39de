// Runs before every test file. The whole suite runs its files in parallel workers, so a page that
// renders in tens of milliseconds alone can take over a second under that load: the queries that
// wait for the page wait up to 5 s (they end as soon as the page is there).
import { configure } from '@testing-library/react';
import { LANGUAGES, loadLanguage } from '../i18n/dictionary';

configure({ asyncUtilTimeout: 5000 });

// A window loads its language's texts before its first screen; the components under test render
// without that start-up, so both languages are there from the start.
await Promise.all(LANGUAGES.map(loadLanguage));
