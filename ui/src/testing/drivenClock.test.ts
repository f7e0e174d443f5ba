import { describe, expect, it } from 'vitest';
import { drivenClock } from './drivenClock';

describe('drivenClock', () => {
  it('runs each repeat due on the way, in time order, at its own time', () => {
    const clock = drivenClock(1_000);
    const seen: string[] = [];
    clock.setInterval(() => seen.push(`a@${clock.nowMs()}`), 20);
    clock.setInterval(() => seen.push(`b@${clock.nowMs()}`), 30);
    clock.advance(59);
    expect(seen).toEqual(['a@1020', 'b@1030', 'a@1040']);
    expect(clock.nowMs()).toBe(1_059);
    clock.advance(1);
    expect(seen.slice(3)).toEqual(['a@1060', 'b@1060']);
  });

  it('ends with a repeat of 0 ms, running it once a millisecond', () => {
    const clock = drivenClock(5);
    let runs = 0;
    clock.setInterval(() => (runs += 1), 0);
    clock.advance(3);
    expect([clock.nowMs(), runs, clock.repeats()]).toEqual([8, 3, 1]);
  });
});
