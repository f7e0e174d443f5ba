// One day of one habit: its value, note and skip mark. It works on a copy taken when it opens;
// Save writes the whole entry at once (or removes the day when the entry would carry nothing).
import { useState } from 'preact/hooks';
import { textsFor } from '@kernel/i18n';
import { DialogFrame } from '@pieces/DialogFrame';
import { Stepper } from '@pieces/Stepper';
import { dayLabel } from '@pieces/dayLabel';
import type { DayKey, Entry, Habit } from '@kernel/types';
import { NOTE_MAX, draftOf, entryOf, type DayDraft } from './detailModel';

export interface DayEditorProps {
  habit: Habit;
  day: DayKey;
  entry: Entry | null | undefined;
  lang: string;
  onSave: (entry: Entry | null) => void;
  onClose: () => void;
}

export function DayEditor({ habit, day, entry, lang, onSave, onClose }: DayEditorProps) {
  const t = textsFor(lang);
  const [draft, setDraft] = useState<DayDraft>(() => draftOf(entry));
  const set = <K extends keyof DayDraft>(key: K, value: DayDraft[K]): void =>
    setDraft((current) => ({ ...current, [key]: value }));
  const quantity = habit.targetValue > 1;
  const heading = quantity
    ? `${t.targetValue}: ${habit.targetValue}${habit.unit.trim() ? ` ${habit.unit.trim()}` : ''}`
    : t.today;
  const noteId = `day-note-${day}`;

  return (
    <DialogFrame title={dayLabel(day, lang)} onClose={onClose}>
      <div class="day-editor" data-testid="day-editor">
        <div class="field">
          <div class="field-label">{heading}</div>
          <Stepper value={draft.value} label={heading} onChange={(value) => set('value', value)}>
            {quantity && (
              <button
                type="button"
                class="btn-secondary"
                onClick={() => set('value', habit.targetValue)}
              >
                {t.doneToday}
              </button>
            )}
          </Stepper>
        </div>

        <div class="field">
          <label for={noteId}>{t.note}</label>
          <textarea
            id={noteId}
            rows={3}
            maxLength={NOTE_MAX}
            placeholder={t.notePlaceholder}
            value={draft.note}
            onInput={(event) => set('note', event.currentTarget.value)}
          />
        </div>

        <div class="field">
          <label class="check-row">
            <input
              type="checkbox"
              checked={draft.skip}
              onChange={(event) => set('skip', event.currentTarget.checked)}
            />
            <span>{t.skipDay}</span>
          </label>
          <div class="hint">{t.skipHint}</div>
        </div>

        <div class="dialog-actions">
          <button type="button" class="btn-secondary" onClick={onClose}>
            {t.cancel}
          </button>
          <button
            type="button"
            class="btn-primary"
            onClick={() => {
              onSave(entryOf(draft));
              onClose();
            }}
          >
            {t.save}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
