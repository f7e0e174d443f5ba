// One figure in a box: a large value (with an optional small suffix) over a dimmed label. The
// overview's figures and the habit detail's are drawn alike.

export interface StatBoxProps {
  value: number | string;
  /** Small dimmed text after the value, such as a streak's unit. */
  suffix?: string;
  label: string;
}

export function StatBox({ value, suffix, label }: StatBoxProps) {
  return (
    <div class="stat-box">
      <div class="stat-value tabular">
        {value}
        {suffix && <span class="stat-suffix"> {suffix}</span>}
      </div>
      <div class="stat-label">{label}</div>
    </div>
  );
}
