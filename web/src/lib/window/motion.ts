// Whether the desktop asks for reduced motion. The style sheet stops every animation and
// transition on its own then; what moves from script (count-ups, smooth scrolls) asks here.
export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}
