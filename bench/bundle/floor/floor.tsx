// The framework floor: React DOM, React and the router, and nothing of the interface. It renders
// one route through the same providers the interface's entry uses, so its main module costs what
// the framework alone costs the script engine; bench/bundle/evaluate measures it beside the
// interface's first screens.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter, Route, Routes } from 'react-router';

performance.mark('tvq-modules-evaluated');

function Screen() {
  return <p>floor</p>;
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <BrowserRouter basename="/floor">
        <Routes>
          <Route path="*" element={<Screen />} />
        </Routes>
      </BrowserRouter>
    </StrictMode>,
  );
}
