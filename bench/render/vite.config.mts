// Builds the benchmark pages (index.html: message rendering; typing.html: typing while an answer
// streams; dashboard.html: the dashboard, its chart floor and the PDF reports; logs.html: the request log;
// analytics.html: the token analytics page and its chart floor; streamfloor.html: the stream's floor) with the interface's own build settings (plugins, build
// values), so the pages render exactly what the interface renders. TVQ_BENCH_REACT_PROFILE=1 builds
// against React's profiling build, so the page can report React's own time per phase.
import { fileURLToPath } from 'node:url';
import { mergeConfig } from 'vite';
import webConfig from '../../web/vite.config.ts';

const here = fileURLToPath(new URL('.', import.meta.url));
const profile = process.env.TVQ_BENCH_REACT_PROFILE === '1';

export default mergeConfig(webConfig, {
  root: here,
  resolve: profile ? { alias: [{ find: /^react-dom\/client$/, replacement: 'react-dom/profiling' }] } : {},
  build: {
    outDir:
      process.env.TVQ_BENCH_RENDER_OUT ?? fileURLToPath(new URL('../results/render-dist', import.meta.url)),
    chunkSizeWarningLimit: 4096,
    rolldownOptions: {
      input: {
        index: `${here}index.html`,
        typing: `${here}typing.html`,
        dashboard: `${here}dashboard.html`,
        logs: `${here}logs.html`,
        analytics: `${here}analytics.html`,
        streamfloor: `${here}streamfloor.html`,
      },
    },
  },
});
