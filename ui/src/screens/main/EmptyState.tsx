import type { TranslationTable } from '@kernel/i18n';
import { WhaleMark } from '@pieces/WhaleMark';

export function EmptyState({ t, onAdd }: { t: TranslationTable; onAdd: () => void }) {
  return (
    <section class="empty">
      <WhaleMark size={96} bob />
      <h2>{t.noHabits}</h2>
      <p>{t.noHabitsHint}</p>
      <button type="button" class="btn-primary" onClick={onAdd}>
        ＋ {t.addHabit}
      </button>
    </section>
  );
}
