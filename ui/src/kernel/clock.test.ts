import { afterEach, describe, expect, it } from 'vitest';
import { exportFileName } from './clock';
import { toDayKey } from './dates';

// Node re-reads TZ whenever it is assigned, so one run covers several zones.
const originalZone = process.env.TZ;
afterEach(() => {
  process.env.TZ = originalZone;
});

describe.each(['America/New_York', 'Europe/Moscow', 'Pacific/Auckland', 'UTC'])('in %s', (zone) => {
  it('names local days, never UTC ones', () => {
    process.env.TZ = zone;
    const localMorning = new Date(2025, 2, 9, 0, 30).getTime();
    expect(toDayKey(localMorning)).toBe('2025-03-09');
    const lateEvening = new Date(2025, 11, 31, 23, 59).getTime();
    expect(toDayKey(lateEvening)).toBe('2025-12-31');
  });
});

describe('export file name', () => {
  it('uses the UTC date: just after midnight east of Greenwich it names the day before', () => {
    process.env.TZ = 'Europe/Moscow'; // three hours east
    const clock = { nowMs: () => new Date(2025, 4, 1, 0, 30).getTime() };
    expect(toDayKey(clock.nowMs())).toBe('2025-05-01');
    expect(exportFileName(clock)).toBe('vorenta-2025-04-30.json');
  });
});
