// The editor as a screen of the shell: opened on a habit to change it, or on none to create one.
import './editor.css';
import type { ScreenProps } from '@kernel/navigation';
import { useServices } from '@kernel/services';
import { HabitEditor } from './HabitEditor';

export function EditorScreen({ entry }: ScreenProps<'editor'>) {
  const { store, navigation } = useServices();
  const { habit } = entry;
  return (
    <HabitEditor
      lang={store.getSettings().lang}
      habit={habit}
      onClose={() => navigation.close('editor')}
      onSave={(fields) =>
        habit ? store.updateHabit(habit.id, fields) : store.createHabit(fields) !== null
      }
    />
  );
}
