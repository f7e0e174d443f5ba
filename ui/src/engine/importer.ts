// The importers' WebAssembly, a module of its own: the import worker loads it when a file is
// picked (and, where there are no workers, the page does then), so the start-up page neither
// downloads nor compiles it.
import createImporter from '@engine/import.js';
import wasmUrl from '@engine/import.wasm?url';
import type { ImportModule } from '@engine/import.js';
import type { CsvColumns, ImportPreview, ImportSource } from '../kernel/importing';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/** Why the engine read no plan from a file (import.d.ts). */
export type ImportRefusal = 'notTable' | 'unknownDatabase' | 'unknownArchive' | 'unknownJson';

/** What is read: a file's bytes, or a zip archive's text files, unpacked. */
export type ImportInput =
  | { bytes: Uint8Array<ArrayBuffer> }
  | { bytes: Uint8Array<ArrayBuffer>; files: readonly { path: string; text: string }[] };

export interface Importer {
  /** Reads the file (a CSV with these columns; null: its header's). */
  preview(input: ImportInput, columns: CsvColumns | null): ImportPreview | ImportRefusal;
}

type Answer =
  | ({ ok: true; source: ImportSource } & Pick<ImportPreview, 'plan' | 'header' | 'columns'>)
  | { ok: false; refusal: ImportRefusal };

let loading: Promise<Importer> | undefined;

/** Loads the importers once. Tests under Node hand the wasm bytes in. */
export function loadImporter(wasmBinary?: Uint8Array): Promise<Importer> {
  loading ??= createImporter(wasmBinary ? { wasmBinary } : { locateFile: () => wasmUrl }).then(
    (module: ImportModule): Importer => {
      const raw = new module.Importer();
      return {
        preview(input, columns) {
          const archive = 'files' in input;
          const read = archive ? encoder.encode(JSON.stringify(input.files)) : input.bytes;
          raw.inputBuffer(read.length).set(read);
          const answer = JSON.parse(
            raw.previewImport(read.length, archive, JSON.stringify(columns)),
          ) as Answer;
          if (!answer.ok) return answer.refusal;
          const { source, plan, header } = answer;
          const habits = decoder.decode(raw.plannedHabits());
          const bytes = source === 'csv' ? input.bytes : new Uint8Array(0);
          return { source, plan, header, columns: answer.columns, habits, bytes };
        },
      };
    },
  );
  return loading;
}
