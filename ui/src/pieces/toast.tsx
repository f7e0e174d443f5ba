// Short messages at the bottom of the window. Any screen calls `showToast`; the one `ToastHost`
// that the shell mounts draws them. Each toast has its own timer, so several can show at once.
import { useEffect, useState } from 'preact/hooks';

export const TOAST_MS = 2800;

interface Toast {
  id: number;
  text: string;
}

type Push = (text: string) => void;
let push: Push | null = null;

/** Shows the text for 2.8 s. Dropped while no ToastHost is mounted. */
export function showToast(text: string): void {
  push?.(text);
}

export function ToastHost() {
  const [toasts, setToasts] = useState<readonly Toast[]>([]);

  useEffect(() => {
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const mine: Push = (text) => {
      // Time plus a random fraction: unique in practice even for two calls in one millisecond.
      const id = Date.now() + Math.random();
      setToasts((list) => [...list, { id, text }]);
      const timer = setTimeout(() => {
        timers.delete(timer);
        setToasts((list) => list.filter((toast) => toast.id !== id));
      }, TOAST_MS);
      timers.add(timer);
    };
    push = mine;
    return () => {
      if (push === mine) push = null;
      for (const timer of timers) clearTimeout(timer);
    };
  }, []);

  return (
    <div class="toasts" role="status" aria-live="polite">
      {toasts.map((toast) => (
        <div class="toast" key={toast.id}>
          {toast.text}
        </div>
      ))}
    </div>
  );
}
