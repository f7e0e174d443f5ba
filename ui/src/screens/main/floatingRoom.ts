// The room the page keeps under the floating add button of the narrow layout. The button's
// height is not fixed (a window zoomed in far enough wraps its label), so the room is measured:
// the distance from the button's top edge to the bottom of the window, written to the root
// element as --fab-room for the list's bottom padding and the toast column. Without a floating
// button (the wide layout) the property is removed.
import { useLayoutEffect } from 'preact/hooks';
import type { RefObject } from 'preact';

export const FAB_ROOM_PROPERTY = '--fab-room';

/** The room a floating element needs below the page's content, in pixels; 0 when not floating. */
export function floatingRoom(element: Element, viewportHeight: number): number {
  if (getComputedStyle(element).position !== 'fixed') return 0;
  return Math.max(0, Math.ceil(viewportHeight - element.getBoundingClientRect().top));
}

export function useFloatingRoom(button: RefObject<HTMLElement>): void {
  useLayoutEffect(() => {
    const element = button.current;
    if (!element) return;
    const root = document.documentElement;
    const update = (): void => {
      const room = floatingRoom(element, window.innerHeight);
      if (room > 0) root.style.setProperty(FAB_ROOM_PROPERTY, `${room}px`);
      else root.style.removeProperty(FAB_ROOM_PROPERTY);
    };
    update();
    window.addEventListener('resize', update);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    observer?.observe(element);
    return () => {
      window.removeEventListener('resize', update);
      observer?.disconnect();
      root.style.removeProperty(FAB_ROOM_PROPERTY);
    };
  }, [button]);
}
