// The reminders already shown in this session of the web engine, kept in session storage so a
// reload of the page does not show them again while a restart of the program does.

export const FIRED_KEY = 'vorenta-fired';

/** The part of Web Storage the fired set needs. */
export type SessionStore = Pick<Storage, 'getItem' | 'setItem'>;

/** "id|day|HH:MM": one reminder time of one habit on one day. */
export function firedKey(habitId: string, dayKey: string, time: string): string {
  return `${habitId}|${dayKey}|${time}`;
}

/** The fired keys; an unreadable or malformed value counts as none fired. */
export function readFired(session: SessionStore): Set<string> {
  try {
    const parsed: unknown = JSON.parse(session.getItem(FIRED_KEY) ?? '[]');
    if (!Array.isArray(parsed)) return new Set();
    return new Set(parsed.filter((key): key is string => typeof key === 'string'));
  } catch {
    return new Set();
  }
}

/** Adds a key; false when it was there already. A refused write still lets it fire once. */
export function markFired(session: SessionStore, key: string): boolean {
  const fired = readFired(session);
  if (fired.has(key)) return false;
  fired.add(key);
  try {
    session.setItem(FIRED_KEY, JSON.stringify([...fired]));
  } catch {
    // Storage full or unavailable: the reminder may repeat at the next check of its minute.
  }
  return true;
}
