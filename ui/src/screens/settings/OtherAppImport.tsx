// Bringing check-ins over from another tracker: a CSV file is read by the engine and shown as a
// preview (the habits found, their check-ins and dates, the rows left behind and why) before
// anything changes; the user then adds the habits to their own or replaces everything. Both
// keep a local backup first.
import { useRef, useState } from 'preact/hooks';
import { fill, type TranslationTable } from '@kernel/i18n';
import { useServices } from '@kernel/services';
import type { CsvColumns, CsvImportPreview } from '@kernel/store';
import { DialogFrame } from '@pieces/DialogFrame';
import { MAX_IMPORT_BYTES } from './importFile';

/** A CSV file's text (a byte-order mark dropped), or null when too large or not UTF-8. */
async function readCsvFile(file: Blob): Promise<string | null> {
  if (file.size > MAX_IMPORT_BYTES) return null;
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(await file.arrayBuffer());
  } catch {
    return null;
  }
}

const SKIP_TEXT = {
  date: 'importSkipDate',
  habit: 'importSkipHabit',
  value: 'importSkipValue',
} as const;

export function OtherAppImport({ t }: { t: TranslationTable }) {
  const { store } = useServices();
  const input = useRef<HTMLInputElement>(null);
  const [chosen, setChosen] = useState<{ text: string; preview: CsvImportPreview } | null>(null);
  const [message, setMessage] = useState('');

  const onFile = async (field: HTMLInputElement) => {
    const file = field.files?.[0];
    field.value = '';
    if (!file) return;
    const text = await readCsvFile(file);
    const preview = text === null ? null : store.previewCsvImport(text, null);
    if (text === null || preview === null) {
      setMessage(t.importNotTable);
      return;
    }
    setMessage('');
    setChosen({ text, preview });
  };

  return (
    <>
      <div class="hint settings-hint-above">{t.importCsvHint}</div>
      <button
        type="button"
        class="btn-secondary"
        data-testid="settings-import-other"
        onClick={() => input.current?.click()}
      >
        📥 {t.importOtherApp}
      </button>
      <input
        ref={input}
        type="file"
        accept=".csv,text/csv,text/plain"
        hidden
        data-testid="settings-import-other-file"
        onChange={(event) => void onFile(event.currentTarget)}
      />
      {message && (
        <div class="hint" role="status" data-testid="import-other-message">
          {message}
        </div>
      )}
      {chosen && (
        <ImportPreviewDialog
          t={t}
          preview={chosen.preview}
          onColumns={(columns) => {
            const preview = store.previewCsvImport(chosen.text, columns);
            if (preview) setChosen({ text: chosen.text, preview });
          }}
          onApply={(replaceAll) => {
            if (replaceAll && !window.confirm(t.importConfirm)) return;
            const added = store.applyCsvImport(chosen.text, chosen.preview.columns, replaceAll);
            setMessage(fill(t.importDone, { n: added }));
            setChosen(null);
          }}
          onClose={() => setChosen(null)}
        />
      )}
    </>
  );
}

function ImportPreviewDialog(props: {
  t: TranslationTable;
  preview: CsvImportPreview;
  onColumns: (columns: CsvColumns) => void;
  onApply: (replaceAll: boolean) => void;
  onClose: () => void;
}) {
  const { t, preview } = props;
  const { header, columns, plan } = preview;
  const checkIns = plan.habits.reduce((sum, habit) => sum + habit.checkIns, 0);
  const columnChoice = (label: string, key: keyof CsvColumns, optional: boolean) => (
    <label class="import-column">
      <span>{label}</span>
      <select
        value={String(columns[key])}
        data-testid={`import-column-${key}`}
        onChange={(event) =>
          props.onColumns({ ...columns, [key]: Number(event.currentTarget.value) })
        }
      >
        {optional && <option value="-1">{t.importNoColumn}</option>}
        {header.map((title, index) => (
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
        <div class="import-columns">
          {columnChoice(t.importColumnDate, 'date', false)}
          {columnChoice(t.importColumnHabit, 'habit', false)}
          {columnChoice(t.importColumnValue, 'value', true)}
        </div>
        {plan.dateFormat && (
          <div class="hint">{fill(t.importDateFormat, { format: plan.dateFormat })}</div>
        )}
        <h3 class="section-title">{fill(t.importFound, { n: plan.habits.length })}</h3>
        <ul class="settings-list" data-testid="import-habits">
          {plan.habits.map((habit) => (
            <li class="settings-row" key={habit.name}>
              <span class="settings-row-text">{habit.name}</span>
              <span class="hint inline">
                {habit.checkIns > 0 &&
                  fill(t.importHabitLine, {
                    count: habit.checkIns,
                    first: habit.first,
                    last: habit.last,
                  })}
                {habit.targetValue > 1 && ` · ${fill(t.importCounted, { n: habit.targetValue })}`}
              </span>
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
