// What every modal layer does to the page behind it (the dialog frame, the onboarding layer):
// keyboard focus stays inside, and the page does not scroll.

// Layers stack (the day editor opens over the detail screen); the page stays locked until the
// last one closes.
let openLayers = 0;

/** Locks the page's scrolling; the returned function unlocks it again. */
export function lockPageScroll(): () => void {
  openLayers += 1;
  document.documentElement.classList.add('scroll-locked');
  return () => {
    openLayers -= 1;
    if (openLayers === 0) document.documentElement.classList.remove('scroll-locked');
  };
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Tab from the last control goes to the first, Shift+Tab from the first to the last. */
export function keepFocusInside(panel: HTMLElement, event: KeyboardEvent): void {
  const controls = [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.tabIndex >= 0 && element.getClientRects().length > 0,
  );
  const first = controls[0];
  const last = controls[controls.length - 1];
  if (!first || !last) return;
  const active = document.activeElement;
  if (event.shiftKey && (active === first || active === panel)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}
