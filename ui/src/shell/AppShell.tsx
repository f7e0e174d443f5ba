// The one page of the interface: the main list and the flags of every screen drawn over it.
// It reads the document only through the store and re-renders on each of its notifications.
import { useEffect, useLayoutEffect, useMemo, useState } from 'preact/hooks';
import { todayKey, type Clock } from '../clock';
import type { Engine } from '../engine';
import { CardServicesContext } from '../card/cardServices';
import { textsFor } from '../i18n';
import { ToastHost, showToast } from '../pieces/toast';
import { HabitEditor } from '../screens/editor/HabitEditor';
import type { HabitStore } from '../store';
import { EmptyState } from './EmptyState';
import { HabitList } from './HabitList';
import { Header } from './Header';
import {
  SEARCH_MIN_HABITS,
  activeHabits,
  categoriesOf,
  doneTodayCount,
  visibleHabits,
} from './derive';
import { autoGridSize } from './gridSize';
import { initialView, shellActions, type ShellActions, type ShellView } from './navigation';
import { applyTheme } from './theme';

export interface AppShellProps {
  store: HabitStore;
  levelForTotal: Engine['levelForTotal'];
  clock: Clock;
  /** Whether the onboarding has been seen (its flag is in local storage). */
  onboarded: boolean;
  /** Whether the user is signed in; the account button then takes the accent colour. */
  isSignedIn?: () => boolean;
  /** Runs once after the first render: the start-time work of reminders, sync and sign-in. */
  onStarted?: (actions: ShellActions) => void;
  /** Called at the start of every render of the shell (test and measurement probes). */
  onRender?: () => void;
}

export function AppShell({
  store,
  levelForTotal,
  clock,
  onboarded,
  isSignedIn,
  onStarted,
  onRender,
}: AppShellProps) {
  onRender?.();
  const [revision, setRevision] = useState(store.revision());
  const [view, setView] = useState<ShellView>(() => initialView(onboarded));
  const [chosenCategory, setCategory] = useState('');
  const [search, setSearch] = useState('');
  const [grid, setGrid] = useState(() => autoGridSize(window.innerWidth));
  const actions = useMemo(() => shellActions(setView), []);
  const cardServices = useMemo(
    () => ({ store, levelForTotal, clock }),
    [store, levelForTotal, clock],
  );

  useEffect(() => {
    const sync = () => setRevision(store.revision());
    const unsubscribe = store.subscribe(sync);
    sync(); // a change between the first render and this subscription
    return unsubscribe;
  }, [store]);

  useEffect(
    () =>
      store.onRefused(() => {
        showToast(textsFor(store.getSettings().lang).storageFull);
      }),
    [store],
  );

  useEffect(() => {
    const onResize = () => setGrid(autoGridSize(window.innerWidth));
    window.addEventListener('resize', onResize);
    onStarted?.(actions);
    return () => window.removeEventListener('resize', onResize);
    // Once per mounted shell, like the start sequence it belongs to.
  }, []);

  const settings = store.getSettings();
  const { lang, theme } = settings;
  const t = textsFor(lang);

  useLayoutEffect(
    () => applyTheme(document.documentElement, theme, window.matchMedia?.bind(window)),
    [theme],
  );
  useLayoutEffect(() => {
    document.documentElement.lang = lang === 'en' ? 'en' : 'ru';
  }, [lang]);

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
    () => doneTodayCount(active, today, (id, day) => store.getEntry(id, day)),
    [active, today, revision],
  );
  const whale = useMemo(
    () => levelForTotal(store.totalCompletionsAll(), lang),
    [revision, lang, levelForTotal],
  );

  const toggleCategory = (value: string) => setCategory(category === value ? '' : value);

  return (
    <>
      <div class="app">
        <Header
          t={t}
          lang={lang}
          now={new Date(clock.nowMs())}
          doneToday={doneToday}
          activeCount={active.length}
          whale={whale}
          signedIn={isSignedIn?.() ?? false}
          onOverview={actions.openOverview}
          onAccount={actions.openAccount}
          onSettings={actions.openSettings}
          onAdd={() => actions.openEditor(null)}
        />
        <main>
          {active.length >= SEARCH_MIN_HABITS && (
            <div class="search">
              <input
                type="search"
                placeholder={t.searchPlaceholder}
                aria-label={t.searchPlaceholder}
                value={search}
                onInput={(event) => setSearch(event.currentTarget.value)}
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
            <EmptyState t={t} onAdd={() => actions.openEditor(null)} />
          ) : (
            <CardServicesContext.Provider value={cardServices}>
              <HabitList
                t={t}
                habits={visible}
                revision={(id) => store.engine.revision(id)}
                dayMap={(id) => store.getDayEntries(id)}
                settings={settings}
                grid={grid}
                today={today}
                onOpen={actions.openDetail}
                onMove={(id, direction) => store.moveHabit(id, direction)}
              />
            </CardServicesContext.Provider>
          )}
        </main>
        <footer class="footer">{t.tagline}</footer>
      </div>
      {/* The screens over the list, each later one above the earlier: editor, detail,
          settings, account, overview, then the onboarding layer. Each is drawn here from
          `view` as its screen is built. */}
      {view.editorOpen && (
        <HabitEditor
          lang={lang}
          habit={view.editingHabit}
          onClose={actions.closeEditor}
          onSave={(fields) => {
            if (view.editingHabit) store.updateHabit(view.editingHabit.id, fields);
            else store.createHabit(fields);
          }}
        />
      )}
      <ToastHost />
    </>
  );
}
