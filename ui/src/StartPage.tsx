// A minimal page until the application shell exists: proves the engine and the store work.
import { useEffect, useState } from 'preact/hooks';
import type { HabitStore } from './store';

export function StartPage({ store }: { store: HabitStore }) {
  const [, setRevision] = useState(store.revision());
  useEffect(() => store.subscribe(() => setRevision(store.revision())), [store]);
  const habits = store.getHabits().filter((habit) => !habit.archived);
  return (
    <main>
      <h1>Ворента</h1>
      <p data-testid="habit-count">{habits.length}</p>
    </main>
  );
}
