// Every check-in as a CSV file. Spreadsheets in locales with a decimal comma (Russian among
// them) split columns at semicolons, so that separator is offered, and chosen for Russian.
import { useState } from 'preact/hooks';
import { exportFileName } from '@kernel/clock';
import type { TranslationTable } from '@kernel/i18n';
import { useServices } from '@kernel/services';
import { Segment } from '@pieces/Segment';
import { exportText } from './exportFile';

type Separator = ',' | ';';

export function SpreadsheetExport({ t, lang }: { t: TranslationTable; lang: string }) {
  const { store, clock } = useServices();
  const [separator, setSeparator] = useState<Separator>(lang === 'ru' ? ';' : ',');
  const header = [
    t.csvDate,
    t.csvHabit,
    t.csvValue,
    t.csvTarget,
    t.csvDone,
    t.csvSkipped,
    t.csvNote,
  ];
  return (
    <div class="settings-actions">
      <Segment<Separator>
        small
        label={t.csvSeparator}
        testId="settings-csv-separator"
        options={[
          { value: ';', label: t.csvSemicolon },
          { value: ',', label: t.csvComma },
        ]}
        value={separator}
        onChange={setSeparator}
      />
      <button
        type="button"
        class="btn-secondary"
        data-testid="settings-export-csv"
        onClick={() =>
          void exportText(
            t,
            // The byte-order mark tells spreadsheets the file is UTF-8.
            '\uFEFF' + store.exportSpreadsheet(separator, header),
            exportFileName(clock, 'csv'),
            'text/csv',
          )
        }
      >
        📊 {t.exportSpreadsheet}
      </button>
    </div>
  );
}
