// Bringing check-ins over from another tracker: a CSV file, or a tracker's own export archive,
// is read by the engine and shown as a preview (the habits found, their check-ins and dates, the
// rows left behind and why, what was carried over only approximately) before anything changes;
// the user then adds the habits to their own or replaces everything. Both keep a local backup
// first. A file is told apart by its content, not by its name.
import { useContext, useEffect, useRef, useState } from 'preact/hooks';
import { fill, type TranslationTable } from '@kernel/i18n';
import { weekdayShortNames } from '@kernel/calendarNames';
import { useServices } from '@kernel/services';
import type { AppExport, CsvColumns, ImportPlan } from '@kernel/store';
import { DialogFrame } from '@pieces/DialogFrame';
import { OtherAppReaderContext, readerOnThePage, type Chosen, type Reading } from './otherAppFile';

const SKIP_TEXT = {
  date: 'importSkipDate',
  habit: 'importSkipHabit',
  value: 'importSkipValue',
} as const;

const NOTICE_TEXT = {
  frequency: 'importNoticeFrequency',
  atMost: 'importNoticeAtMost',
  target: 'importNoticeTarget',
} as const;

export function OtherAppImport({ t }: { t: TranslationTable }) {
  const { store } = useServices();
  const input = useRef<HTMLInputElement>(null);
  const [chosen, setChosen] = useState<Chosen | null>(null);
  const [message, setMessage] = useState('');

  const shellReader = useContext(OtherAppReaderContext);
  const reader = shellReader ?? readerOnThePage(store);
  // The file being read, with how far it got; cancelling drops it.
  const [reading, setReading] = useState<{ share: number; cancel(): void } | null>(null);
  const current = useRef<Reading<unknown> | null>(null);
  useEffect(() => () => current.current?.cancel(), []);

  const onFile = async (field: HTMLInputElement) => {
    const file = field.files?.[0];
    field.value = '';
    if (!file) return;
    current.current?.cancel();
    setMessage('');
    setChosen(null);
    const started = reader.read(file, (share) =>
      setReading((shown) => shown && { ...shown, share }),
    );
    current.current = started;
    const cancel = () => {
      started.cancel();
      current.current = null;
      setReading(null);
    };
    setReading({ share: 0, cancel });
    const result = await started.result.catch(() => 'importNotTable' as const);
    if (current.current !== started) return; // cancelled, or another file was picked
    current.current = null;
    setReading(null);
    if (typeof result === 'string') setMessage(t[result]);
    else setChosen(result);
  };

  const rereadColumns = async (text: string, columns: CsvColumns) => {
    const again = reader.previewColumns(text, columns);
    const preview = await again.result.catch(() => null);
    if (preview) setChosen((shown) => (shown?.kind === 'csv' ? { ...shown, preview } : shown));
  };

  const apply = (replaceAll: boolean) => {
    if (!chosen) return;
    if (replaceAll && !window.confirm(t.importConfirm)) return;
    const added =
      chosen.kind === 'csv'
        ? store.applyCsvImport(chosen.text, chosen.preview.columns, replaceAll)
        : store.applyAppImport(chosen.source, replaceAll);
    setMessage(fill(t.importDone, { n: added }));
    setChosen(null);
  };

  return (
    <>
      <div class="hint settings-hint-above">{t.importCsvHint}</div>
      <button
        type="button"
        class="btn-secondary"
        data-testid="settings-import-other"
        disabled={reading !== null}
        onClick={() => input.current?.click()}
      >
        📥 {t.importOtherApp}
      </button>
      <input
        ref={input}
        type="file"
        accept=".csv,.zip,.db,.json,text/csv,text/plain,application/zip,application/json"
        hidden
        data-testid="settings-import-other-file"
        onChange={(event) => void onFile(event.currentTarget)}
      />
      {reading && (
        <div class="import-reading" data-testid="import-reading">
          <progress
            max={1}
            value={reading.share}
            aria-label={t.importReading}
            data-testid="import-progress"
          />
          <span class="hint inline">
            {fill(t.importReadingShare, { n: Math.round(reading.share * 100) })}
          </span>
          <button
            type="button"
            class="btn-secondary small"
            data-testid="import-cancel"
            onClick={reading.cancel}
          >
            {t.cancel}
          </button>
        </div>
      )}
      {message && (
        <div class="hint" role="status" data-testid="import-other-message">
          {message}
        </div>
      )}
      {chosen && (
        <ImportPreviewDialog
          t={t}
          lang={store.getSettings().lang}
          plan={chosen.kind === 'csv' ? chosen.preview.plan : chosen.plan}
          source={chosen.kind === 'csv' ? '' : sourceName(t, chosen.source, chosen.plan)}
          columns={
            chosen.kind === 'csv'
              ? {
                  header: chosen.preview.header,
                  chosen: chosen.preview.columns,
                  onChange: (columns) => void rereadColumns(chosen.text, columns),
                }
              : null
          }
          onApply={apply}
          onClose={() => setChosen(null)}
        />
      )}
    </>
  );
}

/** The tracker a file came from, and for a database backup the layout that was read. */
function sourceName(t: TranslationTable, source: AppExport, plan: ImportPlan): string {
  if ('json' in source) {
    return source.json.trimStart().startsWith('[') ? t.importFromTableHabit : t.importFromBeaver;
  }
  if ('files' in source) return t.importFromLoop;
  return plan.schemaVersion > 0
    ? fill(t.importFromLoopSchema, { n: plan.schemaVersion })
    : t.importFromLoopBackup;
}

function goalLine(t: TranslationTable, lang: string, habit: ImportPlan['habits'][number]): string {
  if (habit.goalType === 'daily') return '';
  if (habit.goalType === 'weekdays') {
    const names = weekdayShortNames(lang, true);
    return `${t.goalWeekdays}: ${habit.weekdays.map((day) => names[day - 1]).join(', ')}`;
  }
  const suffix =
    habit.goalType === 'weekly'
      ? t.timesPerWeek
      : habit.goalType === 'monthly'
        ? t.timesPerMonth
        : t.everyNDays;
  return `${suffix}: ${habit.goalTimes}`;
}

/** What the preview says of a habit beside its name. */
function habitDetails(
  t: TranslationTable,
  lang: string,
  habit: ImportPlan['habits'][number],
): string[] {
  const details: string[] = [];
  if (habit.checkIns > 0) {
    details.push(
      fill(t.importHabitLine, { count: habit.checkIns, first: habit.first, last: habit.last }),
    );
  }
  if (habit.targetValue > 1) details.push(fill(t.importCounted, { n: habit.targetValue }));
  const goal = goalLine(t, lang, habit);
  if (goal) details.push(goal);
  if (habit.skips > 0) details.push(fill(t.importSkipDays, { n: habit.skips }));
  if (habit.archived) details.push(t.importArchived);
  return details;
}

function ImportPreviewDialog(props: {
  t: TranslationTable;
  lang: string;
  plan: ImportPlan;
  /** The tracker the file came from, when known. */
  source: string;
  /** A CSV's header and the columns read, which the user may change; null for an archive. */
  columns: {
    header: string[];
    chosen: CsvColumns;
    onChange: (columns: CsvColumns) => void;
  } | null;
  onApply: (replaceAll: boolean) => void;
  onClose: () => void;
}) {
  const { t, plan, columns } = props;
  const checkIns = plan.habits.reduce((sum, habit) => sum + habit.checkIns + habit.skips, 0);
  const columnChoice = (label: string, key: keyof CsvColumns, optional: boolean) =>
    columns && (
      <label class="import-column">
        <span>{label}</span>
        <select
          value={String(columns.chosen[key])}
          data-testid={`import-column-${key}`}
          onChange={(event) =>
            columns.onChange({ ...columns.chosen, [key]: Number(event.currentTarget.value) })
          }
        >
          {optional && <option value="-1">{t.importNoColumn}</option>}
          {columns.header.map((title, index) => (
            <option key={index} value={String(index)}>
              {title || `#${index + 1}`}
            </option>
          ))}
        </select>
      </label>
    );

  return (
    <DialogFrame title={t.importOtherApp} onClose={props.onClose}>
      <div class="import-preview" data-testid="import-preview">
        {props.source && <div class="hint">{props.source}</div>}
        {columns && (
          <div class="import-columns">
            {columnChoice(t.importColumnDate, 'date', false)}
            {columnChoice(t.importColumnHabit, 'habit', false)}
            {columnChoice(t.importColumnValue, 'value', true)}
          </div>
        )}
        {plan.dateFormat && !props.source && (
          <div class="hint">{fill(t.importDateFormat, { format: plan.dateFormat })}</div>
        )}
        <h3 class="section-title">{fill(t.importFound, { n: plan.habits.length })}</h3>
        <ul class="settings-list" data-testid="import-habits">
          {plan.habits.map((habit) => (
            <li class="settings-row" key={habit.name}>
              <span class="settings-row-text">{habit.name}</span>
              <span class="hint inline">{habitDetails(t, props.lang, habit).join(' · ')}</span>
            </li>
          ))}
        </ul>
        {plan.skippedCount > 0 && (
          <div class="hint" data-testid="import-skipped">
            {fill(t.importSkipped, { n: plan.skippedCount })}
            <ul>
              {plan.skipped.map((row) => (
                <li key={row.line}>{fill(t[SKIP_TEXT[row.reason]], { line: row.line })}</li>
              ))}
            </ul>
          </div>
        )}
        {plan.notices.length > 0 && (
          <div class="hint" data-testid="import-notices">
            {t.importNotices}
            <ul>
              {plan.notices.map((notice, index) => (
                <li key={index}>{fill(t[NOTICE_TEXT[notice.reason]], notice)}</li>
              ))}
            </ul>
          </div>
        )}
        {checkIns === 0 ? (
          <div class="hint">{t.importNothing}</div>
        ) : (
          <div class="settings-actions">
            <button
              type="button"
              class="btn-primary"
              data-testid="import-add"
              onClick={() => props.onApply(false)}
            >
              {t.importAdd}
            </button>
            <button
              type="button"
              class="btn-secondary"
              data-testid="import-replace"
              onClick={() => props.onApply(true)}
            >
              {t.importReplace}
            </button>
          </div>
        )}
      </div>
    </DialogFrame>
  );
}
