// The root component. Its start-up chain, routes and guards grow here; until they stand it shows
// the splash.
export function App() {
  return (
    <div
      className="flex h-full items-center justify-center bg-zinc-950 text-zinc-300"
      data-testid="splash"
    >
      Loading...
    </div>
  );
}
