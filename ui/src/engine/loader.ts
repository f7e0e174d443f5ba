// The one module that loads the engine's WebAssembly. Only the start code (and tests) import
// it; every other module reads the engine's types and constants from `kernel/engineTypes`.
import createEngine from '@engine/engine.js';
import wasmUrl from '@engine/engine.wasm?url';
import type { EngineModule, RawEngineStore, TapResult } from '@engine/engine.js';
import type { DocumentFrame, Engine, EngineStore } from '../kernel/engineTypes';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function wrapStore(raw: RawEngineStore): EngineStore {
  // The input buffer is sized to the text's UTF-8 bytes. Reserving the worst case (3 bytes per
  // UTF-16 unit) and encoding into it grew the engine's memory from 16 to 19 MB for the heavy
  // document, mostly zeros written only to be overwritten, and wasm memory never shrinks.
  // Pieces are encoded one by one, never joined into one string first (for a stored document
  // that would be a copy of it as large as all of them).
  const putPieces = (pieces: readonly string[]): number => {
    const encoded = pieces.map((piece) => encoder.encode(piece));
    const buffer = raw.inputBuffer(encoded.reduce((sum, bytes) => sum + bytes.length, 0));
    let written = 0;
    for (const bytes of encoded) {
      buffer.set(bytes, written);
      written += bytes.length;
    }
    return written;
  };
  const putBytes = (bytes: Uint8Array): number => {
    raw.inputBuffer(bytes.length).set(bytes);
    return bytes.length;
  };
  const put = (text: string): number => putBytes(encoder.encode(text));
  // The view is decoded at once: the next engine call may move wasm memory.
  const take = (bytes: Uint8Array): string => decoder.decode(bytes);

  const documentFrame = (): DocumentFrame => {
    const texts = take(raw.documentFrame()).split('\0');
    const revisions = JSON.parse(raw.dayMapRevisions()) as [string, number][];
    return { texts, dayMaps: revisions.map(([id, revision]) => ({ id, revision })) };
  };
  // The whole text is assembled from the frame and each habit's day-map text, decoded only when
  // that habit changed: the document's snapshot after a check-in decodes one habit's days.
  let dayMapTexts = new Map<string, { revision: number; text: string }>();
  const documentText = (): string => {
    const { texts, dayMaps } = documentFrame();
    const current = new Map<string, { revision: number; text: string }>();
    let text = texts[0]!;
    dayMaps.forEach(({ id, revision }, index) => {
      let cached = dayMapTexts.get(id);
      if (!cached || cached.revision !== revision) {
        cached = { revision, text: take(raw.dayMapText(id)) };
      }
      current.set(id, cached);
      text += cached.text + texts[index + 1]!;
    });
    dayMapTexts = current;
    return text;
  };
  return {
    load: (text) => {
      if (text !== null) return raw.load(typeof text === 'string' ? put(text) : putPieces(text));
      raw.loadEmpty();
      return true;
    },
    documentText,
    documentFrame,
    dayMapParts: (id) => take(raw.dayMapParts(id)).split('\0'),
    exportJson: () => take(raw.exportJson()),
    importJson: (text) => raw.importJson(put(text)),
    replaceFromServer: (text) => raw.replaceFromServer(put(text)),
    previewCsvImport: (text, columns) => raw.previewCsvImport(put(text), columns),
    applyCsvImport: (text, columns, replaceAll, today, now) =>
      raw.applyCsvImport(put(text), columns, replaceAll, today, now),
    previewLoopImport: (files) => raw.previewLoopImport(put(files)),
    applyLoopImport: (files, replaceAll, today, now) =>
      raw.applyLoopImport(put(files), replaceAll, today, now),
    previewLoopDatabase: (bytes) => raw.previewLoopDatabase(putBytes(bytes)),
    applyLoopDatabase: (bytes, replaceAll, today, now) =>
      raw.applyLoopDatabase(putBytes(bytes), replaceAll, today, now),
    previewJsonExport: (text) => raw.previewJsonExport(put(text)),
    applyJsonExport: (text, replaceAll, today, now) =>
      raw.applyJsonExport(put(text), replaceAll, today, now),
    habitsJson: () => raw.habitsJson(),
    settingsJson: () => raw.settingsJson(),
    dayMapJson: (id) => raw.dayMapJson(id),
    entryJson: (id, day) => raw.entryJson(id, day),
    revision: (id) => raw.revision(id),
    documentRevision: () => raw.documentRevision(),
    totalCompletionsAll: () => raw.totalCompletionsAll(),
    createHabit: (fields, today, now) => raw.createHabit(fields, today, now),
    updateHabit: (id, changes) => raw.updateHabit(id, changes),
    removeHabit: (id) => raw.removeHabit(id),
    restoreHabit: (removed) => raw.restoreHabit(removed),
    moveHabit: (id, direction) => raw.moveHabit(id, direction),
    setEntry: (id, day, entry) => raw.setEntry(id, day, entry),
    tapToday: (id, today): TapResult => raw.tapToday(id, today),
    decrementToday: (id, today) => raw.decrementToday(id, today),
    updateSettings: (changes) => raw.updateSettings(changes),
    markSkipDays: (ids, first, last, alsoValued, apply) =>
      raw.markSkipDays(ids, first, last, alsoValued, apply),
    exportSpreadsheet: (separator, header) => raw.exportSpreadsheet(separator, header),
    loadDemoData: (today) => raw.loadDemoData(today),
    isDone: (id, day) => raw.isDone(id, day),
    isSkip: (id, day) => raw.isSkip(id, day),
    partialProgress: (id, day) => raw.partialProgress(id, day),
    habitStats: (id, today) => raw.habitStats(id, today),
    gridCells: (id, today, weeks, monday) => raw.gridCells(id, today, weeks, monday),
    shareGridCells: (id, today, monday) => raw.shareGridCells(id, today, monday),
    monthlyDynamics: (id, today) => raw.monthlyDynamics(id, today),
    habitAchievements: (id, today) => raw.habitAchievements(id, today),
    streakAfterTap: (id, today, value) => raw.streakAfterTap(id, today, value),
    streakUnitKey: (id, place) => raw.streakUnitKey(id, place),
    overviewStats: (today, monday) => raw.overviewStats(today, monday),
    weeklyQuest: (today) => raw.weeklyQuest(today),
    motivationPhrase: (lang, streak, unit) => raw.motivationPhrase(lang, streak, unit),
    delete: () => raw.delete(),
  };
}

let compiling: Promise<WebAssembly.Module> | undefined;

/**
 * Fetches and compiles the engine's WebAssembly, once; the start page's preload has the bytes
 * on their way before any script runs. The compile streams while the bytes arrive, off the main
 * thread. A server that labels the file wrongly gets the whole file compiled in one piece.
 */
export function compileEngine(): Promise<WebAssembly.Module> {
  compiling ??= (async () => {
    const response = await fetch(wasmUrl, { credentials: 'same-origin' });
    if (!response.ok) throw new Error(`engine: HTTP ${response.status}`);
    const streams = response.headers.get('Content-Type')?.startsWith('application/wasm');
    if (streams && typeof WebAssembly.compileStreaming === 'function') {
      return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());
  })();
  return compiling;
}

let loading: Promise<Engine> | undefined;

/** The page's engine from its compiled module. */
function instantiateCompiled(): Promise<EngineModule> {
  return new Promise<EngineModule>((resolve, reject) => {
    createEngine({
      instantiateWasm: (imports, receive) => {
        compileEngine()
          .then((module) => WebAssembly.instantiate(module, imports))
          .then(receive, reject);
        return {};
      },
    }).then(resolve, reject);
  });
}

/** Loads the engine once. Tests under Node hand the wasm bytes in. */
export function loadEngine(wasmBinary?: Uint8Array): Promise<Engine> {
  loading ??= (wasmBinary ? createEngine({ wasmBinary }) : instantiateCompiled()).then(
    (module: EngineModule): Engine => ({
      createStore: (seed) => wrapStore(new module.Store(seed)),
      levelForTotal: (total, lang) => module.levelForTotal(total, lang),
      levelUp: (total, lang) => module.levelUp(total, lang),
      wholePercent: (rate) => module.wholePercent(rate),
      mergeDocuments: (base, local, other) => module.mergeDocumentsReport(base ?? '', local, other),
    }),
  );
  return loading;
}

/** A 53-bit seed from the platform's cryptographic source. */
export function randomSeed(): number {
  const words = crypto.getRandomValues(new Uint32Array(2));
  return (words[0]! & 0x1fffff) * 0x100000000 + words[1]!;
}
