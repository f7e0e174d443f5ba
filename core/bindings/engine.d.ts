// Types of the engine's WebAssembly module (engine.js + engine.wasm), matching
// engine_bindings.cpp member for member.

export interface TapResult {
  value: number;
  completedNow: boolean;
}

/**
 * The engine's store as bound: owner of the current document. Large texts cross as UTF-8 bytes:
 * write into `inputBuffer` and pass the length; read `documentBytes`/`exportBytes` (views onto
 * wasm memory, valid until the next call).
 */
export interface RawEngineStore {
  inputBuffer(capacity: number): Uint8Array;
  loadEmpty(): void;
  loadInput(length: number): void;
  importInput(length: number): boolean;
  replaceFromServerInput(length: number): boolean;
  documentBytes(): Uint8Array;
  exportBytes(): Uint8Array;
  /** The compact document with a NUL byte in place of each day map. */
  documentFrameBytes(): Uint8Array;
  dayMapBytes(habitId: string): Uint8Array;
  /** [[habitId, revision], ...] for the frame's placeholders, in order. */
  dayMapRevisionsJson(): string;
  habitsJson(): string;
  settingsJson(): string;
  dayMapJson(habitId: string): string;
  entryJson(habitId: string, dayKey: string): string;
  revision(habitId: string): number;
  documentRevision(): number;
  totalCompletionsAll(): number;
  createHabit(fieldsJson: string, todayKey: string, nowMs: number): string;
  updateHabit(habitId: string, changesJson: string): boolean;
  removeHabit(habitId: string): void;
  moveHabit(habitId: string, direction: number): void;
  setEntry(habitId: string, dayKey: string, entryJson: string | null): boolean;
  tapToday(habitId: string, todayKey: string): TapResult;
  decrementToday(habitId: string, todayKey: string): number;
  updateSettings(changesJson: string): boolean;
  loadDemoData(todayKey: string): boolean;
  newHabitId(nowMs: number): string;
  delete(): void;
}

export interface WhaleLevelInfo {
  level: number;
  name: string;
  current: number;
  nextAt: number | null;
  progress: number;
}

export interface EngineModule {
  Store: new (seed: number) => RawEngineStore;
  levelForTotal(total: number, lang: string): WhaleLevelInfo;
}

export interface EngineModuleOptions {
  wasmBinary?: ArrayBuffer | Uint8Array;
  locateFile?: (path: string, prefix: string) => string;
}

declare const createEngine: (options?: EngineModuleOptions) => Promise<EngineModule>;
export default createEngine;
