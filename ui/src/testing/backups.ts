// Backups in memory for unit tests, with switches to make writes fail and records corrupt.
import { createBackups, type Backups } from '../kernel/backups';
import type { SnapshotDatabase, SnapshotMeta } from '../kernel/backupDatabase';

export class MemorySnapshots implements SnapshotDatabase {
  readonly metas = new Map<IDBValidKey, unknown>();
  readonly texts = new Map<number, string>();
  failWrites = false;
  private next = 1;

  async add(meta: Omit<SnapshotMeta, 'id'>, text: string) {
    if (this.failWrites) throw new DOMException('quota exceeded', 'QuotaExceededError');
    const id = this.next++;
    this.metas.set(id, structuredClone(meta));
    this.texts.set(id, text);
  }
  async records() {
    return [...this.metas].map(([id, value]) => ({ id, value: structuredClone(value) }));
  }
  async textIds() {
    return new Set(this.texts.keys());
  }
  async text(id: number) {
    return this.texts.get(id) ?? null;
  }
  async remove(ids: readonly IDBValidKey[]) {
    for (const id of ids) {
      this.metas.delete(id);
      if (typeof id === 'number') this.texts.delete(id);
    }
  }
}

/** Backups over a fresh in-memory database, on the system clock; any JSON text is restorable. */
export function memoryBackups(database = new MemorySnapshots()): Backups {
  const isDocument = (text: string) => {
    try {
      JSON.parse(text);
      return true;
    } catch {
      return false;
    }
  };
  return createBackups({ database, isDocument, clock: { nowMs: () => Date.now() } });
}
