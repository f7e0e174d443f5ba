// The frame of every dialog: backdrop, panel (a bottom sheet on narrow windows, a centred card
// from 640 px), a sticky header with the title and a close button, and the modal behaviour.
import type { ComponentChildren } from 'preact';
import { useId, useLayoutEffect, useRef } from 'preact/hooks';
import { keepFocusInside, lockPageScroll } from './modal';

/** Fixed in both languages, like the error screen's texts. */
export const CLOSE_LABEL = 'Закрыть';

export interface DialogFrameProps {
  title: string;
  onClose: () => void;
  wide?: boolean;
  /** The id of the text that says what the dialog is about, read out with its title. */
  describedBy?: string;
  /**
   * While set, a click on the backdrop leaves the dialog open (the panel nudges to show it
   * heard): a form with unsaved changes closes only through its own buttons and Escape.
   */
  keepOnBackdrop?: boolean;
  children?: ComponentChildren;
}

export function DialogFrame({
  title,
  onClose,
  wide = false,
  describedBy,
  keepOnBackdrop = false,
  children,
}: DialogFrameProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  // Whether the current press began on the backdrop itself: a drag that starts inside the
  // panel (selecting text, say) and ends outside must not close the dialog.
  const pressOnBackdrop = useRef(false);

  // A layout effect, so Escape and the focus move work from the dialog's first frame: a
  // passive effect waits for a paint, and a key pressed before it would be lost.
  useLayoutEffect(() => {
    const unlock = lockPageScroll();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    document.addEventListener('keydown', onKey);
    const previousFocus = document.activeElement;
    panel.current?.focus({ preventScroll: true });
    return () => {
      document.removeEventListener('keydown', onKey);
      unlock();
      if (previousFocus instanceof HTMLElement && previousFocus.isConnected) previousFocus.focus();
    };
  }, []);

  return (
    <div
      class="dialog-backdrop"
      onPointerDown={(event) => {
        pressOnBackdrop.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        const fromBackdrop = pressOnBackdrop.current && event.target === event.currentTarget;
        pressOnBackdrop.current = false;
        if (!fromBackdrop) return;
        if (!keepOnBackdrop) {
          onClose();
          return;
        }
        const element = panel.current;
        if (!element) return;
        element.classList.remove('anim-nudge');
        void element.offsetWidth; // restart the animation if it is still running
        element.classList.add('anim-nudge');
      }}
    >
      <div
        ref={panel}
        class={wide ? 'dialog wide' : 'dialog'}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={describedBy}
        tabIndex={-1}
        onAnimationEnd={(event) => {
          if (event.target === event.currentTarget)
            event.currentTarget.classList.remove('anim-nudge');
        }}
        onKeyDown={(event) => {
          if (event.key === 'Tab' && panel.current) keepFocusInside(panel.current, event);
        }}
      >
        <div class="dialog-head">
          <h2 id={titleId}>{title}</h2>
          <button
            type="button"
            class="icon-btn small"
            aria-label={CLOSE_LABEL}
            title={CLOSE_LABEL}
            onClick={onClose}
          >
            ✕
          </button>
        </div>
        <div class="dialog-body">{children}</div>
      </div>
    </div>
  );
}
