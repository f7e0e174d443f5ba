// The round button that checks today off, or counts one more towards a daily quantity.
import { useLayoutEffect, useRef } from 'preact/hooks';

export interface CheckInButtonProps {
  done: boolean;
  /** Today's value, shown with a ring for a quantity habit. */
  value: number;
  /** Set for a quantity habit: its daily target. */
  target: number | null;
  label: string;
  tooltip: string;
  onTap: (event: MouseEvent) => void;
}

const RING_RADIUS = 19;
const RING_LENGTH = 2 * Math.PI * RING_RADIUS;

export function CheckInButton({ done, value, target, label, tooltip, onTap }: CheckInButtonProps) {
  const button = useRef<HTMLButtonElement>(null);
  const wasDone = useRef(done);

  // Pops when it becomes done, not when it is first drawn done.
  useLayoutEffect(() => {
    const element = button.current;
    if (element && done && !wasDone.current) {
      element.classList.remove('anim-pop');
      void element.offsetWidth; // restart the animation if it is still running
      element.classList.add('anim-pop');
    }
    wasDone.current = done;
  }, [done]);

  const fraction = target ? Math.min(1, Math.max(0, value / target)) : 0;
  return (
    <button
      ref={button}
      type="button"
      class={done ? 'check-in done' : 'check-in'}
      aria-label={label}
      // Only a simple habit's press toggles: a count is never "pressed" into undoing.
      aria-pressed={target === null ? done : undefined}
      title={tooltip}
      onClick={(event) => {
        event.stopPropagation();
        onTap(event);
      }}
      onAnimationEnd={(event) => event.currentTarget.classList.remove('anim-pop')}
    >
      {target !== null ? (
        <>
          <svg class="check-ring" viewBox="0 0 44 44" aria-hidden="true">
            <circle class="ring-track" cx="22" cy="22" r={RING_RADIUS} />
            <circle
              class="ring-arc"
              cx="22"
              cy="22"
              r={RING_RADIUS}
              transform="rotate(-90 22 22)"
              stroke-dasharray={RING_LENGTH}
              stroke-dashoffset={RING_LENGTH * (1 - fraction)}
              opacity={fraction > 0 ? 1 : 0}
            />
          </svg>
          <span class="check-value tabular">{value}</span>
        </>
      ) : (
        <span aria-hidden="true">✓</span>
      )}
    </button>
  );
}
