// The frame of the signed-in application around the layout route's page.
import { Outlet } from 'react-router';
import { TitleBar } from './TitleBar';

export function AppLayout() {
  return (
    <div className="flex h-full flex-col">
      <TitleBar />
      <div className="min-h-0 flex-1 overflow-auto">
        <Outlet />
      </div>
    </div>
  );
}
