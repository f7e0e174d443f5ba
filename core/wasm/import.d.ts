// Types of the importers' WebAssembly module (import.js + import.wasm), matching
// import_bindings.cpp member for member. Only the import worker loads it (ui/src/engine/).
import type { EngineModuleOptions } from './engine.js';

/**
 * Reads files picked for import from another tracker. It holds no document: the habits a
 * preview found go to the page's store (`addHabits` of engine.d.ts). Nothing throws.
 */
export interface RawImporter {
  /** Room for `capacity` bytes of input, as a view into wasm memory. */
  inputBuffer(capacity: number): Uint8Array;
  /**
   * Tells apart and reads the `length` bytes in the input buffer: a file's bytes, or with
   * `unpackedArchive` a zip archive's text files as JSON [{path, text}, ...]. A CSV is read with
   * the columns given as JSON {date, habit, value} ("null": the ones its header names). JSON
   * text: {"ok": true, "source", "header", "columns", "plan"} or {"ok": false, "refusal":
   * "notTable" | "unknownDatabase" | "unknownArchive" | "unknownJson"}.
   */
  previewImport(length: number, unpackedArchive: boolean, columnsJson: string): string;
  /**
   * The habits of the last preview with their days, as `addHabits` takes them ("[]" when it
   * gave none): a view onto wasm memory, valid until the next call.
   */
  plannedHabits(): Uint8Array;
  delete(): void;
}

export interface ImportModule {
  Importer: new () => RawImporter;
}

declare const createImporter: (options?: EngineModuleOptions) => Promise<ImportModule>;
export default createImporter;
