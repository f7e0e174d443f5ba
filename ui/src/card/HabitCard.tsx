// One habit on the main list. For now the card shows who the habit is; the check-in button,
// streak and progress grid come with the card's own screen work.
import type { DayEntries, Habit, Settings } from '../types';
import { TINT, habitColor, tint } from '../theme/palette';

export interface HabitCardProps {
  habit: Habit;
  dayMap: DayEntries;
  settings: Settings;
  autoWeeks: number;
  autoCell: number;
  onOpen: () => void;
}

export function HabitCard({ habit, onOpen }: HabitCardProps) {
  const accent = habitColor(habit.color);
  return (
    <article
      class="habit-card"
      style={{ '--accent': accent }}
      data-habit-id={habit.id}
      onClick={onOpen}
    >
      <div class="habit-top">
        <div class="habit-icon" style={{ background: tint(accent, TINT.iconBox) }} aria-hidden="true">
          {habit.icon}
        </div>
        <div class="habit-titles">
          <div class="habit-name">{habit.name}</div>
          {habit.description && <div class="habit-desc">{habit.description}</div>}
        </div>
      </div>
    </article>
  );
}
