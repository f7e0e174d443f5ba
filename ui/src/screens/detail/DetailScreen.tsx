// The detail as a screen of the shell, opened on a habit by its id. A habit that is gone (deleted
// elsewhere, or replaced by a synchronised copy) draws nothing. Archiving and deleting close it
// and say so in a toast whose undo puts the habit back as it was.
import type { ScreenProps } from '@kernel/navigation';
import { todayKey } from '@kernel/clock';
import { fill, textsFor } from '@kernel/i18n';
import { useServices } from '@kernel/services';
import { showToast } from '@pieces/toast';
import { HabitDetail } from './HabitDetail';

export function DetailScreen({ entry }: ScreenProps<'detail'>) {
  const { store, clock, navigation } = useServices();
  const habit = store.getHabit(entry.habitId);
  if (!habit) return null;
  const settings = store.getSettings();
  const t = textsFor(settings.lang);
  const close = () => navigation.close('detail');
  return (
    <HabitDetail
      key={habit.id}
      habit={habit}
      settings={settings}
      today={todayKey(clock)}
      store={store}
      onClose={close}
      onEdit={() => navigation.replace('detail', { screen: 'editor', habit })}
      onArchive={() => {
        const archiving = !habit.archived;
        store.updateHabit(habit.id, { archived: archiving });
        close();
        if (archiving) {
          showToast(fill(t.habitArchived, { name: habit.name }), {
            label: t.undo,
            run: () => store.updateHabit(habit.id, { archived: false }),
          });
        }
      }}
      onDelete={() => {
        if (!window.confirm(t.confirmDelete)) return;
        const removed = store.removeHabit(habit.id);
        close();
        showToast(fill(t.habitDeleted, { name: habit.name }), {
          label: t.undo,
          run: () => store.restoreHabit(removed),
        });
      }}
    />
  );
}
