// Previewing a file picked for import from another app: a zip archive is unpacked here (the
// web engine has the inflater), everything else goes to the importers as it is, and they tell
// the file apart by its content. The same code runs in the import worker and, where there are
// no workers, on the page.
import {
  MAX_IMPORT_BYTES,
  type CsvColumns,
  type ImportPreview,
  type RefusalKey,
} from '../kernel/importing';
import type { ImportRefusal, Importer } from './importer';
import { looksLikeZip, unzipTextFiles } from './zipArchive';

const REFUSAL_TEXT: Record<ImportRefusal, RefusalKey> = {
  notTable: 'importNotTable',
  unknownDatabase: 'importUnknownDatabase',
  unknownArchive: 'importUnknownArchive',
  unknownJson: 'importUnknownJson',
};

export async function previewOtherAppFile(
  bytes: Uint8Array<ArrayBuffer>,
  importer: Importer,
): Promise<ImportPreview | RefusalKey> {
  if (bytes.length > MAX_IMPORT_BYTES) return 'importTooLarge';
  let read: ImportPreview | ImportRefusal;
  if (looksLikeZip(bytes)) {
    const files = await unzipTextFiles(bytes, ['.csv']);
    if (!files) return 'importBrokenArchive';
    read = importer.preview({ bytes, files }, null);
  } else {
    read = importer.preview({ bytes }, null);
  }
  return typeof read === 'string' ? REFUSAL_TEXT[read] : read;
}

/** A CSV read again with other columns; null when they give no table. */
export function rereadCsv(
  preview: ImportPreview,
  columns: CsvColumns,
  importer: Importer,
): ImportPreview | null {
  const read = importer.preview({ bytes: preview.bytes }, columns);
  return typeof read === 'string' ? null : read;
}
