// The detail as a screen of the shell, opened on a habit by its id. A habit that is gone (deleted
// elsewhere, or replaced by a synchronised copy) draws nothing.
import './detail.css';
import type { ScreenProps } from '@kernel/navigation';
import { todayKey } from '@kernel/clock';
import { textsFor } from '@kernel/i18n';
import { useServices } from '@kernel/services';
import { HabitDetail } from './HabitDetail';

export function DetailScreen({ entry }: ScreenProps<'detail'>) {
  const { store, clock, navigation } = useServices();
  const habit = store.getHabit(entry.habitId);
  if (!habit) return null;
  const settings = store.getSettings();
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
        store.updateHabit(habit.id, { archived: !habit.archived });
        close();
      }}
      onDelete={() => {
        if (!window.confirm(textsFor(settings.lang).confirmDelete)) return;
        store.removeHabit(habit.id);
        close();
      }}
    />
  );
}
