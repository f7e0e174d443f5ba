// Twelve months side by side, oldest first: each bar filled to the month's rate, never lower
// than a 3 % sliver, so an empty month still shows where it stands.
import { monthNames, monthShortNames } from '@kernel/calendarNames';
import type { MonthRate } from '@kernel/engine';

export interface MonthChartProps {
  months: readonly MonthRate[];
  lang: string;
  /** Names the chart for assistive technology. */
  label: string;
  percent: (rate: number) => number;
}

/** The engine labels a month "month0|year". */
function monthOf(rate: MonthRate): { year: number; month0: number } {
  const [month0, year] = rate.label.split('|');
  return { year: Number(year), month0: Number(month0) };
}

/** Height of a bar's fill in per cent of its track. */
export const barHeight = (rate: number): number => Math.max(3, rate * 100);

export function MonthChart({ months, lang, label, percent }: MonthChartProps) {
  const full = monthNames(lang);
  const short = monthShortNames(lang);
  return (
    <div class="month-chart" role="group" aria-label={label}>
      {months.map((rate) => {
        const { year, month0 } = monthOf(rate);
        const text = `${full[month0] ?? ''} ${year}: ${percent(rate.rate)}%`;
        return (
          <div key={rate.label} class="month-bar" title={text}>
            <div class="month-track" role="img" aria-label={text}>
              <div class="month-fill" style={{ height: `${barHeight(rate.rate)}%` }} />
            </div>
            <div class="month-name" aria-hidden="true">
              {short[month0] ?? ''}
            </div>
          </div>
        );
      })}
    </div>
  );
}
