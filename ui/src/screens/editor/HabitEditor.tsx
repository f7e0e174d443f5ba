// The one form through which a habit is created or changed. It works on a copy of its own made
// when it opens; nothing reaches the store before Save, and later store changes (a sync arriving
// while it is open) do not reach the copy.
import { useEffect, useId, useRef, useState } from 'preact/hooks';
import { textsFor, type TranslationTable } from '@kernel/i18n';
import { ChoiceGroup } from '@pieces/ChoiceGroup';
import { DialogFrame } from '@pieces/DialogFrame';
import { NumberField } from '@pieces/NumberField';
import { Segment } from '@pieces/Segment';
import { TextField } from '@pieces/TextField';
import { showToast } from '@pieces/toast';
import { weekdayShortNames } from '@kernel/calendarNames';
import { PALETTE } from '@kernel/palette';
import type { Habit, HabitFields } from '@kernel/types';
import {
  CATEGORIES,
  EDITOR_ICONS,
  GOAL_RANGE,
  LIMITS,
  TARGET_RANGE,
  canSave,
  draftFrom,
  fieldsFrom,
  goalTimesValid,
  isChanged,
  nextReminderTime,
  repeatedReminders,
  toggleWeekday,
  type EditorDraft,
} from './editorModel';

export interface HabitEditorProps {
  lang: string;
  /** The habit being edited; none creates a new habit. */
  habit: Habit | null | undefined;
  /** Gives whether the store kept the habit. */
  onSave: (fields: HabitFields) => boolean;
  onClose: () => void;
}

export function HabitEditor(props: HabitEditorProps) {
  const t = textsFor(props.lang);
  const [draft, setDraft] = useState<EditorDraft>(() => draftFrom(props.habit));
  const [opening] = useState(draft);
  return (
    <DialogFrame
      title={props.habit ? t.editHabit : t.addHabit}
      onClose={props.onClose}
      // A stray click beside the form must not throw away what was typed; × and Cancel still do.
      keepOnBackdrop={isChanged(draft, opening)}
    >
      <HabitEditorBody {...props} draft={draft} setDraft={setDraft} />
    </DialogFrame>
  );
}

/** Monday to Sunday, as the rules count the week (the layout setting does not reorder them). */
const weekdayNames = (lang: string): readonly string[] => weekdayShortNames(lang, true);

function goalSuffix(t: TranslationTable, goalType: string): string {
  if (goalType === 'weekly') return t.timesPerWeek;
  if (goalType === 'monthly') return t.timesPerMonth;
  return t.everyNDays;
}

interface HabitEditorBodyProps extends HabitEditorProps {
  draft: EditorDraft;
  setDraft: (change: (current: EditorDraft) => EditorDraft) => void;
}

function HabitEditorBody({ lang, onSave, onClose, draft, setDraft }: HabitEditorBodyProps) {
  const t = textsFor(lang);
  const set = <K extends keyof EditorDraft>(key: K, value: EditorDraft[K]): void =>
    setDraft((current) => ({ ...current, [key]: value }));
  const nameRef = useRef<HTMLInputElement>(null);

  // After the frame has taken focus for itself (its effect runs after ours), move it to the name.
  useEffect(() => {
    const timer = setTimeout(() => nameRef.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, []);

  const save = (): void => {
    if (!canSave(draft)) return;
    // A refused save leaves the form open with everything typed, and says so.
    if (onSave(fieldsFrom(draft))) onClose();
    else showToast(t.saveRefused);
  };

  const goalRange = GOAL_RANGE[draft.goalType];
  const repeated = repeatedReminders(draft.reminders);
  const goalRefusalId = useId();
  const reminderRefusalId = useId();
  const categories =
    draft.category && !CATEGORIES.includes(draft.category)
      ? [...CATEGORIES, draft.category] // a category from elsewhere stays visible and kept
      : CATEGORIES;

  return (
    <div class="habit-editor" data-testid="habit-editor">
      <div class="field">
        <label for="habit-name">{t.name}</label>
        <TextField
          id="habit-name"
          inputRef={nameRef}
          maxLength={LIMITS.name}
          placeholder={t.namePlaceholder}
          value={draft.name}
          onValue={(value) => set('name', value)}
        />
      </div>

      <div class="field">
        <label for="habit-description">{t.description}</label>
        <TextField
          id="habit-description"
          maxLength={LIMITS.description}
          placeholder={t.descriptionPlaceholder}
          value={draft.description}
          onValue={(value) => set('description', value)}
        />
      </div>

      <div class="field">
        <div class="field-label">{t.habitType}</div>
        <Segment
          label={t.habitType}
          testId="habit-type"
          options={[
            { value: 'build', label: t.typeBuild },
            { value: 'quit', label: t.typeQuit },
          ]}
          value={draft.type}
          onChange={(value) => set('type', value)}
        />
      </div>

      <div class="field">
        <div class="field-label">{t.icon}</div>
        <ChoiceGroup
          label={t.icon}
          class="icon-grid"
          testId="icon-grid"
          options={EDITOR_ICONS.map((icon) => ({ value: icon, label: icon, content: icon }))}
          value={draft.icon}
          onChange={(icon) => set('icon', icon)}
        />
      </div>

      <div class="field">
        <div class="field-label">{t.color}</div>
        <ChoiceGroup
          label={t.color}
          class="swatches"
          testId="swatches"
          options={PALETTE.map((color) => ({
            value: color.key,
            label: color.name,
            title: color.name,
            style: { background: color.base },
          }))}
          value={draft.color}
          onChange={(color) => set('color', color)}
        />
      </div>

      <div class="field">
        <div class="field-label">{t.goal}</div>
        <Segment
          label={t.goal}
          testId="goal-type"
          options={[
            { value: 'daily', label: t.goalDaily },
            { value: 'weekly', label: t.goalWeekly },
            { value: 'monthly', label: t.goalMonthly },
            { value: 'interval', label: t.goalInterval },
            { value: 'weekdays', label: t.goalWeekdays },
          ]}
          value={draft.goalType}
          onChange={(value) => set('goalType', value)}
        />
        {draft.goalType === 'weekdays' && (
          <div
            class="weekday-picker"
            role="group"
            aria-label={t.goalWeekdays}
            aria-describedby={goalTimesValid(draft) ? undefined : goalRefusalId}
            data-testid="goal-weekdays"
          >
            {weekdayNames(lang).map((name, index) => {
              const iso = index + 1;
              const chosen = draft.weekdays.includes(iso);
              return (
                <button
                  type="button"
                  key={iso}
                  class={chosen ? 'weekday-toggle active' : 'weekday-toggle'}
                  aria-pressed={chosen}
                  onClick={() =>
                    setDraft((current) => ({
                      ...current,
                      weekdays: toggleWeekday(current.weekdays, iso),
                    }))
                  }
                >
                  {name}
                </button>
              );
            })}
          </div>
        )}
        {draft.goalType !== 'daily' && draft.goalType !== 'weekdays' && (
          <div class="inline-row">
            <NumberField
              value={draft.goalTimes}
              min={goalRange?.min ?? 1}
              max={goalRange?.max ?? 31}
              floor={1}
              label={goalSuffix(t, draft.goalType)}
              testId="goal-times"
              // An interval of 0 days is refused where it was typed, not turned into 1.
              refusal={draft.goalType === 'interval' ? { id: goalRefusalId } : undefined}
              onChange={(value) => set('goalTimes', value)}
            />
            <span class="hint inline" aria-hidden="true">
              {goalSuffix(t, draft.goalType)}
            </span>
          </div>
        )}
        {!goalTimesValid(draft) && (
          <div class="field-error" id={goalRefusalId} data-testid="goal-times-error">
            {draft.goalType === 'weekdays' ? t.weekdaysNone : t.intervalTooShort}
          </div>
        )}
      </div>

      <div class="field">
        <label class="check-row">
          <input
            type="checkbox"
            checked={draft.quantityOn}
            data-testid="quantity"
            onChange={(event) => set('quantityOn', event.currentTarget.checked)}
          />
          <span>{t.quantity}</span>
        </label>
        <div class="hint">{t.quantityHint}</div>
        {draft.quantityOn && (
          <div class="inline-row">
            <NumberField
              value={draft.target}
              min={TARGET_RANGE.min}
              max={TARGET_RANGE.max}
              floor={TARGET_RANGE.min}
              label={t.targetValue}
              testId="target"
              onChange={(value) => set('target', value)}
            />
            <TextField
              class="unit-input"
              maxLength={LIMITS.unit}
              placeholder={t.unitPlaceholder}
              aria-label={t.unit}
              data-testid="unit"
              value={draft.unit}
              onValue={(value) => set('unit', value)}
            />
          </div>
        )}
      </div>

      <div class="field">
        <label for="habit-category">{t.category}</label>
        <select
          id="habit-category"
          value={draft.category}
          onChange={(event) => set('category', event.currentTarget.value)}
        >
          <option value="">—</option>
          {categories.map((category) => (
            <option key={category} value={category}>
              {category}
            </option>
          ))}
        </select>
      </div>

      <div class="field">
        <div class="field-label">{t.gridSettings}</div>
        <Segment
          label={t.gridSettings}
          testId="grid-weeks"
          options={[
            { value: 0, label: t.gridAuto },
            { value: 5, label: t.gridMonth },
            { value: 13, label: t.grid3Months },
            { value: 26, label: t.grid6Months },
            { value: 52, label: t.gridYear },
          ]}
          value={draft.gridWeeks}
          onChange={(value) => set('gridWeeks', value)}
        />
        <div class="segment-gap" />
        <Segment
          label={t.gridSettings}
          testId="grid-cell"
          options={[
            { value: 'm', label: t.gridCellM },
            { value: 'l', label: t.gridCellL },
            { value: 'xl', label: t.gridCellXL },
          ]}
          value={draft.gridCell}
          onChange={(value) => set('gridCell', value)}
        />
        <div class="hint">{t.gridSettingsHint}</div>
      </div>

      <div class="field">
        <div class="field-label">{t.reminders}</div>
        <div class="reminder-list" data-testid="reminders">
          {draft.reminders.map((time, index) => (
            <div class="reminder-row" key={index}>
              <input
                type="time"
                value={time}
                class={repeated.has(index) ? 'invalid' : undefined}
                aria-invalid={repeated.has(index) ? 'true' : undefined}
                aria-describedby={repeated.has(index) ? `${reminderRefusalId}-${index}` : undefined}
                aria-label={`${t.reminders} ${index + 1}`}
                onInput={(event) => {
                  const next = event.currentTarget.value;
                  // A half-cleared time field reads empty; the row keeps its last full time.
                  if (!next) return;
                  setDraft((current) => ({
                    ...current,
                    reminders: current.reminders.map((old, i) => (i === index ? next : old)),
                  }));
                }}
              />
              <button
                type="button"
                class="icon-btn small"
                aria-label={`${t.delete} ${time}`}
                title={t.delete}
                onClick={() =>
                  setDraft((current) => ({
                    ...current,
                    reminders: current.reminders.filter((_, i) => i !== index),
                  }))
                }
              >
                ✕
              </button>
              {repeated.has(index) && (
                <span class="field-error inline" id={`${reminderRefusalId}-${index}`}>
                  {t.reminderRepeated}
                </span>
              )}
            </div>
          ))}
        </div>
        <button
          type="button"
          class="btn-secondary add-reminder"
          onClick={() =>
            setDraft((current) => ({
              ...current,
              reminders: [...current.reminders, nextReminderTime(current.reminders)],
            }))
          }
        >
          {'＋ '}
          {t.addReminder}
        </button>
      </div>

      <div class="dialog-actions">
        <button type="button" class="btn-secondary" onClick={onClose}>
          {t.cancel}
        </button>
        <button type="button" class="btn-primary" disabled={!canSave(draft)} onClick={save}>
          {t.save}
        </button>
      </div>
    </div>
  );
}
