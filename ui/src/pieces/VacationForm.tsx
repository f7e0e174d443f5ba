// A vacation or an illness in one step: a span of days and the habits it applies to, a count of
// the days that will get a skip mark, and one change that keeps a backup first (so the backup
// list undoes it).
import { useState } from 'preact/hooks';
import { todayKey } from '@kernel/clock';
import { addDaysToKey } from '@kernel/dates';
import { fill, type TranslationTable } from '@kernel/i18n';
import { useServices } from '@kernel/services';
import type { Habit } from '@kernel/types';

export function VacationForm(props: {
  t: TranslationTable;
  /** The habits offered, each ticked until the user unticks it (one added meanwhile too). */
  habits: readonly Habit[];
}) {
  const { t, habits } = props;
  const { store, clock } = useServices();
  const today = todayKey(clock);
  const [first, setFirst] = useState(today);
  const [last, setLast] = useState(addDaysToKey(today, 6));
  // The habits unticked, not the ticked ones: a habit that appears while the form is open
  // starts ticked like the others.
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(() => new Set());
  const chosen = (habit: Habit) => !unticked.has(habit.id);
  const [alsoValued, setAlsoValued] = useState(false);
  const [marked, setMarked] = useState<number | null>(null);

  const span = {
    habitIds: habits.filter(chosen).map((habit) => habit.id),
    first,
    last,
    alsoValued,
  };
  // The engine decides which spans it takes (real days, in order, a year at most): -1 otherwise.
  const count = store.markSkipDays(span, false);
  const valid = count >= 0;
  const edit = (change: () => void) => {
    change();
    setMarked(null);
  };
  const toggle = (id: string, on: boolean) =>
    edit(() =>
      setUnticked((current) => {
        const next = new Set(current);
        if (on) next.delete(id);
        else next.add(id);
        return next;
      }),
    );

  return (
    <div class="vacation" data-testid="vacation">
      <div class="hint settings-hint-above">{t.vacationHint}</div>
      <div class="vacation-dates">
        <label>
          <span>{t.vacationFrom}</span>
          <input
            type="date"
            value={first}
            data-testid="vacation-first"
            onInput={(event) => edit(() => setFirst(event.currentTarget.value))}
          />
        </label>
        <label>
          <span>{t.vacationTo}</span>
          <input
            type="date"
            value={last}
            data-testid="vacation-last"
            onInput={(event) => edit(() => setLast(event.currentTarget.value))}
          />
        </label>
      </div>
      {habits.length > 1 && (
        <fieldset class="vacation-habits">
          <legend>{t.vacationHabits}</legend>
          {habits.map((habit) => (
            <label class="check-row" key={habit.id}>
              <input
                type="checkbox"
                checked={chosen(habit)}
                onChange={(event) => toggle(habit.id, event.currentTarget.checked)}
              />
              <span>
                {habit.icon} {habit.name}
              </span>
            </label>
          ))}
        </fieldset>
      )}
      <label class="check-row">
        <input
          type="checkbox"
          checked={alsoValued}
          data-testid="vacation-also-valued"
          onChange={(event) => edit(() => setAlsoValued(event.currentTarget.checked))}
        />
        <span>{t.vacationAlsoValued}</span>
      </label>
      <div class="hint" role="status" data-testid="vacation-preview">
        {!valid
          ? t.vacationBadSpan
          : marked !== null
            ? fill(t.vacationDone, { n: marked })
            : fill(t.vacationPreview, { n: count })}
      </div>
      <button
        type="button"
        class="btn-secondary"
        data-testid="vacation-apply"
        disabled={!valid || count === 0}
        onClick={() => setMarked(store.markSkipDays(span, true))}
      >
        🏝️ {t.vacationApply}
      </button>
    </div>
  );
}
