// A number with "−" and "＋" beside it: "−" stops at 0, "＋" has no upper limit. What the value
// means (and any other buttons beside it) is the caller's.
import type { ComponentChildren } from 'preact';

export interface StepperProps {
  value: number;
  /** Names the value for assistive technology. */
  label: string;
  onChange: (value: number) => void;
  children?: ComponentChildren;
}

export function Stepper({ value, label, onChange, children }: StepperProps) {
  return (
    <div class="stepper">
      <button
        type="button"
        class="stepper-btn"
        aria-label="−1"
        title="−1"
        disabled={value <= 0}
        onClick={() => onChange(Math.max(0, value - 1))}
      >
        −
      </button>
      <output class="stepper-value tabular" aria-label={label} aria-live="polite">
        {value}
      </output>
      <button
        type="button"
        class="stepper-btn"
        aria-label="+1"
        title="+1"
        onClick={() => onChange(value + 1)}
      >
        ＋
      </button>
      {children}
    </div>
  );
}
