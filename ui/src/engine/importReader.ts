// The page's side of the import worker: one worker, started on the first file and stopped when
// a reading is cancelled (the next file starts a fresh one). Without workers the reading runs
// on the page, with the importers loaded there when a file is picked.
import {
  MAX_IMPORT_BYTES,
  type ImportPreview,
  type OtherAppReader,
  type Reading,
  type RefusalKey,
} from '../kernel/importing';

export type WorkerRequest =
  | { id: number; kind: 'read'; file: File }
  | { id: number; kind: 'columns'; preview: ImportPreview; columns: ImportPreview['columns'] };

/** A request before the reader numbers it. */
type Unnumbered<T> = T extends unknown ? Omit<T, 'id'> : never;

export type WorkerAnswer =
  | { id: number; kind: 'progress'; share: number }
  | { id: number; kind: 'done'; result: ImportPreview | RefusalKey | null }
  | { id: number; kind: 'failed' };

/**
 * Reads on the page's own thread: for pages without workers, and tests. The importers and the
 * unpacking come in when the first file is picked, never with the start-up page's code.
 */
export function readerOnThePage(): OtherAppReader {
  const reading = <T>(work: () => Promise<T>): Reading<T> => ({ result: work(), cancel() {} });
  const loaded = async () => {
    const [{ loadImporter }, file] = await Promise.all([
      import('./importer'),
      import('./otherAppFile'),
    ]);
    return { importer: await loadImporter(), ...file };
  };
  return {
    read: (file, onProgress) =>
      reading(async () => {
        if (file.size > MAX_IMPORT_BYTES) return 'importTooLarge';
        const bytes = new Uint8Array(await file.arrayBuffer());
        onProgress(1);
        const { importer, previewOtherAppFile } = await loaded();
        return previewOtherAppFile(bytes, importer);
      }),
    rereadColumns: (preview, columns) =>
      reading(async () => {
        const { importer, rereadCsv } = await loaded();
        return rereadCsv(preview, columns, importer);
      }),
  };
}

export function workerReader(): OtherAppReader {
  if (typeof Worker !== 'function') return readerOnThePage();
  let worker: Worker | null = null;
  let nextId = 1;
  const pending = new Map<
    number,
    { resolve(value: unknown): void; reject(error: Error): void; progress?(share: number): void }
  >();

  const start = (): Worker => {
    const started = new Worker(new URL('./importWorker.ts', import.meta.url), { type: 'module' });
    started.onmessage = (event: MessageEvent<WorkerAnswer>) => {
      const answer = event.data;
      const waiting = pending.get(answer.id);
      if (!waiting) return;
      if (answer.kind === 'progress') {
        waiting.progress?.(answer.share);
        return;
      }
      pending.delete(answer.id);
      if (answer.kind === 'done') waiting.resolve(answer.result);
      else waiting.reject(new Error('The import worker failed'));
    };
    started.onerror = () => {
      for (const waiting of pending.values()) waiting.reject(new Error('The import worker failed'));
      pending.clear();
      started.terminate();
      if (worker === started) worker = null;
    };
    return started;
  };

  const ask = <T>(
    request: Unnumbered<WorkerRequest>,
    progress?: (share: number) => void,
  ): Reading<T> => {
    const id = nextId++;
    worker ??= start();
    const asked = worker;
    const result = new Promise<T>((resolve, reject) => {
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject, progress });
    });
    asked.postMessage({ ...request, id } as WorkerRequest);
    return {
      result,
      cancel() {
        // The engine cannot be interrupted mid-call: the worker goes, and its answer with it.
        pending.clear();
        asked.terminate();
        if (worker === asked) worker = null;
      },
    };
  };

  return {
    read(file, onProgress) {
      if (file.size > MAX_IMPORT_BYTES) {
        return { result: Promise.resolve('importTooLarge'), cancel() {} };
      }
      return ask<ImportPreview | RefusalKey>({ kind: 'read', file }, onProgress);
    },
    rereadColumns: (preview, columns) =>
      ask<ImportPreview | null>({ kind: 'columns', preview, columns }),
  };
}
