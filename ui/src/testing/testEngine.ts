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
  get length(): number {
    return this.items.size;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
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

/**
 * Local storage shared by tabs, each with a view of its own that learns of the others' writes
 * only when `deliver` is called, as a browser's tabs learn of them a little later than they
 * happen. A write goes to the writer's view and to what is stored at once; delivering brings a
 * view up to what is stored and hands each write's value of `watched` to the tab's listeners,
 * in order, as storage events do.
 */
export class SharedStorage {
  readonly stored = new MemoryStorage();
  private readonly views = new Map<string, { items: MemoryStorage; heard: (string | null)[] }>();

  constructor(private readonly watched: string) {}

  view(name: string) {
    const view = { items: new MemoryStorage(), heard: [] as (string | null)[] };
    for (const [key, value] of this.stored.items) view.items.items.set(key, value);
    this.views.set(name, view);
    const others = () => [...this.views].filter(([other]) => other !== name);
    return {
      getItem: (key: string) => view.items.getItem(key),
      setItem: (key: string, value: string) => {
        view.items.setItem(key, value);
        this.stored.setItem(key, value);
        if (key === this.watched) for (const [, other] of others()) other.heard.push(value);
      },
      removeItem: (key: string) => {
        view.items.removeItem(key);
        this.stored.removeItem(key);
      },
      key: (index: number) => view.items.key(index),
      get length() {
        return view.items.length;
      },
    };
  }

  /** Brings the view up to what is stored, and gives the marks of the writes it missed. */
  deliver(name: string): (string | null)[] {
    const view = this.views.get(name)!;
    view.items.items.clear();
    for (const [key, value] of this.stored.items) view.items.items.set(key, value);
    return view.heard.splice(0);
  }
}
