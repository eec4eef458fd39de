import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { App } from './App';
import { ErrorBoundary } from './app/ErrorBoundary';
import { wireServices } from './app/wiring';
import { IconDefaults } from './ui/icons';
import './index.css';

// Every module of the first screen has been parsed, compiled and evaluated by now (a module's body
// runs after all it imports); the benchmarks read this mark.
performance.mark('tvq-modules-evaluated');

wireServices();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <IconDefaults>
        <ErrorBoundary>
          <BrowserRouter>
            <App />
          </BrowserRouter>
        </ErrorBoundary>
      </IconDefaults>
    </StrictMode>,
  );
}
