// The main list: the header, search and category chips, the habit cards and the footer. It is
// always drawn; every other screen opens over it through the navigation.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { todayKey } from '@kernel/clock';
import { textsFor } from '@kernel/i18n';
import { useServices } from '@kernel/services';
import { autoGridSize, layoutWidth } from '@pieces/gridSize';
import { TextField } from '@pieces/TextField';
import { EmptyState } from './EmptyState';
import { moveTo } from './dragOrder';
import { HabitList } from './HabitList';
import { Header } from './Header';
import {
  SEARCH_MIN_HABITS,
  activeHabits,
  categoriesOf,
  doneTodayCount,
  visibleHabits,
} from './derive';

export interface MainScreenProps {
  /** The store's document revision this drawing belongs to. */
  revision: number;
  /** Whether the user is signed in; the account button then takes the accent colour. */
  signedIn: boolean;
}

export function MainScreen({ revision, signedIn }: MainScreenProps) {
  const { store, clock, navigation } = useServices();
  const { queries } = store;
  const [chosenCategory, setCategory] = useState('');
  const [search, setSearch] = useState('');
  const [grid, setGrid] = useState(() => autoGridSize(layoutWidth()));

  // The layout width changes with the window, and when a classic scrollbar comes or goes,
  // which no resize event reports (the observer hears of both; only a new size counts).
  useEffect(() => {
    const onResize = () => setGrid(autoGridSize(layoutWidth()));
    const onRootResize = () =>
      setGrid((current) => {
        const next = autoGridSize(layoutWidth());
        return next.weeks === current.weeks && next.cell === current.cell ? current : next;
      });
    window.addEventListener('resize', onResize);
    const observer =
      typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(onRootResize);
    observer?.observe(document.documentElement);
    return () => {
      window.removeEventListener('resize', onResize);
      observer?.disconnect();
    };
  }, []);

  const settings = store.getSettings();
  const { lang } = settings;
  const t = textsFor(lang);

  // The store hands out one habits array per document revision, so these recompute only
  // when the document changed.
  const habits = store.getHabits();
  const active = useMemo(() => activeHabits(habits), [habits]);
  const categories = useMemo(() => categoriesOf(active), [active]);
  // A category whose last habit was archived or moved away no longer filters anything.
  const category = categories.includes(chosenCategory) ? chosenCategory : '';
  const visible = useMemo(
    () => visibleHabits(active, category, search),
    [active, category, search],
  );
  const today = todayKey(clock);
  const doneToday = useMemo(
    () => doneTodayCount(active, today, queries.isDone),
    [active, today, revision],
  );
  const whale = useMemo(
    () => queries.levelForTotal(queries.totalCompletionsAll(), lang),
    [revision, lang, queries],
  );

  const openEditor = () => navigation.open({ screen: 'editor', habit: null });
  const toggleCategory = (value: string) => setCategory(category === value ? '' : value);

  return (
    <div class="app">
      <Header
        t={t}
        lang={lang}
        now={new Date(clock.nowMs())}
        doneToday={doneToday}
        activeCount={active.length}
        whale={whale}
        signedIn={signedIn}
        onOverview={() => navigation.open({ screen: 'overview' })}
        onAccount={() => navigation.open({ screen: 'account' })}
        onSettings={() => navigation.open({ screen: 'settings' })}
        onAdd={openEditor}
      />
      <main>
        {active.length >= SEARCH_MIN_HABITS && (
          <div class="search">
            <TextField
              type="search"
              placeholder={t.searchPlaceholder}
              aria-label={t.searchPlaceholder}
              value={search}
              onValue={setSearch}
            />
          </div>
        )}
        {categories.length > 0 && (
          <div class="chips" role="group">
            <button
              type="button"
              class={category === '' ? 'chip active' : 'chip'}
              aria-pressed={category === ''}
              onClick={() => setCategory('')}
            >
              {t.all}
            </button>
            {categories.map((name) => (
              <button
                type="button"
                key={name}
                class={category === name ? 'chip active' : 'chip'}
                aria-pressed={category === name}
                onClick={() => toggleCategory(name)}
              >
                {name}
              </button>
            ))}
          </div>
        )}
        {visible.length === 0 ? (
          <EmptyState t={t} onAdd={openEditor} />
        ) : (
          <HabitList
            t={t}
            habits={visible}
            revision={(id) => queries.revision(id)}
            settings={settings}
            grid={grid}
            today={today}
            onOpen={(habitId) => navigation.open({ screen: 'detail', habitId })}
            onMove={(id, direction) => store.moveHabit(id, direction)}
            onReorder={(id, to) =>
              moveTo(
                id,
                to,
                () =>
                  visibleHabits(activeHabits(store.getHabits()), category, search).findIndex(
                    (habit) => habit.id === id,
                  ),
                (habitId, direction) => store.moveHabit(habitId, direction),
                active.length,
              )
            }
          />
        )}
      </main>
      <footer class="footer">{t.tagline}</footer>
    </div>
  );
}
