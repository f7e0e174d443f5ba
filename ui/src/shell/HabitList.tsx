// The list of visible habits, each card with its pair of move buttons beside it. The buttons
// sit outside the card so that pressing them never opens the detail screen.
import { HabitCard } from '../card/HabitCard';
import type { TranslationTable } from '../i18n';
import type { MoveDirection } from '../store';
import type { DayEntries, Habit, Settings } from '../types';
import type { AutoGridSize } from './gridSize';

export interface HabitListProps {
  t: TranslationTable;
  habits: readonly Habit[];
  dayMap: (habitId: string) => DayEntries;
  settings: Settings;
  grid: AutoGridSize;
  onOpen: (habitId: string) => void;
  onMove: (habitId: string, direction: MoveDirection) => void;
}

export function HabitList({ t, habits, dayMap, settings, grid, onOpen, onMove }: HabitListProps) {
  const last = habits.length - 1;
  return (
    <div class="habit-list">
      {habits.map((habit, index) => (
        <div class="habit-row" key={habit.id}>
          <HabitCard
            habit={habit}
            dayMap={dayMap(habit.id)}
            settings={settings}
            autoWeeks={grid.weeks}
            autoCell={grid.cell}
            onOpen={() => onOpen(habit.id)}
          />
          <div class="move-btns">
            <button
              type="button"
              class="icon-btn small"
              title={t.moveUp}
              aria-label={t.moveUp}
              disabled={index === 0}
              onClick={() => onMove(habit.id, -1)}
            >
              ▲
            </button>
            <button
              type="button"
              class="icon-btn small"
              title={t.moveDown}
              aria-label={t.moveDown}
              disabled={index === last}
              onClick={() => onMove(habit.id, 1)}
            >
              ▼
            </button>
          </div>
        </div>
      ))}
    </div>
  );
}
