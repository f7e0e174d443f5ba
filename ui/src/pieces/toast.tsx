// Short messages at the bottom of the window. Any screen calls `showToast`; the one `ToastHost`
// that the shell mounts draws them. Each toast has its own timer, so several can show at once.
// A toast may carry one action (an undo): it stays longer, waits while the pointer or the focus
// is on it, so there is time to reach it, and goes as soon as the action is taken.
import { useEffect, useRef, useState } from 'preact/hooks';

export const TOAST_MS = 2800;
/** The lifetime of a toast with an action, counted again when the pointer or focus leaves it. */
export const ACTION_TOAST_MS = 6000;

export interface ToastAction {
  label: string;
  run: () => void;
}

interface Toast {
  id: number;
  text: string;
  action?: ToastAction;
}

type Push = (text: string, action?: ToastAction) => void;
let push: Push | null = null;

/** Shows the text for 2.8 s, or 6 s with an action. Dropped while no ToastHost is mounted. */
export function showToast(text: string, action?: ToastAction): void {
  push?.(text, action);
}

interface ToastTimers {
  drop(id: number): void;
  hold(id: number): void;
  release(id: number): void;
}

export function ToastHost() {
  const [toasts, setToasts] = useState<readonly Toast[]>([]);
  const timers = useRef<ToastTimers>({ drop() {}, hold() {}, release() {} });

  useEffect(() => {
    const pending = new Map<number, ReturnType<typeof setTimeout>>();
    const drop = (id: number): void => {
      clearTimeout(pending.get(id));
      pending.delete(id);
      setToasts((list) => list.filter((toast) => toast.id !== id));
    };
    const start = (id: number, lifetime: number): void => {
      clearTimeout(pending.get(id));
      pending.set(
        id,
        setTimeout(() => drop(id), lifetime),
      );
    };
    const mine: Push = (text, action) => {
      // Time plus a random fraction: unique in practice even for two calls in one millisecond.
      const id = Date.now() + Math.random();
      setToasts((list) => [...list, action ? { id, text, action } : { id, text }]);
      start(id, action ? ACTION_TOAST_MS : TOAST_MS);
    };
    push = mine;
    timers.current = {
      drop,
      hold: (id) => {
        clearTimeout(pending.get(id));
        pending.delete(id);
      },
      release: (id) => start(id, ACTION_TOAST_MS),
    };
    return () => {
      if (push === mine) push = null;
      for (const timer of pending.values()) clearTimeout(timer);
    };
  }, []);

  return (
    <div class="toasts" role="status" aria-live="polite">
      {toasts.map((toast) =>
        toast.action ? (
          <div
            class="toast with-action"
            key={toast.id}
            onMouseEnter={() => timers.current.hold(toast.id)}
            onMouseLeave={() => timers.current.release(toast.id)}
            onFocusIn={() => timers.current.hold(toast.id)}
            onFocusOut={() => timers.current.release(toast.id)}
          >
            {toast.text}
            <button
              type="button"
              class="toast-action"
              onClick={() => {
                timers.current.drop(toast.id);
                toast.action?.run();
              }}
            >
              {toast.action.label}
            </button>
          </div>
        ) : (
          <div class="toast" key={toast.id}>
            {toast.text}
          </div>
        ),
      )}
    </div>
  );
}
