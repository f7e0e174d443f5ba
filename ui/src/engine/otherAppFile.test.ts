// A file picked for import from another app, through the importers' own module as the import
// worker runs it, and what the page's store then takes from the preview.
import { beforeAll, describe, expect, it } from 'vitest';
import { MAX_IMPORT_BYTES, type ImportPreview } from '../kernel/importing';
import { createHabitStore } from '../kernel/store';
import type { Engine } from '../kernel/engineTypes';
import { MemoryStorage, fixedClock, loadTestEngine, loadTestImporter } from '../testing/testEngine';
import { zip } from '../testing/zipFixture';
import type { Importer } from './importer';
import { previewOtherAppFile, rereadCsv } from './otherAppFile';

let engine: Engine;
let importer: Importer;
beforeAll(async () => {
  [engine, importer] = await Promise.all([loadTestEngine(), loadTestImporter()]);
});

const bytesOf = (text: string) => new TextEncoder().encode(text);
const csv = bytesOf('Дата;Привычка;Значение\n01.06.2025;Вода;6\n02.06.2025;Вода;8\n');
const loopArchive = () =>
  zip([
    { path: 'Habits.csv', content: 'Position,Name\n001,Бег\n', deflate: true },
    { path: '001 Run/Checkmarks.csv', content: 'Date,Value\n2025-06-03,YES_MANUAL\n' },
  ]);

describe('a file of another app', () => {
  it.each([
    ['a CSV table', () => csv, 'csv'],
    ['a zip archive, unpacked before it is read', loopArchive, 'loopArchive'],
    ['Table Habit’s JSON', () => bytesOf('[{"name":"Чтение","records":[]}]'), 'tableHabit'],
  ])('%s is read as what it is', async (_, file, source) => {
    const read = (await previewOtherAppFile(file(), importer)) as ImportPreview;
    expect(read.source).toBe(source);
    expect(read.plan.habits).toHaveLength(1);
    // Only a CSV keeps its bytes, for reading it again with other columns.
    expect(read.bytes.length > 0).toBe(source === 'csv');
  });

  it.each([
    ['too large', () => new Uint8Array(MAX_IMPORT_BYTES + 1), 'importTooLarge'],
    ['a zip that does not unpack', () => loopArchive().subarray(0, 40), 'importBrokenArchive'],
    [
      'a zip of something else',
      () => zip([{ path: 'a.csv', content: 'a,b\n' }]),
      'importUnknownArchive',
    ],
    ['this program’s own export', () => bytesOf('{"version":1,"habits":[]}'), 'importUnknownJson'],
    [
      'a database of something else',
      () => bytesOf('SQLite format 3\0rest'),
      'importUnknownDatabase',
    ],
    ['a picture', () => new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0xff, 0x00]), 'importNotTable'],
  ])('%s is refused with its reason', async (_, file, refusal) => {
    expect(await previewOtherAppFile(file(), importer)).toBe(refusal);
  });

  it('reads a CSV again with the columns chosen, and the store adds what it found', async () => {
    const read = (await previewOtherAppFile(csv, importer)) as ImportPreview;
    expect(read.plan.habits[0]!.targetValue).toBe(8);
    const once = rereadCsv(read, { ...read.columns, value: -1 }, importer)!;
    expect(once.plan.habits[0]!.targetValue).toBe(1);
    expect(rereadCsv(read, { date: 5, habit: 6, value: -1 }, importer)!.plan.habits).toEqual([]);

    const store = createHabitStore({
      engine: engine.createStore(1),
      rules: engine,
      storage: new MemoryStorage(),
      clock: fixedClock('2025-06-11T09:00:00Z'),
      scheduleWrite: (write) => write(),
    });
    expect(store.applyImport(read.habits, false)).toBe(1);
    const [water] = store.getHabits();
    expect([water!.name, water!.targetValue, water!.createdAt]).toEqual(['Вода', 8, '2025-06-01']);
    expect(store.getDocument().entries[water!.id]).toEqual({
      '2025-06-01': { value: 6 },
      '2025-06-02': { value: 8 },
    });
    // What is no list of habits changes nothing.
    expect(store.applyImport('{}', true)).toBe(0);
    expect(store.getHabits()).toHaveLength(1);
  });
});
