// One figure of a statistics grid: the value in large tabular digits, an optional small suffix
// beside it and a label under them.

export interface StatBoxProps {
  value: string;
  suffix?: string;
  label: string;
}

export function StatBox({ value, suffix, label }: StatBoxProps) {
  return (
    <div class="stat-box">
      <div class="stat-value">
        <span class="tabular">{value}</span>
        {suffix && <span class="stat-suffix"> {suffix}</span>}
      </div>
      <div class="stat-label">{label}</div>
    </div>
  );
}
