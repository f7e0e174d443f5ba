// The import worker: reads a file picked for import from another app in slices, telling the
// page how far it got, and previews it with the importers' own module, so neither a 16 MB file
// nor 100,000 rows hold up the window. It changes nothing: the page's store applies the plan.
/// <reference lib="webworker" />
import { loadImporter } from './importer';
import type { WorkerAnswer, WorkerRequest } from './importReader';
import { previewOtherAppFile, rereadCsv } from './otherAppFile';

const SLICE_BYTES = 1024 * 1024;

const scope = self as unknown as DedicatedWorkerGlobalScope;
// Loaded while the file is read.
const importer = loadImporter();

async function readInSlices(file: File, id: number): Promise<Uint8Array<ArrayBuffer>> {
  const bytes = new Uint8Array(file.size);
  for (let at = 0; at < file.size; at += SLICE_BYTES) {
    const slice = new Uint8Array(await file.slice(at, at + SLICE_BYTES).arrayBuffer());
    bytes.set(slice, at);
    const answer: WorkerAnswer = { id, kind: 'progress', share: (at + slice.length) / file.size };
    scope.postMessage(answer);
  }
  return bytes;
}

async function answer(request: WorkerRequest): Promise<WorkerAnswer> {
  if (request.kind === 'columns') {
    const result = rereadCsv(request.preview, request.columns, await importer);
    return { id: request.id, kind: 'done', result };
  }
  const bytes = await readInSlices(request.file, request.id);
  return { id: request.id, kind: 'done', result: await previewOtherAppFile(bytes, await importer) };
}

scope.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const request = event.data;
  answer(request).then(
    (message) => scope.postMessage(message),
    () => scope.postMessage({ id: request.id, kind: 'failed' } satisfies WorkerAnswer),
  );
};
