// The one module that loads the engine's WebAssembly. Only the start code (and tests) import
// it; every other module reads the engine's types and constants from `kernel/engineTypes`.
import createEngine from '@engine/engine.js';
import wasmUrl from '@engine/engine.wasm?url';
import type {
  EngineModule,
  RawEngineStore,
  StoreOperations,
  StoreQueries,
} from '@engine/engine.js';
import type { DocumentFrame, Engine, EngineStore } from '../kernel/engineTypes';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/**
 * Every method of the bound store, bound to it: the queries and operations of engine.d.ts,
 * which take and give plain values, are handed on as they are (the members crossing texts as
 * bytes are wrapped below, over these).
 */
function boundMethods(raw: RawEngineStore): StoreQueries & StoreOperations {
  const methods: Record<string, unknown> = {};
  const members = raw as unknown as Record<string, unknown>;
  for (const name of Object.getOwnPropertyNames(Object.getPrototypeOf(raw))) {
    const member = members[name];
    if (name !== 'constructor' && typeof member === 'function') methods[name] = member.bind(raw);
  }
  return methods as unknown as StoreQueries & StoreOperations;
}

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
  const put = (text: string): number => {
    const bytes = encoder.encode(text);
    raw.inputBuffer(bytes.length).set(bytes);
    return bytes.length;
  };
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
    ...boundMethods(raw),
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
    addHabits: (habits, replaceAll, today, now) =>
      raw.addHabits(put(habits), replaceAll, today, now),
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
