// The import worker: reads a file picked for import from another app in slices, telling the
// page how far it got, and previews it with an engine of its own, so neither a 16 MB file nor
// 100,000 rows hold up the window. It changes nothing: the page's store applies the plan.
/// <reference lib="webworker" />
import { createHabitStore } from '@kernel/store';
import { loadEngine } from '../engine/loader';
import { previewOtherAppFile } from '../screens/settings/otherAppFile';
import type { WorkerAnswer, WorkerRequest } from './importReader';

const SLICE_BYTES = 1024 * 1024;

const scope = self as unknown as DedicatedWorkerGlobalScope;

// Nothing is stored: the worker's store only previews.
const nowhere = {
  getItem: () => null,
  setItem: () => {},
  removeItem: () => {},
  key: () => null,
  length: 0,
};
const previewer = loadEngine().then((engine) =>
  createHabitStore({
    engine: engine.createStore(1),
    rules: engine,
    storage: nowhere,
    clock: { nowMs: () => Date.now() },
    scheduleWrite: () => {},
  }),
);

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
  const store = await previewer;
  if (request.kind === 'columns') {
    return {
      id: request.id,
      kind: 'done',
      result: store.previewCsvImport(request.text, request.columns),
    };
  }
  const bytes = await readInSlices(request.file, request.id);
  return { id: request.id, kind: 'done', result: await previewOtherAppFile(bytes, store) };
}

scope.onmessage = (event: MessageEvent<WorkerRequest>) => {
  const request = event.data;
  answer(request).then(
    (message) => scope.postMessage(message),
    () => scope.postMessage({ id: request.id, kind: 'failed' } satisfies WorkerAnswer),
  );
};
