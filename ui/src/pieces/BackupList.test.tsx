// @vitest-environment happy-dom
import { act } from 'preact/test-utils';
import { render } from 'preact';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { BackupsContext, type BackupSummary, type Backups } from '@kernel/backups';
import type { Engine } from '@kernel/engineTypes';
import { textsRu } from '@kernel/i18n';
import { AppServicesContext } from '@kernel/services';
import { createHabitStore } from '@kernel/store';
import { MemoryStorage, fixedClock, loadTestEngine } from '../testing/testEngine';
import { BackupList } from './BackupList';

let engine: Engine;
beforeAll(async () => {
  engine = await loadTestEngine();
});

const summary = (id: number): BackupSummary => ({
  id,
  takenAt: new Date(2025, 5, 11, 10, id).getTime(),
  reason: 'import',
  habitCount: id,
});

/** Backups whose list reads finish when the test says, in any order. */
function slowBackups() {
  const reads: Array<(items: BackupSummary[]) => void> = [];
  let listener = () => {};
  const backups: Backups = {
    snapshotBeforeTakeover: async () => true,
    snapshotDaily: async () => {},
    list: () => new Promise((resolve) => reads.push(resolve)),
    textOf: async () => null,
    subscribe(next) {
      listener = next;
      return () => {};
    },
  };
  return { backups, reads, written: () => listener() };
}

describe('BackupList', () => {
  const host = document.createElement('div');
  afterEach(() => act(() => render(null, host)));

  it('shows the latest read even when an earlier one finishes last', async () => {
    const clock = fixedClock('2025-06-11T09:00:00Z');
    const store = createHabitStore({
      engine: engine.createStore(1),
      rules: engine,
      storage: new MemoryStorage(),
      clock,
    });
    const navigation = { open() {}, close() {}, replace() {} };
    const { backups, reads, written } = slowBackups();
    act(() =>
      render(
        <AppServicesContext.Provider value={{ store, clock, navigation }}>
          <BackupsContext.Provider value={backups}>
            <BackupList t={textsRu} />
          </BackupsContext.Provider>
        </AppServicesContext.Provider>,
        host,
      ),
    );
    // Two copies written close together: two reads overlap the first one.
    written();
    written();
    const rows = () => host.querySelectorAll('[data-testid="backup-row"]').length;
    await act(async () => reads[2]!([summary(1), summary(2)]));
    expect(rows()).toBe(2);
    await act(async () => reads[1]!([summary(1)]));
    await act(async () => reads[0]!([]));
    expect(rows()).toBe(2);
  });
});
