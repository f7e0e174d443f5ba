// Twelve months side by side, oldest first: each bar filled to the month's rate, never lower
// than a 3 % sliver, so an empty month still shows where it stands.
import { monthNames, monthShortNames } from '@kernel/calendarNames';
import type { MonthRate } from '@kernel/engineTypes';

export interface MonthChartProps {
  months: readonly MonthRate[];
  lang: string;
  /** Names the chart for assistive technology. */
  label: string;
  percent: (rate: number) => number;
}

/** Height of a bar's fill in per cent of its track. */
export const barHeight = (rate: number): number => Math.max(3, rate * 100);

export function MonthChart({ months, lang, label, percent }: MonthChartProps) {
  const full = monthNames(lang);
  const short = monthShortNames(lang);
  const texts = months.map(
    (rate) => `${full[rate.month0] ?? ''} ${rate.year}: ${percent(rate.rate)}%`,
  );
  return (
    // One picture, read in one go: the chart's name, then every month with its rate.
    <div class="month-chart" role="img" aria-label={`${label}: ${texts.join('; ')}`}>
      {months.map((rate, index) => {
        const { year, month0 } = rate;
        return (
          <div key={`${year}-${month0}`} class="month-bar" title={texts[index]}>
            <div class="month-track">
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
