// Opening an IndexedDB database of the page's own: once, on first use, and again on the next use
// when an open failed (a blocked upgrade, a browser that refused it).

/**
 * A function giving the database `name` at version 1, opened on its first call; `upgrade`
 * makes its stores when it is new.
 */
export function lazyDatabase(
  factory: IDBFactory | undefined,
  name: string,
  upgrade: (database: IDBDatabase) => void,
): () => Promise<IDBDatabase> {
  let opening: Promise<IDBDatabase> | undefined;
  return () => {
    if (!factory) return Promise.reject(new Error('IndexedDB is not available'));
    opening ??= new Promise<IDBDatabase>((resolve, reject) => {
      const request = factory.open(name, 1);
      request.onupgradeneeded = () => upgrade(request.result);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
      request.onblocked = () => reject(new Error('IndexedDB open blocked'));
    }).catch((error: unknown) => {
      opening = undefined;
      throw error;
    });
    return opening;
  };
}
