// Loads the real engine under Node for unit tests (the loader needs the wasm bytes handed in).
import { readFileSync } from 'node:fs';
// Node's own URL: under a DOM test environment the global one is the DOM's.
import { URL as NodeURL, fileURLToPath } from 'node:url';
import { loadEngine } from '../engine/loader';
import type { Engine } from '../kernel/engineTypes';

const wasmPath = fileURLToPath(new NodeURL('../../../build/wasm/engine.wasm', import.meta.url));

export function loadTestEngine(): Promise<Engine> {
  return loadEngine(readFileSync(wasmPath));
}

/**
 * Local storage in memory, with an optional quota in characters to provoke refusals and a log of
 * every change taken (null: removed).
 */
export class MemoryStorage {
  readonly items = new Map<string, string>();
  readonly log: [string, string | null][] = [];
  quota = Infinity;
  writes = 0;

  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    let used = value.length;
    for (const [k, v] of this.items) if (k !== key) used += v.length;
    if (used > this.quota) throw new DOMException('quota exceeded', 'QuotaExceededError');
    this.items.set(key, value);
    this.log.push([key, value]);
    this.writes += 1;
  }
  removeItem(key: string): void {
    if (this.items.delete(key)) this.log.push([key, null]);
  }
}

export function fixedClock(iso: string): { nowMs(): number; set(iso: string): void } {
  let now = Date.parse(iso);
  return {
    nowMs: () => now,
    set(next: string) {
      now = Date.parse(next);
    },
  };
}
